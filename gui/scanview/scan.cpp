// The window's side of the port scan: it starts the scan engine's runner
// and draws the reports it hands over, row by row and in port order. The
// probes run in worker threads; the GUI thread only draws.
#include "mainwindow.h"

#include "devicerows.h"
#include "layoutbatch.h"
#include "leftthreads.h"
#include "portrows.h"
#include "portsource.h"
#include "portwatch.h"
#include "reportactions.h"
#include "scan.h"
#include "scanrunner.h"
#include "scansettings.h"
#include "windowbusy.h"
#include "windowfit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

const char WINDOW_SCAN_NAME[] = "sondexWindowScan";

// The most time one turn of the event loop spends drawing rows: a burst of
// reports (a slow first port holds the others back, then all come at once)
// is drawn in slices, and the GUI thread goes on handling events between.
constexpr qint64 DRAW_SLICE_MS = 4;

// The scan of one window: its runner, and the rows drawn so far of the port
// whose pieces are coming in. A child of the window, so that the window's
// end ends its probes.
class WindowScan : public QObject {
public:
    WindowScan(QWidget* window, QGridLayout* grid, QWidget* rows, QPushButton* button, QScrollArea* area)
        : QObject(window), window(window), grid(grid), rows(rows), button(button), area(area), runner(this)
    {
        setObjectName(QLatin1String(WINDOW_SCAN_NAME));
        connect(&runner, &ScanRunner::piece, this,
                [this](int index, const PortReport& soFar, ReportPiece) { take(index, soFar); });
        connect(&runner, &ScanRunner::portReport, this,
                [this](int index, const PortReport& report) { take(index, report); });
        connect(&runner, &ScanRunner::finished, this, [this] {
            runnerFinished = true;
            if (toDraw.isEmpty())
                finish();
        });
    }

    ~WindowScan() override { end(); }

    // Called with the reports once the last one is drawn.
    std::function<void(const QList<PortReport>&)> ended;

    // The scan is under way from here on; its probes start with probe().
    void start(bool buttonHadFocus)
    {
        hadFocus = buttonHadFocus;
        drawnPort = -1;
        drawn.clear();
        toDraw.clear();
        runnerFinished = false;
        running = true;
        probing = false;
    }

    // Starts the probes, unless the scan ended meanwhile (its window closed
    // while the watch's probes were closing their ports).
    void probe()
    {
        if (!running || probing)
            return;
        probing = true;
        runner.set_limit(scan_limit());
        runner.set_options(scan_options());
        runner.start(list_ports());
    }

    // Stops the probes (a window going away mid-scan).
    void end()
    {
        runner.stop();
        toDraw.clear();
        if (running) {
            running = false;
            set_scan_running(false);
        }
    }

    // Stops the probes without waiting for them (a window that closes).
    void let_go()
    {
        runner.let_go();
        toDraw.clear();
        if (running) {
            button->setText(QStringLiteral("Scan ports"));
            button->setEnabled(true);
            rows->setEnabled(true);
            running = false;
            set_scan_running(false);
        }
    }

private:
    struct ToDraw {
        int index;
        PortReport report;
    };

    void take(int index, const PortReport& report);
    void draw_slice();
    void draw(int index, const PortReport& report);
    void finish();

    QWidget* window;
    QGridLayout* grid;
    QWidget* rows;
    QPushButton* button;
    QScrollArea* area;
    ScanRunner runner;
    // Reports (as far as they go) still to draw, in the order they came.
    QList<ToDraw> toDraw;
    bool slicePosted = false;
    bool runnerFinished = false;
    bool hadFocus = false;
    bool running = false;
    bool probing = false;
    int drawnPort = -1;
    // The rows drawn for port drawnPort.
    QList<DrawnRow> drawn;
};

void WindowScan::take(int index, const PortReport& report)
{
    // A report as far as it goes holds every earlier one of its port: of a
    // port's pieces that come together (held until the ports before it were
    // drawn) only the last is drawn.
    if (!toDraw.isEmpty() && toDraw.last().index == index) {
        toDraw.last().report = report;
        return;
    }
    toDraw.append({index, report});
    if (slicePosted)
        return;
    slicePosted = true;
    QMetaObject::invokeMethod(this, [this] { draw_slice(); }, Qt::QueuedConnection);
}

void WindowScan::draw_slice()
{
    slicePosted = false;
    QElapsedTimer slice;
    slice.start();
    while (!toDraw.isEmpty() && slice.elapsed() < DRAW_SLICE_MS) {
        const ToDraw next = toDraw.takeFirst();
        draw(next.index, next.report);
    }
    // The window grows with the rows, not only at the end.
    grow_with_drawn_rows(window, area);
    if (!toDraw.isEmpty()) {
        slicePosted = true;
        QMetaObject::invokeMethod(this, [this] { draw_slice(); }, Qt::QueuedConnection);
    } else if (runnerFinished && running) {
        finish();
    }
}

// Draws the rows of `report` that are not drawn yet, and brings the drawn
// ones up to date.
void WindowScan::draw(int index, const PortReport& report)
{
    if (index != drawnPort) {
        drawnPort = index;
        drawn.clear();
    }
    if (draw_port_rows(grid, window, drawn, report) > 0)
        lay_out_after_queued_shows(grid);
}

void WindowScan::finish()
{
    widen_to_rows(window, area);
    grow_to_rows(window, area);
    button->setText(QStringLiteral("Scan ports"));
    button->setEnabled(true);
    rows->setEnabled(true);
    if (hadFocus)
        button->setFocus();
    running = false;
    set_scan_running(false);
    watch_scan_finished(window, runner.reports());
    if (ended)
        ended(runner.reports());
}

WindowScan* window_scan(QWidget* window)
{
    return static_cast<WindowScan*>(
        window->findChild<QObject*>(QLatin1String(WINDOW_SCAN_NAME), Qt::FindDirectChildrenOnly));
}

}  // namespace

void let_go_scan(QWidget* window)
{
    if (WindowScan* scan = window_scan(window))
        scan->let_go();
    let_go_watch(window);
}

int end_of_program(int exitCode)
{
    // A window that is still open (the application was told to quit) lets
    // go of its scan as a closed one does: its end must not wait either.
    for (QWidget* window : QApplication::topLevelWidgets())
        let_go_scan(window);
    if (wait_for_left_threads(PROBES_END_WAIT_MS))
        return exitCode;
    // A thread still in the system's open: no destructor may run under it.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

void end_scan(QWidget* window)
{
    end_watch(window);
    if (WindowScan* scan = window_scan(window))
        scan->end();
}

void MainWindow::scan_ports()
{
    // Not during another scan, nor while a firmware update, a configuration
    // change or a tool run holds a port (then a box says what runs).
    if (!busy.may_start(*this))
        return;
    set_scan_running(true);
    // No second scan and no row action until the last report is drawn: an
    // action would open a port that a probe is using. Disabling the button
    // takes its keyboard focus; it gets it back at the end.
    const bool buttonHadFocus = scanButton->hasFocus();
    scanButton->setEnabled(false);
    rowsWidget->setEnabled(false);

    WindowScan* scan = window_scan(this);
    if (!scan) {
        scan = new WindowScan(this, grid, rowsWidget, scanButton, scrollArea);
        scan->ended = [this](const QList<PortReport>& reports) { report->scan_ended(reports); };
    }
    report->scan_started();
    scan->start(buttonHadFocus);
    clear_rows();
    // The ports that the watch is probing are probed by the scan once the
    // watch's probes have closed them.
    const QPointer<WindowScan> started(scan);
    watch_scan_starting(this, grid, busy, [started] {
        if (started)
            started->probe();
    });
}
