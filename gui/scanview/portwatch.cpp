#include "portwatch.h"

#include "devicerows.h"
#include "portrows.h"
#include "portwatcher.h"
#include "rowmodel.h"
#include "scanrunner.h"
#include "scansettings.h"
#include "text_report.h"
#include "watchprobe.h"
#include "windowbusy.h"
#include "windowfit.h"

#include <QElapsedTimer>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

const char WINDOW_WATCH_NAME[] = "sondexWindowWatch";

int watchInterval = PORT_WATCH_INTERVAL_MS;

// The rows of one port, in their order in the grid.
struct Section {
    WatchedPort port;
    QList<DrawnRow> rows;
    bool unplugged = false;
    // While its probe runs, and after an unplug until the probe has ended
    // and closed the port.
    WatchProbe* probe = nullptr;
    // The report of the port's last whole probe (or of the scan).
    std::optional<PortReport> report;
};

// The report of a port that has not been probed (yet).
PortReport not_probed(const PortEntry& port)
{
    PortReport report;
    report.port = port;
    report.outcome = ScanOutcome::NotProbed;
    return report;
}

void move_to(QGridLayout* grid, QWidget* widget, int row, int column)
{
    int r = -1, c = -1, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(widget), &r, &c, &rowSpan, &columnSpan);
    if (r == row && c == column)
        return;
    grid->removeWidget(widget);
    grid->addWidget(widget, row, column);
}

class WindowWatch : public QObject {
public:
    WindowWatch(QWidget* window, QGridLayout* grid, WindowBusy& busy)
        : QObject(window), window(window), grid(grid), busy(busy)
    {
        setObjectName(QLatin1String(WINDOW_WATCH_NAME));
        connect(&watcher, &PortWatcher::changed, this, [this] { reconcile(); });
        busy.set_end_hook([this] { QTimer::singleShot(0, this, [this] { reconcile(); }); });
        stoppingWait.setSingleShot(true);
        connect(&stoppingWait, &QTimer::timeout, this, [this] { stopping_ended(true); });
    }
    ~WindowWatch() override { end(); }

    // Stops everything: probes (waiting for their threads) and the watcher.
    void end() { end_probes(true); }
    // Stops everything without waiting for a probe: their threads end by
    // themselves (a window that closes, the program's end).
    void let_go() { end_probes(false); }

    // A scan begins: the watch stops, its probes are asked to end before
    // their next request, and `then` runs once they have closed their
    // ports, so that the scan finds them free (at once when none runs, at
    // the latest after PROBES_END_WAIT_MS, when the rest are let go of).
    // Nothing on this thread waits for them.
    void scan_starting(std::function<void()> then);

    void scan_finished(const QList<PortReport>& reports);

    // What the window shows, port by port in its place (see watch_reports).
    QList<PortReport> reports() const;
    bool watching() const { return active; }
    void probe_again(const QStringList& ports);

private:
    void reconcile();
    Section* find(const QString& location);
    int index_of(const Section* section) const;
    Section* insert_section(const QList<WatchedPort>& now, int at);
    void unplug(Section& section);
    void probe(Section& section, const WatchedPort& port);
    void draw(Section& section, const PortReport& report);
    void clear_rows_of(Section& section);
    void place_rows(int fromSection);
    static void set_rows_enabled(Section& section, bool enabled);
    void end_probes(bool wait);
    void stopping_ended(bool waitedLongEnough);

    QWidget* const window;
    QGridLayout* const grid;
    WindowBusy& busy;
    PortWatcher watcher;
    // Declared before the probes, which give their turns back as they go.
    WatchTurns turns{SCAN_PROBES_AT_ONCE};
    std::vector<std::unique_ptr<Section>> sections;  // in grid order
    // Since when each listed port has been there, as the watch saw it come.
    QHash<QString, QElapsedTimer> appeared;
    // Probes asked to end for a scan that starts once they have.
    QList<WatchProbe*> stopping;
    std::function<void()> afterStopping;
    QTimer stoppingWait;
    bool active = false;
};

void WindowWatch::end_probes(bool wait)
{
    active = false;
    watcher.stop();
    stoppingWait.stop();
    afterStopping = nullptr;
    QList<WatchProbe*> probes = stopping;
    stopping.clear();
    for (const std::unique_ptr<Section>& section : sections) {
        if (section->probe)
            probes << section->probe;
        section->probe = nullptr;
    }
    for (WatchProbe* probe : probes) {
        if (!wait)
            probe->let_go();
        delete probe;
    }
    sections.clear();
    appeared.clear();
}

void WindowWatch::scan_starting(std::function<void()> then)
{
    active = false;
    watcher.stop();
    for (const std::unique_ptr<Section>& section : sections) {
        WatchProbe* probe = section->probe;
        section->probe = nullptr;
        if (!probe)
            continue;
        // Its rows go with the scan: nothing of it is drawn any more.
        disconnect(probe, nullptr, this, nullptr);
        probe->request_stop();
        if (!probe->running()) {
            delete probe;
            continue;
        }
        stopping << probe;
        connect(probe, &WatchProbe::finished, this, [this, probe] {
            stopping.removeAll(probe);
            probe->deleteLater();
            if (stopping.isEmpty())
                stopping_ended(false);
        });
    }
    sections.clear();
    appeared.clear();
    afterStopping = std::move(then);
    if (stopping.isEmpty())
        stopping_ended(false);
    else
        stoppingWait.start(PROBES_END_WAIT_MS);
}

// The probes asked to end for a scan have ended, or were given long enough
// (an open that the system holds): those left are let go of, and the scan
// goes on.
void WindowWatch::stopping_ended(bool waitedLongEnough)
{
    stoppingWait.stop();
    if (waitedLongEnough) {
        for (WatchProbe* probe : stopping) {
            probe->let_go();
            probe->deleteLater();
        }
        stopping.clear();
    }
    if (std::function<void()> then = std::exchange(afterStopping, nullptr))
        then();
}

void WindowWatch::scan_finished(const QList<PortReport>& reports)
{
    end();
    turns.set_limit(scan_limit());
    QList<WatchedPort> present;
    int row = 1;
    for (const PortReport& report : reports) {
        auto section = std::make_unique<Section>();
        section->port = {report.port, QString()};
        for (const RowDescription& described : describe_report(report)) {
            QLayoutItem* label = grid->itemAtPosition(row, 0);
            QLayoutItem* button = grid->itemAtPosition(row, 1);
            section->rows << DrawnRow{label ? qobject_cast<QLabel*>(label->widget()) : nullptr,
                                      button ? dynamic_cast<MyQToolButton*>(button->widget()) : nullptr, described};
            ++row;
        }
        section->report = report;
        present << section->port;
        sections.push_back(std::move(section));
    }
    watcher.set_interval(watchInterval);
    if (!watcher.start(present)) {
        // Below the rows, where the watch would draw: the rows stay those
        // of the scan, and the user knows to scan again.
        RowDescription refused;
        refused.role = RowDescription::Role::MessageRow;
        refused.text = QString::fromLatin1(WATCH_REFUSED_TEXT);
        add_described_row(grid, window, refused);
        return;
    }
    active = true;
}

QList<PortReport> WindowWatch::reports() const
{
    QList<PortReport> out;
    QList<QString> locations;
    for (const std::unique_ptr<Section>& section : sections) {
        PortReport report = section->report && !section->probe ? *section->report : not_probed(section->port.port);
        report.present = !section->unplugged;
        out << report;
        locations << section->port.port.systemLocation;
    }
    // The ports that came while the window was busy have no section yet:
    // each goes before the first section of a port that follows it.
    const QList<WatchedPort> now = watcher.ports();
    for (int i = 0; i < now.size(); ++i) {
        if (locations.contains(now[i].port.systemLocation))
            continue;
        int place = out.size();
        for (int j = i + 1; j < now.size() && place == out.size(); ++j) {
            const int at = locations.indexOf(now[j].port.systemLocation);
            if (at >= 0)
                place = at;
        }
        out.insert(place, not_probed(now[i].port));
        locations.insert(place, now[i].port.systemLocation);
    }
    return out;
}

void WindowWatch::probe_again(const QStringList& ports)
{
    if (!active || scan_running() || busy.work() != BusyWork::None)
        return;
    for (const std::unique_ptr<Section>& section : sections)
        if (!section->unplugged && !section->probe && ports.contains(section->port.port.name))
            probe(*section, section->port);
}

Section* WindowWatch::find(const QString& location)
{
    for (const std::unique_ptr<Section>& section : sections)
        if (section->port.port.systemLocation == location)
            return section.get();
    return nullptr;
}

int WindowWatch::index_of(const Section* section) const
{
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (sections[i].get() == section)
            return static_cast<int>(i);
    return -1;
}

// Compares the sections with the ports there now: those gone are greyed,
// those come (or back) are probed unless the window is busy.
void WindowWatch::reconcile()
{
    if (!active || scan_running())
        return;
    const QList<WatchedPort> now = watcher.ports();
    // When each port came: the retry of a refused open and the wait for
    // udev count from there.
    QHash<QString, QElapsedTimer> since;
    for (const WatchedPort& port : now) {
        QElapsedTimer came = appeared.value(port.port.systemLocation);
        const bool known = std::any_of(sections.begin(), sections.end(), [&](const std::unique_ptr<Section>& s) {
            return !s->unplugged && same_port(s->port, port);
        });
        if (!came.isValid() && !known)
            came.start();
        since.insert(port.port.systemLocation, came);
    }
    appeared = since;
    for (const std::unique_ptr<Section>& section : sections) {
        if (section->unplugged)
            continue;
        const auto there = std::find_if(now.begin(), now.end(),
                                        [&](const WatchedPort& p) { return same_port(p, section->port); });
        if (there == now.end())
            unplug(*section);
        else
            section->port.serialNumber = there->serialNumber;
    }
    if (busy.work() != BusyWork::None)
        return;
    for (int i = 0; i < now.size(); ++i) {
        Section* section = find(now[i].port.systemLocation);
        if (!section)
            probe(*insert_section(now, i), now[i]);
        else if (section->unplugged && !section->probe)
            probe(*section, now[i]);
    }
}

// A new section before the first section of a port that follows in `now`.
Section* WindowWatch::insert_section(const QList<WatchedPort>& now, int at)
{
    auto place = sections.end();
    for (int i = at + 1; i < now.size() && place == sections.end(); ++i) {
        place = std::find_if(sections.begin(), sections.end(), [&](const std::unique_ptr<Section>& s) {
            return s->port.port.systemLocation == now[i].port.systemLocation;
        });
    }
    auto section = std::make_unique<Section>();
    section->port = now[at];
    return sections.insert(place, std::move(section))->get();
}

void WindowWatch::unplug(Section& section)
{
    section.unplugged = true;
    if (section.probe)
        section.probe->request_stop();
    if (section.rows.isEmpty()) {
        PortReport portOnly;
        portOnly.port = section.port.port;
        draw(section, portOnly);
    }
    DrawnRow& portRow = section.rows.first();
    if (portRow.label)
        portRow.label->setText(portRow.described.text + QLatin1String(UNPLUGGED_SUFFIX));
    set_rows_enabled(section, false);
}

void WindowWatch::probe(Section& section, const WatchedPort& port)
{
    clear_rows_of(section);
    section.port = port;
    section.unplugged = false;
    section.report.reset();
    auto* probe = new WatchProbe(turns, this);
    probe->set_options(scan_options());
    section.probe = probe;
    Section* s = &section;
    connect(probe, &WatchProbe::piece, this, [this, s, probe](const PortReport& soFar) {
        if (s->probe == probe && !s->unplugged)
            draw(*s, soFar);
    });
    connect(probe, &WatchProbe::portReport, this, [this, s, probe](const PortReport& report) {
        if (s->probe == probe && !s->unplugged) {
            s->report = report;
            draw(*s, report);
        }
    });
    connect(probe, &WatchProbe::finished, this, [this, s, probe] {
        if (s->probe == probe) {
            s->probe = nullptr;
            if (!s->unplugged)
                set_rows_enabled(*s, true);
        }
        probe->deleteLater();
        QTimer::singleShot(0, this, [this] {
            if (QScrollArea* area = window->findChild<QScrollArea*>())
                widen_to_rows(window, area);
            reconcile();
        });
    });
    QElapsedTimer came = appeared.value(port.port.systemLocation);
    probe->start(port.port, came);
}

// Draws the rows of `report` not drawn yet, in the section's place, and
// brings the drawn ones up to date.
void WindowWatch::draw(Section& section, const PortReport& report)
{
    if (draw_port_rows(grid, window, section.rows, report) == 0)
        return;
    // No action on a port while it is probed.
    set_rows_enabled(section, !section.probe);
    place_rows(index_of(&section));
}

void WindowWatch::clear_rows_of(Section& section)
{
    if (section.rows.isEmpty())
        return;
    for (const DrawnRow& row : section.rows) {
        delete row.button.data();
        delete row.label.data();
    }
    section.rows.clear();
    place_rows(index_of(&section));
}

// Puts the rows of every section in their grid rows, from row 1 on without
// gaps, and the program-wide row lists in the same order. Rows before
// section `fromSection` are in their place already.
void WindowWatch::place_rows(int fromSection)
{
    QList<QPointer<OpenerLabel>> labels;
    QList<QPointer<QLabel>> messages;
    QList<QPointer<MyQToolButton>> buttons;
    int gridRow = 1;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        for (const DrawnRow& row : sections[i]->rows) {
            if (!row.label)
                continue;
            if (static_cast<int>(i) >= fromSection) {
                move_to(grid, row.label, gridRow, 0);
                if (row.button)
                    move_to(grid, row.button, gridRow, 1);
            }
            if (auto* opener = dynamic_cast<OpenerLabel*>(row.label.data()))
                labels << opener;
            else
                messages << row.label;
            if (row.button)
                buttons << row.button;
            ++gridRow;
        }
    }
    rowLabels = labels;
    messageLabels = messages;
    rowButtons = buttons;
}

void WindowWatch::set_rows_enabled(Section& section, bool enabled)
{
    for (const DrawnRow& row : section.rows) {
        if (row.label)
            row.label->setEnabled(enabled);
        if (row.button)
            row.button->setEnabled(enabled);
    }
}

WindowWatch* window_watch(QWidget* window)
{
    return static_cast<WindowWatch*>(
        window->findChild<QObject*>(QLatin1String(WINDOW_WATCH_NAME), Qt::FindDirectChildrenOnly));
}

}  // namespace

void watch_scan_starting(QWidget* window, QGridLayout* grid, WindowBusy& busy, std::function<void()> then)
{
    if (WindowWatch* watch = window_watch(window)) {
        watch->scan_starting(std::move(then));
        return;
    }
    new WindowWatch(window, grid, busy);
    then();
}

void watch_scan_finished(QWidget* window, const QList<PortReport>& reports)
{
    if (WindowWatch* watch = window_watch(window))
        watch->scan_finished(reports);
}

void end_watch(QWidget* window)
{
    if (WindowWatch* watch = window_watch(window))
        watch->end();
}

void let_go_watch(QWidget* window)
{
    if (WindowWatch* watch = window_watch(window))
        watch->let_go();
}

std::optional<QList<PortReport>> watch_reports(QWidget* window)
{
    const WindowWatch* watch = window_watch(window);
    if (!watch || !watch->watching())
        return std::nullopt;
    return watch->reports();
}

bool watch_probe_again(QWidget* window, const QStringList& ports)
{
    WindowWatch* watch = window_watch(window);
    if (!watch || !watch->watching())
        return false;
    watch->probe_again(ports);
    return true;
}

void set_watch_interval(int ms)
{
    watchInterval = ms;
}
