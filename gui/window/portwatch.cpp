#include "portwatch.h"

#include "devicerows.h"
#include "portwatcher.h"
#include "rowmodel.h"
#include "scan.h"
#include "scanrunner.h"
#include "windowbusy.h"
#include "windowfit.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const char WINDOW_WATCH_NAME[] = "sondexWindowWatch";
const char UNPLUGGED_SUFFIX[] = " (unplugged)";

int watchInterval = PORT_WATCH_INTERVAL_MS;

// The pointers turn null when a widget is deleted elsewhere, so they are checked before use;
// button is also null for a row without one. described is what the row was last drawn from, which
// draw compares with the next report.
struct Row {
    QPointer<QLabel> label;
    QPointer<MyQToolButton> button;
    RowDescription described;
};

// The rows of one port, in their order in the grid.
struct Section {
    WatchedPort port;
    QList<Row> rows;
    // Set by unplug and cleared by probe. The section stays in the list meanwhile, so the port
    // keeps its place.
    bool unplugged = false;
    // While its probe runs, and after an unplug until the probe has ended
    // and closed the port.
    ScanRunner* runner = nullptr;
};

// A widget already in its cell is left alone, which spares the layout needless work. One that is
// not in the grid leaves r and c at -1 and is simply added.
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
        // Put off to the next turn of the event loop, so that the code ending the work has
        // returned before a probe may start.
        busy.set_end_hook([this] { QTimer::singleShot(0, this, [this] { reconcile(); }); });
    }
    ~WindowWatch() override { end(); }

    // Stops everything: probes (waiting for their threads) and the watcher.
    void end()
    {
        // Cleared first, so that a reconcile still queued returns at once. Each runner is deleted
        // before its section, because the runner's slots hold a plain pointer to that section.
        active = false;
        watcher.stop();
        for (const std::unique_ptr<Section>& section : sections) {
            delete section->runner;
            section->runner = nullptr;
        }
        sections.clear();
    }

    void scan_finished(const QList<PortReport>& reports);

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

    QWidget* const window;
    QGridLayout* const grid;
    WindowBusy& busy;
    PortWatcher watcher;
    // Held by pointer, so that a Section keeps its address when an insertion moves the entries;
    // the slots connected in probe depend on that.
    std::vector<std::unique_ptr<Section>> sections;  // in grid order
    bool active = false;
};

// Walks the grid from row 1 in step with describe_report, so the grid must hold exactly those rows
// in that order. Reports with 3 and 1 descriptions, for example, take grid rows 1 to 3 and row 4.
// The serial number is filled in later by reconcile, from the watcher's list.
void WindowWatch::scan_finished(const QList<PortReport>& reports)
{
    end();
    QList<WatchedPort> present;
    int row = 1;
    for (const PortReport& report : reports) {
        auto section = std::make_unique<Section>();
        section->port = {report.port, QString()};
        for (const RowDescription& described : describe_report(report)) {
            QLayoutItem* label = grid->itemAtPosition(row, 0);
            QLayoutItem* button = grid->itemAtPosition(row, 1);
            section->rows << Row{label ? qobject_cast<QLabel*>(label->widget()) : nullptr,
                                 button ? dynamic_cast<MyQToolButton*>(button->widget()) : nullptr, described};
            ++row;
        }
        present << section->port;
        sections.push_back(std::move(section));
    }
    watcher.set_interval(watchInterval);
    watcher.start(present);
    active = true;
}

// Compares the location alone, so a port that comes back finds its old section even if same_port
// would tell the two apart.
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
    // This pass runs even while the window is busy, so an unplugged port is greyed at once. A
    // location still listed but refused by same_port is unplugged here and probed again below.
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
    // Ports passed over here are not lost: the end hook runs reconcile again once the work is
    // over.
    if (busy.work() != BusyWork::None)
        return;
    for (int i = 0; i < now.size(); ++i) {
        // An unplugged section that still has a runner is skipped, since the old probe may still
        // hold the port. The end of that runner calls reconcile again.
        Section* section = find(now[i].port.systemLocation);
        if (!section)
            probe(*insert_section(now, i), now[i]);
        else if (section->unplugged && !section->runner)
            probe(*section, now[i]);
    }
}

// A new section before the first section of a port that follows in `now`.
Section* WindowWatch::insert_section(const QList<WatchedPort>& now, int at)
{
    // With sections COM3 and COM7, and COM3, COM5, COM7 present, COM5 (at = 1) finds COM7 and goes
    // before it. An unplugged port is missing from the list and so is no landmark; with no later
    // port found, the section goes to the end.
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
    // The runner stays in the section until its finished signal, which keeps reconcile from
    // starting a second probe on the port.
    if (section.runner)
        section.runner->request_stop();
    // A port can go before its probe has delivered anything. It then gets the rows of a bare
    // report, as first() below needs a row to mark.
    if (section.rows.isEmpty()) {
        PortReport portOnly;
        portOnly.port = section.port.port;
        draw(section, portOnly);
    }
    Row& portRow = section.rows.first();
    if (portRow.label)
        portRow.label->setText(portRow.described.text + QLatin1String(UNPLUGGED_SUFFIX));
    // Comes last, because draw enables the rows when the section has no runner.
    set_rows_enabled(section, false);
}

void WindowWatch::probe(Section& section, const WatchedPort& port)
{
    clear_rows_of(section);
    section.port = port;
    section.unplugged = false;
    auto* runner = new ScanRunner(this);
    runner->set_options(scan_options());
    section.runner = runner;
    Section* s = &section;
    const auto deliver = [this, s, runner](const PortReport& report) {
        if (s->runner == runner && !s->unplugged)
            draw(*s, report);
    };
    connect(runner, &ScanRunner::piece, this, [deliver](int, const PortReport& soFar, ReportPiece) { deliver(soFar); });
    connect(runner, &ScanRunner::portReport, this, [deliver](int, const PortReport& report) { deliver(report); });
    connect(runner, &ScanRunner::finished, this, [this, s, runner] {
        if (s->runner == runner) {
            s->runner = nullptr;
            if (!s->unplugged)
                set_rows_enabled(*s, true);
        }
        runner->deleteLater();
        QTimer::singleShot(0, this, [this] {
            if (QScrollArea* area = window->findChild<QScrollArea*>())
                widen_to_rows(window, area);
            reconcile();
        });
    });
    runner->start({port.port});
}

// Draws the rows of `report` not drawn yet, in the section's place, and
// brings the drawn ones up to date.
void WindowWatch::draw(Section& section, const PortReport& report)
{
    const QList<RowDescription> described = describe_report(report);
    // Rows are matched by position, so a later report of the same port must only add descriptions
    // at the end. With 2 rows drawn and 4 described, rows 0 and 1 are updated and 2 and 3 are
    // added.
    for (int i = 0; i < section.rows.size() && i < described.size(); ++i) {
        Row& row = section.rows[i];
        const RowDescription& now = described.at(i);
        if (row.label && now.text != row.described.text)
            row.label->setText(now.text);
        if (row.label && now.tooltip != row.described.tooltip)
            set_plain_tooltip(row.label, now.tooltip.value_or(QString()));
        row.described = now;
    }
    if (section.rows.size() >= described.size())
        return;
    for (int i = section.rows.size(); i < described.size(); ++i) {
        // The new button is recognised by the growth of rowButtons; if the count is unchanged, the
        // row has none.
        const int buttons = rowButtons.size();
        QLabel* label = add_described_row(grid, window, described.at(i));
        MyQToolButton* button = rowButtons.size() > buttons ? rowButtons.last().data() : nullptr;
        section.rows << Row{label, button, described.at(i)};
    }
    // No action on a port while it is probed.
    set_rows_enabled(section, !section.runner);
    place_rows(index_of(&section));
}

void WindowWatch::clear_rows_of(Section& section)
{
    if (section.rows.isEmpty())
        return;
    // Deleting a widget also takes it out of the grid. place_rows then closes the gap and drops
    // the dead pointers from the program-wide lists.
    for (const Row& row : section.rows) {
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
    // The lists are replaced whole, so sections before fromSection are walked too, only without
    // being moved. If section 0 has 3 rows and fromSection is 1, section 1 starts at grid row 4. A
    // fromSection of -1, index_of's answer for an unknown section, places everything.
    QList<QPointer<OpenerLabel>> labels;
    QList<QPointer<QLabel>> messages;
    QList<QPointer<MyQToolButton>> buttons;
    int gridRow = 1;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        for (const Row& row : sections[i]->rows) {
            if (!row.label)
                continue;
            // Two widgets may share a cell for a moment, until the later one is moved in its turn.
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
    for (const Row& row : section.rows) {
        if (row.label)
            row.label->setEnabled(enabled);
        if (row.button)
            row.button->setEnabled(enabled);
    }
}

// The class has no Q_OBJECT, so findChild can't tell its type and the object name must vouch for
// the cast. Null before the window's first scan.
WindowWatch* window_watch(QWidget* window)
{
    return static_cast<WindowWatch*>(
        window->findChild<QObject*>(QLatin1String(WINDOW_WATCH_NAME), Qt::FindDirectChildrenOnly));
}

}  // namespace

void watch_scan_starting(QWidget* window, QGridLayout* grid, WindowBusy& busy)
{
    if (WindowWatch* watch = window_watch(window))
        watch->end();
    else
        new WindowWatch(window, grid, busy);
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

void set_watch_interval(int ms)
{
    watchInterval = ms;
}
