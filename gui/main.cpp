// Entry of the Sondex program. On Windows the process enters through Qt's
// entry shim (Qt 5's WinMain library, Qt 6's entry point library), which
// builds argc and argv and calls main().
#include "commandline.h"
#include "highdpi.h"
#include "mainwindow.h"
#include "probelimit.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Answered before Qt starts, so that they need no display.
    switch (start_request(argc, argv)) {
    case StartRequest::Help:
        print_to_console(help_text());
        return 0;
    case StartRequest::Version:
        print_to_console(version_text());
        return 0;
    case StartRequest::Window:
        break;
    }

    // As many ports probed at once as the descriptors allow.
    raise_descriptor_limit();
    enable_high_dpi_scaling();
    QApplication app(argc, argv);
    MainWindow window;
    window.show();
    return app.exec();
}
