// sondex-demo: the real Sondex window and scan, with the serial ports of a
// simulated bench of modules that runs in this process. With --screenshots
// or --print-rows it scans by itself, saves pictures of the window or
// prints its rows, and exits. With --console [--json] it prints what
// sondex-scan prints for the bench, without a window.
#include "addressspace.h"
#include "benchports.h"
#include "console_scan.h"
#include "displaycheck.h"
#include "firmwarefile.h"
#include "highdpi.h"
#include "mainwindow.h"
#include "portsource.h"
#include "probelimit.h"
#include "screenshots.h"
#include "standard_output.h"

#include "sim/bench.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace {

const char CONSOLE_OPTION[] = "--console";

// The console run and the help need no display: they get a core
// application, the window a GUI one. Decided before either exists, from
// the raw arguments.
bool asked(int argc, char* argv[], std::initializer_list<const char*> options)
{
    for (int i = 1; i < argc; ++i)
        for (const char* option : options)
            if (std::strcmp(argv[i], option) == 0)
                return true;
    return false;
}

}  // namespace

int main(int argc, char* argv[])
{
    // Before any thread: see addressspace.h.
    cap_malloc_arenas();
    const bool console = asked(argc, argv, {CONSOLE_OPTION});
    const bool help = asked(argc, argv, {"-h", "--help", "--help-all", "-?"});
    // Without a display Qt would abort while making the GUI application.
    if (!console && !help && display_missing(argc, argv)) {
        std::fprintf(stderr, "sondex-demo: the demo's window needs a display (neither DISPLAY nor "
                             "WAYLAND_DISPLAY is set); sondex-demo --console scans the bench without one.\n");
        return 1;
    }
    raise_descriptor_limit();
    enable_high_dpi_scaling();
    std::string outputError;
    if (console && !console::prepare_standard_output(outputError)) {
        console::report_output_failure("sondex-demo", outputError);
        return 1;
    }
    std::unique_ptr<QCoreApplication> app(console || help ? new QCoreApplication(argc, argv)
                                                          : new QApplication(argc, argv));
    QCoreApplication::setApplicationName(QStringLiteral("sondex-demo"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Sondex on a simulated bench of modules."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("bench"),
                                 QStringLiteral("Bench file, or the name of a shipped bench (default: demo)."));
    const QCommandLineOption shots(QStringLiteral("screenshots"),
                                   QStringLiteral("Scan, save screenshots into <dir>, print their paths and exit."),
                                   QStringLiteral("dir"));
    const QCommandLineOption firmware(QStringLiteral("firmware"),
                                      QStringLiteral("With --screenshots: also update a module with <file> and "
                                                     "save the progress dialog."),
                                      QStringLiteral("file"));
    const QCommandLineOption rows(QStringLiteral("print-rows"),
                                  QStringLiteral("Scan, print the rows found and exit (with --screenshots: "
                                                 "before the pictures)."));
    const QCommandLineOption consoleScan(QStringLiteral("console"),
                                         QStringLiteral("Scan without a window and print the report as "
                                                        "sondex-scan does, then exit."));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("With --console: the report as JSON."));
    parser.addOption(shots);
    parser.addOption(firmware);
    parser.addOption(rows);
    parser.addOption(consoleScan);
    parser.addOption(json);
    parser.process(*app);
    // A help option taken as another option's value: the help still, since
    // no window can be made without a GUI application.
    if (help && !console)
        parser.showHelp(0);
    if (parser.positionalArguments().size() > 1)
        parser.showHelp(2);
    if (parser.isSet(json) && !console) {
        std::fprintf(stderr, "sondex-demo: --json goes with --console\n");
        return 2;
    }
    if (console && (parser.isSet(shots) || parser.isSet(rows) || parser.isSet(firmware))) {
        std::fprintf(stderr, "sondex-demo: --console shows no window: no --screenshots, --print-rows or --firmware\n");
        return 2;
    }

    const QString argument = parser.positionalArguments().value(0);
    const QString path = bench_file(argument);
    if (path.isEmpty()) {
        std::fprintf(stderr, "sondex-demo: no bench file %s\n", qPrintable(argument));
        return 1;
    }
    std::unique_ptr<sim::Bench> bench;
    try {
        bench = start_bench(path);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sondex-demo: %s\n", e.what());
        return 1;
    }
    use_bench_ports(*bench);
    if (console)
        return run_console_scan(list_ports(), {parser.isSet(json), false});

    // The firmware dialog opens at the demo's own firmware file, beside the
    // program.
    const QString demoFirmware = QCoreApplication::applicationDirPath() + QStringLiteral("/" DEMO_FIRMWARE_NAME);
    if (QFileInfo::exists(demoFirmware))
        set_firmware_file(demoFirmware);

    MainWindow window;
    window.show();
    if (parser.isSet(shots) || parser.isSet(rows))
        return run_headless(window, {parser.value(shots), parser.value(firmware), parser.isSet(rows)});
    return QCoreApplication::exec();
}
