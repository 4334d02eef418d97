/*
 * Puts a simulated bench behind the application's port source, runs a scan in a real MainWindow
 * and turns what is left in the window into text lines that tests compare. The ScanRig constructor
 * starts the bench and then installs the list of ports; its destructor undoes both in reverse. Its
 * per-port lists all run parallel to the case's ports, so one index serves for names, entries,
 * received bytes and log. describe_rows reads the grid as well as the global row lists, and
 * reports a disagreement as a FAULT line instead of stopping. The remaining functions build
 * expected request bytes, modules and ports for the cases.
 */
#include "scanrig.h"

#include "devicerows.h"
#include "mainwindow.h"
#include "portsource.h"
#include "scan.h"

#include "link/commands.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QMenu>
#include <QMetaObject>
#include <QScrollArea>
#include <QTest>
#include <QTextDocument>
#include <QtGlobal>

#include <algorithm>

namespace scantest {

CasePort simulated(sim::Port port)
{
    CasePort p;
    p.sim = std::move(port);
    return p;
}

CasePort missing_port()
{
    CasePort p;
    p.missing = true;
    return p;
}

// Port n of the file becomes port n of the case, the number that %P<n> and the per-port bytes
// count by.
std::vector<CasePort> bench_file(const QString& name)
{
    std::vector<CasePort> ports;
    for (const sim::Port& p : sim::load_bench_file(std::string(SIM_BENCH_DIR "/") + name.toStdString()).ports)
        ports.push_back(simulated(p));
    return ports;
}

ScanRig::ScanRig(std::vector<CasePort> ports) : ports_(std::move(ports))
{
    sim::BenchConfig config;
    config.name = "scan test";
    for (const CasePort& p : ports_) {
        // The bench knows nothing of missing ports, so its numbering differs from the case's. The
        // size is taken before the push: simulated, missing, simulated gives 0, -1, 1.
        simIndex_.push_back(p.missing ? -1 : static_cast<int>(config.ports.size()));
        if (!p.missing)
            config.ports.push_back(p.sim);
    }
    bench_ = std::make_unique<sim::Bench>(config);
    bench_->start();

    int missing = 0;
    for (std::size_t i = 0; i < ports_.size(); ++i) {
        PortEntry e;
        if (simIndex_[i] < 0) {
            // Missing ports are counted on their own: the first is ttyGONE0 wherever it stands in
            // the case.
            e.name = QStringLiteral("ttyGONE%1").arg(missing++);
            e.systemLocation = QStringLiteral("/nonexistent/") + e.name;
            e.description = QStringLiteral("Vanished adapter");
            e.manufacturer = QStringLiteral("Nobody");
        } else {
            const std::string path = bench_->slave_path(static_cast<std::size_t>(simIndex_[i]));
            e.systemLocation = QString::fromStdString(path);
            // Cuts the five characters of "/dev/", so "/dev/pts/3" is named "pts/3"; a path
            // elsewhere is its own name.
            e.name = e.systemLocation.startsWith(QLatin1String("/dev/")) ? e.systemLocation.mid(5) : e.systemLocation;
            e.description = QString::fromStdString(ports_[i].sim.description);
            e.manufacturer = QString::fromStdString(ports_[i].sim.manufacturer);
        }
        names_ << e.name;
        locations_ << e.systemLocation;
        entries_ << e;
    }
    // The source holds its own copy of the list and never changes it, so it does not depend on the
    // rig's members when the scan calls it.
    set_port_source([entries = entries_] { return entries; });
}

ScanRig::~ScanRig()
{
    // The source goes first, so that a scan started from here on is not handed the ports of a
    // stopped bench.
    set_port_source({});
    bench_->stop();
}

QString ScanRig::name(int port) const { return names_.at(port); }
QString ScanRig::systemLocation(int port) const { return locations_.at(port); }
PortEntry ScanRig::entry(int port) const { return entries_.at(port); }

// Keeps the order given, and an index given twice yields two entries.
QList<PortEntry> ScanRig::entries(const QList<int>& ports) const
{
    QList<PortEntry> out;
    for (int i : ports)
        out << entries_.at(i);
    return out;
}

QByteArray ScanRig::received(int port) const
{
    // The -1 of a missing port must be caught before the cast below, which would turn it into a
    // huge index.
    const int i = simIndex_.at(static_cast<std::size_t>(port));
    if (i < 0)
        return {};
    const std::vector<std::uint8_t> bytes = bench_->received(static_cast<std::size_t>(i));
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

std::vector<sim::LogEntry> ScanRig::log(int port) const
{
    std::vector<sim::LogEntry> mine;
    // For a missing port this is -1, which equals no bench index, so the result is empty without a
    // special case.
    const int i = simIndex_.at(static_cast<std::size_t>(port));
    for (const sim::LogEntry& e : bench_->log())
        if (static_cast<int>(e.port) == i)
            mine.push_back(e);
    return mine;
}

// Works on its own copy of the text. arg() fills only the %1 of the pattern, as "%P" is no place
// marker to it.
QString ScanRig::fill(QString text) const
{
    // Highest index first, so that %P1 is not taken for %P10's start.
    for (int i = names_.size() - 1; i >= 0; --i)
        text.replace(QStringLiteral("%P%1").arg(i), names_.at(i));
    return text;
}

QStringList ScanRig::fill(const QStringList& lines) const
{
    QStringList out;
    for (const QString& l : lines)
        out << fill(l);
    return out;
}

void start_scan(MainWindow& window)
{
    // Called by name through the meta-object, so the string must follow any renaming of the slot;
    // the compiler cannot check it. The direct connection runs the slot before this returns.
    QMetaObject::invokeMethod(&window, "scan_ports", Qt::DirectConnection);
}

bool wait_scan_end()
{
    // qWaitFor handles events between its polls, which lets the scan's reports be drawn meanwhile.
    // The limit is in milliseconds: 300000 is 5 minutes. False means that the scan was still
    // running then.
    return QTest::qWaitFor([] { return !scan_running(); }, 300000);
}

void run_scan(MainWindow& window)
{
    start_scan(window);
    // A timeout only warns: the test goes on, and its comparison shows which rows were there.
    if (!wait_scan_end())
        qWarning("the scan did not end within 5 minutes");
}

// Null when there is no scroll area or its widget's layout is not a grid; describe_rows turns that
// into a FAULT line.
QGridLayout* rows_grid(MainWindow& window)
{
    auto* area = window.findChild<QScrollArea*>();
    return area ? qobject_cast<QGridLayout*>(area->widget()->layout()) : nullptr;
}

QString shown_text(const QString& tooltip)
{
    // Qt's tooltips decide between plain and rich text by this same guess. Plain text must not
    // pass through setHtml(), which would merge its double spaces and newlines.
    if (!Qt::mightBeRichText(tooltip))
        return tooltip;
    QTextDocument doc;
    doc.setHtml(tooltip);
    return doc.toPlainText();
}

namespace {

// Keeps each widget on one output line, whatever its text holds.
QString visible(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

// The MainWindow slots that an object's signals reach, from its own
// connection dump.
QStringList connected_slots(QObject* object)
{
    // Static because a message handler is a plain function pointer: the lambda can capture
    // nothing, but it can reach a static.
    static QStringList* sink = nullptr;
    QStringList lines;
    sink = &lines;
    const QtMessageHandler old = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& msg) {
        if (sink)
            *sink << msg;
    });
    object->dumpObjectInfo();
    // The old handler returns before the sink is cleared, and both happen before `lines`, which
    // the sink points to, goes out of scope.
    qInstallMessageHandler(old);
    sink = nullptr;

    QStringList reached;
    QString signal;
    // The dump prints a signal's heading and below it one line per receiver, so the last heading
    // is remembered. "signal: triggered(bool)" followed by "--> MainWindow::unnamed changeID()"
    // gives "triggered(bool)=>changeID()". Receivers of other classes are left out.
    for (const QString& l : lines) {
        const QString t = l.trimmed();
        if (t.startsWith(QLatin1String("signal:")))
            signal = t.mid(7).trimmed();
        else if (t.startsWith(QLatin1String("--> MainWindow::")))
            reached << signal + QLatin1String("=>") + t.section(QLatin1Char(' '), -1);
    }
    return reached;
}

// The type is checked first because value() of another type would quietly give a default record.
// The format must stay the same as that of rec() in casetable.h.
QString record_text(const QAction* action)
{
    const QVariant data = action->data();
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    if (data.userType() != QMetaType::fromName("device_stat").id())
#else
    if (data.userType() != QMetaType::type("device_stat"))
#endif
        return QStringLiteral("[no device_stat]");
    const device_stat r = data.value<device_stat>();
    return QStringLiteral("[%1 %2 %3 %4 %5 %6]")
        .arg(r.port)
        .arg(r.baud)
        .arg(r.canId)
        .arg(r.kind)
        .arg(r.protocol)
        .arg(r.pressComp);
}

// Exactly one slot on triggered(bool) prints bare, as "changeID()". None prints "{}", and several
// print as a list in braces, so neither can match an expected entry.
QString entry_text(QAction* action)
{
    const QStringList reached = connected_slots(action);
    QString slot;
    // The dump names the signal by its full signature, triggered(bool).
    if (reached.size() == 1 && reached.first().startsWith(QLatin1String("triggered(bool)=>")))
        slot = reached.first().section(QLatin1String("=>"), 1);
    else
        slot = QStringLiteral("{") + reached.join(QLatin1Char(',')) + QStringLiteral("}");
    return action->text() + QStringLiteral(" -> ") + slot + QLatin1Char(' ') + record_text(action);
}

QString describe_button(MyQToolButton* b)
{
    QStringList entries;
    QStringList faults;
    if (b->text() != QLatin1String("...") || !b->icon().isNull())
        faults << QStringLiteral("text other than \"...\" or an icon");
    if (b->popupMode() != QToolButton::InstantPopup)
        faults << QStringLiteral("popup mode");
    // The class has a member `menu` that hides QToolButton::menu(), hence the qualified call. Both
    // must name the same menu.
    if (!b->menu || b->QToolButton::menu() != b->menu)
        faults << QStringLiteral("menu not attached");
    // setMenu() adds the menu's own action to the button; nothing else may be there.
    for (QAction* a : b->actions())
        if (!b->menu || a != b->menu->menuAction())
            faults << QStringLiteral("button has actions of its own");
    if (b->menu) {
        // The comparison covers number and order: firstAction, then secondAction if there is one.
        QList<QAction*> expected{b->firstAction};
        if (b->secondAction)
            expected << b->secondAction;
        if (b->menu->actions() != expected)
            faults << QStringLiteral("menu entries differ from firstAction/secondAction");
        for (QAction* a : b->menu->actions()) {
            // An action that is the menu's child is deleted along with it.
            if (a->parent() != b->menu)
                faults << QStringLiteral("action not owned by the menu");
            entries << entry_text(a);
        }
    }
    QString line = QStringLiteral("button: ") + entries.join(QStringLiteral("; "));
    // The entries stay in the line after the faults, so a failed comparison still shows what the
    // button offered.
    if (!faults.isEmpty())
        line = QStringLiteral("FAULT ") + faults.join(QStringLiteral(", ")) + QStringLiteral(": ") + line;
    return line;
}

}  // namespace

QStringList describe_rows(MainWindow& window)
{
    QStringList out;
    QGridLayout* grid = rows_grid(window);
    if (!grid)
        return {QStringLiteral("FAULT no rows grid")};
    QWidget* rows = grid->parentWidget();

    QList<QWidget*> seenLabels, seenMessages, seenButtons;
    // A grid layout's row count does not shrink when widgets are removed, so empty cells are
    // normal and skipped.
    for (int r = 0; r < grid->rowCount(); ++r) {
        for (int c = 0; c < grid->columnCount(); ++c) {
            QLayoutItem* item = grid->itemAtPosition(r, c);
            if (!item || !item->widget())
                continue;
            QWidget* w = item->widget();
            const QString at = QString::number(r) + QLatin1Char(' ');
            if (w->parentWidget() != rows)
                out << QStringLiteral("FAULT ") + at + QStringLiteral("parent is not the rows widget");
            if (item->alignment() != 0)
                out << QStringLiteral("FAULT ") + at + QStringLiteral("aligned");
            int row = -1, col = -1, rs = 0, cs = 0;
            // itemAtPosition() returns a spanning widget for each cell it covers, so such a widget
            // would be listed more than once; the span check tells why.
            grid->getItemPosition(grid->indexOf(w), &row, &col, &rs, &cs);
            if (rs != 1 || cs != 1)
                out << QStringLiteral("FAULT ") + at + QStringLiteral("spans cells");

            if (auto* b = dynamic_cast<MyQToolButton*>(w)) {
                if (c != 1)
                    out << QStringLiteral("FAULT ") + at + QStringLiteral("button not in column 1");
                seenButtons << b;
                out << at + describe_button(b);
            } else if (auto* l = qobject_cast<QLabel*>(w)) {
                // An OpenerLabel is a QLabel too, so only this cast parts port labels from
                // messages.
                const bool opener = dynamic_cast<OpenerLabel*>(l) != nullptr;
                (opener ? seenLabels : seenMessages) << l;
                QString line = at + (opener ? QStringLiteral("L") : QStringLiteral("M"));
                if (c != 0)
                    line = QStringLiteral("FAULT label not in column 0: ") + line;
                if (l->textFormat() != Qt::PlainText)
                    line = QStringLiteral("FAULT label not plain text: ") + line;
                if (l->font().weight() == QFont::Bold)  // 75 on Qt 5, 700 on Qt 6
                    line += QStringLiteral(" bold");
                else if (l->font().weight() != QFont::Normal)
                    line += QStringLiteral(" weight %1").arg(l->font().weight());
                if (l->font().italic())
                    line += QStringLiteral(" italic");
                line += QLatin1Char(' ') + visible(l->text());
                line += QStringLiteral(" | ") + visible(shown_text(l->toolTip()));
                out << line;
            } else {
                out << QStringLiteral("FAULT ") + at + QStringLiteral("unexpected widget ") +
                           QString::fromLatin1(w->metaObject()->className());
            }
        }
    }

    // Compares identity and order, not just counts: a list entry whose widget is not in the grid,
    // or two swapped entries, give a FAULT line after the rows. Generic, so the lists need only
    // elements with data().
    auto same = [&out](const QList<QWidget*>& seen, const auto& list, const char* what) {
        QList<QWidget*> listed;
        for (const auto& p : list)
            listed << p.data();
        if (seen != listed)
            out << QStringLiteral("FAULT %1 differs from the grid (%2 listed, %3 shown)")
                       .arg(QLatin1String(what))
                       .arg(listed.size())
                       .arg(seen.size());
    };
    same(seenLabels, rowLabels, "rowLabels");
    same(seenMessages, messageLabels, "messageLabels");
    same(seenButtons, rowButtons, "rowButtons");
    return out;
}

QByteArray query(char letter)
{
    return QByteArray(1, letter);
}

namespace {
// The builder fills the buffer and returns the length used; only that many bytes are kept. The
// expected requests thus come from the builders in link/commands.h, not from bytes spelled out
// here.
QByteArray built(std::size_t (*build)(std::uint8_t*, LinkMode, std::uint8_t), int canId, bool framed)
{
    std::uint8_t buf[COMMAND_MAX_SIZE] = {};
    const std::size_t n = build(buf, framed ? FRAMED_MODE : PLAIN_MODE, static_cast<std::uint8_t>(canId));
    return QByteArray(reinterpret_cast<const char*>(buf), static_cast<int>(n));
}
}  // namespace

QByteArray signature_read(int canId, bool framed) { return built(cmd_can_signature_read, canId, framed); }
QByteArray info_read(int canId, bool framed) { return built(cmd_can_info_read, canId, framed); }
QByteArray press_comp_read(int canId, bool framed) { return built(cmd_press_comp_read, canId, framed); }

// The order matters, as received bytes are compared as one run. With rows {2} and press {2}:
// signature reads 0 to 2, pressure read 2, info read 2, signature reads 3 to 14, 17 requests in
// all. An ID in `press` but not in `rows` adds nothing.
QByteArray bus_requests(bool framed, const QList<int>& rows, const QList<int>& press)
{
    QByteArray out;
    for (int id = 0; id <= 14; ++id) {
        out += signature_read(id, framed);
        if (!rows.contains(id))
            continue;
        if (press.contains(id))
            out += press_comp_read(id, framed);
        out += info_read(id, framed);
    }
    return out;
}

sim::Module module(int canId, const std::string& signature, const std::string& info, std::uint8_t pressComp)
{
    sim::Module m = sim::make_module(static_cast<std::uint8_t>(canId), signature, info);
    // Set after make_module(), so it overrides whatever that put at this offset.
    m.tables[TABLE_SETTINGS][OFFSET_PRESS_COMP] = pressComp;
    return m;
}

sim::FaultRule rule(char command, sim::Fault fault, int canId, int table, int times)
{
    sim::FaultRule r;
    r.command = command;
    r.canId = canId;
    r.table = table;
    r.times = times;
    r.fault = std::move(fault);
    return r;
}

sim::Port port_with(const std::string& q, std::optional<std::string> s, std::optional<std::string> f,
                    const std::string& manufacturer, const std::string& description)
{
    sim::Port p;
    // Only the name falls back to "port"; the reply itself stays empty, which is not the same as
    // the absent `s` or `f`.
    p.name = q.empty() ? "port" : q;
    p.manufacturer = manufacturer;
    p.description = description;
    p.q = q;
    p.s = std::move(s);
    p.f = std::move(f);
    return p;
}

// Counts Qt's own helper widgets too, so compare two counts instead of expecting a fixed one.
int live_widgets()
{
    return QApplication::allWidgets().size();
}

int live_actions()
{
    int n = 0;
    // Direct children only: a recursive search would count an action again for each widget above
    // its parent.
    for (QWidget* w : QApplication::allWidgets())
        n += w->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly).size();
    return n;
}

}  // namespace scantest
