// Entry of the Sondex program. On Windows the process enters through Qt's
// entry shim (Qt 5's WinMain library, Qt 6's entry point library), which
// builds argc and argv and calls main().
#include "mainwindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    MainWindow window;
    window.show();
    return app.exec();
}
