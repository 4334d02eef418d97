// sondex-demo: the real Sondex window and scan, with the serial ports of a
// simulated bench of modules that runs in this process. With --screenshots
// or --print-rows it scans by itself, saves pictures of the window or
// prints its rows, and exits.
#include "benchports.h"
#include "highdpi.h"
#include "mainwindow.h"
#include "screenshots.h"

#include "sim/bench.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

int main(int argc, char* argv[])
{
    enable_high_dpi_scaling();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("sondex-demo"));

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
    parser.addOption(shots);
    parser.addOption(firmware);
    parser.addOption(rows);
    parser.process(app);
    if (parser.positionalArguments().size() > 1)
        parser.showHelp(2);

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

    MainWindow window;
    window.show();
    if (parser.isSet(shots) || parser.isSet(rows))
        return run_headless(window, {parser.value(shots), parser.value(firmware), parser.isSet(rows)});
    return app.exec();
}
