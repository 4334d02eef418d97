// Entry of the Sondex program. On Windows the process enters through Qt's
// WinMain shim, which builds argc and argv and calls main().
#include "mainwindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    MainWindow window;
    window.show();
    return app.exec();
}
