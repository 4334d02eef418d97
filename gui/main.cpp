// Entry of the Sondex program. On Windows the process enters through Qt's
// entry shim (Qt 5's WinMain library, Qt 6's entry point library), which
// builds argc and argv and calls main().
#include "appidentity.h"
#include "commandline.h"
#include "displaycheck.h"
#include "highdpi.h"
#include "mainwindow.h"
#include "probe.h"
#include "probelimit.h"
#include "scan.h"
#include "traceoption.h"

#include <QApplication>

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
        print_error(noDisplay);
        return 1;
    }

    const TraceOption trace = trace_option(argc, argv);
    if (!trace.error.empty()) {
        print_error("sondex: " + trace.error + "\n" + help_text());
        return 2;
    }

    std::string traceMessage;
    if (!start_trace(trace, traceMessage)) {
        print_error(traceMessage);
        return 1;
    }

    if (sequential_requested(argc, argv))
        set_scan_limit(1);
    if (retry_500k_requested(argc, argv)) {
        ProbeOptions options;
        options.retry500k = true;
        set_scan_options(options);
    }
    // As many ports probed at once as the descriptors allow.
    raise_descriptor_limit();
    enable_high_dpi_scaling();
    QApplication app(argc, argv);
    identify_application();
    int exitCode = 0;
    {
        // The window's end ends its probes and changes before the trace does.
        MainWindow window;
        window.show();
        exitCode = end_of_program(app.exec());
    }
    if (!finish_trace(trace, traceMessage)) {
        print_error(traceMessage);
        return exitCode ? exitCode : 1;
    }
    return exitCode;
}
