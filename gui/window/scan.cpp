// The window's side of the port scan: it starts the scan engine's runner
// and draws the reports it hands over, row by row and in port order. The
// probes run in worker threads; the GUI thread only draws.
#include "mainwindow.h"

#include "devicerows.h"
#include "portsource.h"
#include "rowmodel.h"
#include "scan.h"
#include "scanrunner.h"
#include "windowfit.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

namespace {

// True from the start of a scan until its last report is drawn.
bool scanRunning = false;

int probeLimit = SCAN_PROBES_AT_ONCE;

const char WINDOW_SCAN_NAME[] = "sondexWindowScan";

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
                [this](int index, const PortReport& soFar, ReportPiece) { draw(index, soFar); });
        connect(&runner, &ScanRunner::portReport, this,
                [this](int index, const PortReport& report) { draw(index, report); });
        connect(&runner, &ScanRunner::finished, this, [this] { finish(); });
    }

    ~WindowScan() override { end(); }

    void start(bool buttonHadFocus)
    {
        hadFocus = buttonHadFocus;
        drawnPort = -1;
        drawn.clear();
        running = true;
        runner.set_limit(probeLimit);
        runner.start(list_ports());
    }

    // Stops the probes (a window going away mid-scan).
    void end()
    {
        runner.stop();
        if (running) {
            running = false;
            scanRunning = false;
        }
    }

private:
    void draw(int index, const PortReport& report);
    void finish();

    QWidget* window;
    QGridLayout* grid;
    QWidget* rows;
    QPushButton* button;
    QScrollArea* area;
    ScanRunner runner;
    bool hadFocus = false;
    bool running = false;
    int drawnPort = -1;
    // The labels drawn for port drawnPort, one per row description.
    QList<QPointer<QLabel>> drawn;
    QList<RowDescription> drawnRows;
};

// Draws the rows of `report` that are not drawn yet, and brings the drawn
// ones up to date (the port row's " (500k baud)", a tooltip that came).
void WindowScan::draw(int index, const PortReport& report)
{
    if (index != drawnPort) {
        drawnPort = index;
        drawn.clear();
        drawnRows.clear();
    }
    const QList<RowDescription> described = describe_report(report);
    for (int i = 0; i < drawn.size() && i < described.size(); ++i) {
        QLabel* label = drawn.at(i);
        const RowDescription& now = described.at(i);
        const RowDescription& was = drawnRows.at(i);
        if (!label)
            continue;
        if (now.text != was.text)
            label->setText(now.text);
        if (now.tooltip != was.tooltip)
            set_plain_tooltip(label, now.tooltip.value_or(QString()));
        drawnRows[i] = now;
    }
    for (int i = drawn.size(); i < described.size(); ++i) {
        drawn << add_described_row(grid, window, described.at(i));
        drawnRows << described.at(i);
    }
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
    scanRunning = false;
}

WindowScan* window_scan(QWidget* window)
{
    return static_cast<WindowScan*>(
        window->findChild<QObject*>(QLatin1String(WINDOW_SCAN_NAME), Qt::FindDirectChildrenOnly));
}

}  // namespace

bool scan_running()
{
    return scanRunning;
}

void set_scan_limit(int probes)
{
    probeLimit = probes;
}

void end_scan(QWidget* window)
{
    if (WindowScan* scan = window_scan(window))
        scan->end();
}

void MainWindow::scan_ports()
{
    // Not during another scan, nor while a firmware update, a configuration
    // change or a tool run holds a port (then a box says what runs).
    if (!busy.may_start(*this))
        return;
    scanRunning = true;
    // No second scan and no row action until the last report is drawn: an
    // action would open a port that a probe is using. Disabling the button
    // takes its keyboard focus; it gets it back at the end.
    const bool buttonHadFocus = scanButton->hasFocus();
    scanButton->setEnabled(false);
    rowsWidget->setEnabled(false);
    clear_rows();

    WindowScan* scan = window_scan(this);
    if (!scan)
        scan = new WindowScan(this, grid, rowsWidget, scanButton, scrollArea);
    scan->start(buttonHadFocus);
}
