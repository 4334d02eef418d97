// Entry of the Sondex program. On Windows the process enters through Qt's
// entry shim (Qt 5's WinMain library, Qt 6's entry point library), which
// builds argc and argv and calls main().
#include "appidentity.h"
#include "commandline.h"
#include "displaycheck.h"
#include "highdpi.h"
#include "mainwindow.h"

#include <QApplication>

#include <cstdio>
#include <string>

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

    const std::string noDisplay = missing_display_message(argc, argv);
    if (!noDisplay.empty()) {
        std::fputs(noDisplay.c_str(), stderr);
        return 1;
    }

    enable_high_dpi_scaling();
    QApplication app(argc, argv);
    identify_application();
    MainWindow window;
    window.show();
    return app.exec();
}
