/*
 * Runs the real main window against one simulated serial port, so that tests can pick entries from
 * its row menus and check the message boxes, the port's log and the stored tables that result.
 * ConfigRig makes the simulated port first, then the window; a test calls scan(), looks up an
 * action with entry() and passes it to choose(). While the action runs, a BoxRecorder answers each
 * box from a timer and notes it as one line of text. The functions at the end build the matching
 * ports and expected lines for the two kinds of change, so both can share one test.
 */
#include "configrig.h"

#include "casetable.h"
#include "devicerows.h"
#include "portsource.h"

#include "link/commands.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QSerialPort>

namespace configtest {

// Serves both as the port's name in the window and as the file name of its link in the rig's
// folder.
const char PORT_NAME[] = "ttyCFG0";

namespace {

// Window position that no box would get by itself.
const QPoint WINDOW_AT(140, 90);

struct ButtonName {
    QMessageBox::StandardButton button;
    const char* name;
};

// The order here is the order of the names in a described line, whatever the layout of the box, so
// a question reads "[Yes No]".
const ButtonName BUTTON_NAMES[] = {
    {QMessageBox::Ok, "Ok"},         {QMessageBox::Yes, "Yes"},     {QMessageBox::No, "No"},
    {QMessageBox::Cancel, "Cancel"}, {QMessageBox::Close, "Close"}, {QMessageBox::Abort, "Abort"},
};

// Puts all that a test checks about a box into one line, such as "Can't open ttyCFG0 [Ok] default
// Ok elsewhere". Title, icon and parent are added only when present, so an expected line without
// them demands that the box has none.
QString describe(const QMessageBox* box, const QWidget& window)
{
    QStringList buttons;
    QString defaultName = QStringLiteral("none");
    for (const ButtonName& b : BUTTON_NAMES) {
        if (!(box->standardButtons() & b.button))
            continue;
        buttons << QString::fromLatin1(b.name);
        if (box->defaultButton() == box->button(b.button))
            defaultName = QString::fromLatin1(b.name);
    }
    // The counts differ when the box has a button that the table does not list, which would
    // otherwise go unnoticed.
    if (box->buttons().size() != buttons.size())
        buttons << QStringLiteral("+other");
    QString line = box->text() + QStringLiteral(" [") + buttons.join(QLatin1Char(' ')) + QStringLiteral("] default ")
                   + defaultName
                   + (box->geometry().topLeft() == window.geometry().topLeft() ? QStringLiteral(" at window")
                                                                               : QStringLiteral(" elsewhere"));
    if (!box->windowTitle().isEmpty())
        line += QStringLiteral(" title ") + box->windowTitle();
    if (box->icon() != QMessageBox::NoIcon)
        line += QStringLiteral(" icon");
    if (box->parent())
        line += QStringLiteral(" parent");
    return line;
}

}  // namespace

// Polls every 20 ms. A modal box runs its own event loop, which keeps the timer firing while the
// code that opened the box is blocked. The window is held by reference and must outlive the
// recorder.
BoxRecorder::BoxRecorder(const QWidget& window, QMessageBox::StandardButton confirm)
    : window(window), confirm(confirm)
{
    QObject::connect(&timer, &QTimer::timeout, [this] { poll(); });
    timer.start(20);
}

void BoxRecorder::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) {
        // Any other modal window is noted as a fault and closed, as it would otherwise block the
        // action under test.
        lines << QStringLiteral("FAULT modal ") + QString::fromLatin1(modal->metaObject()->className());
        modal->close();
        return;
    }
    lines << describe(box, window);
    // A Yes button marks a question, which gets the answer the test chose; any other box gets Ok.
    // With confirm set to No, a [Yes No] box is declined.
    QAbstractButton* answer = box->button(box->button(QMessageBox::Yes) ? confirm : QMessageBox::Ok);
    if (answer)
        answer->click();
    else
        box->done(0);
}

// Gives the line that describe() makes for a plain result box, placed at the window's corner.
QString result_box(const QString& text)
{
    return text + QStringLiteral(" [Ok] default Ok at window");
}

QString open_failure_box(const QString& portName)
{
    return QStringLiteral("Can't open ") + portName + QStringLiteral(" [Ok] default Ok elsewhere");
}

ConfigRig::ConfigRig(sim::Port port)
{
    // The link has the same path as the entry's location, so opening the listed port reaches the
    // simulated one.
    port.link = dir.filePath(QString::fromLatin1(PORT_NAME)).toStdString();
    const PortEntry entry{QString::fromLatin1(PORT_NAME), dir.filePath(QString::fromLatin1(PORT_NAME)),
                          QString::fromStdString(port.description), QString::fromStdString(port.manufacturer)};
    scan_ = std::make_unique<scantest::ScanRig>(std::vector<scantest::CasePort>{scantest::simulated(port)});
    // The entry is captured by value because the source is called long after this constructor has
    // returned.
    set_port_source([entry] { return QList<PortEntry>{entry}; });
    window_ = std::make_unique<MainWindow>();
    window_->show();
    window_->move(WINDOW_AT);
}

ConfigRig::~ConfigRig()
{
    // The window goes first, while the simulated port it may still use exists.
    window_.reset();
    scan_.reset();
}

QString ConfigRig::location() const
{
    return dir.filePath(QString::fromLatin1(PORT_NAME));
}

void ConfigRig::scan()
{
    scantest::run_scan(*window_);
    // Drops the scan's own traffic, so that log() and entries() begin with what the test does
    // next.
    bench().clear_log();
}

// Returns the first action with exactly this text, in row order, or nullptr; buttons already
// deleted have become null and are skipped.
QAction* ConfigRig::entry(const QString& text) const
{
    for (const QPointer<MyQToolButton>& button : rowButtons)
        if (button && button->menu)
            for (QAction* action : button->menu->actions())
                if (action->text() == text)
                    return action;
    return nullptr;
}

// The action must not be null. The recorder has to exist before trigger(), which does not return
// while a modal box is open.
QStringList ConfigRig::choose(QAction* action, QMessageBox::StandardButton confirm)
{
    BoxRecorder boxes(*window_, confirm);
    action->trigger();
    return boxes.seen();
}

QStringList ConfigRig::log() const
{
    return scantest::log_lines(*scan_, 0);
}

std::vector<sim::LogEntry> ConfigRig::entries() const
{
    return scan_->log(0);
}

QPushButton* ConfigRig::scan_button() const
{
    for (QPushButton* b : window_->findChildren<QPushButton*>())
        if (b->text() == QLatin1String("Scan ports"))
            return b;
    return nullptr;
}

QByteArray ConfigRig::table(int canId, int table) const
{
    const std::vector<std::uint8_t> bytes = scan_->bench().table(0, static_cast<std::uint8_t>(canId), table);
    // Copies the bytes, since the vector ends with this function.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

// Tells whether the port is free again: QSerialPort opens with exclusive access, so this fails
// while the window still holds it.
bool ConfigRig::reopens() const
{
    QSerialPort port;
    port.setPortName(location());
    if (!port.open(QIODevice::ReadWrite))
        return false;
    port.close();
    return true;
}

// Removes the link and empties the port list, so neither opening the old path nor a new scan finds
// the port.
void ConfigRig::unplug()
{
    QFile::remove(location());
    set_port_source([] { return QList<PortEntry>{}; });
}

const char ENTRY_TO_500000[] = "Change to 500000 baud";
const char ENTRY_TO_115200[] = "Change to 115200 baud";
const char ENTRY_ENABLE[] = "Enable pressure compensation";
const char ENTRY_DISABLE[] = "Disable pressure compensation";

void add_change_cases()
{
    QTest::addColumn<bool>("baud");
    QTest::newRow("baud change") << true;
    QTest::newRow("pressure switch") << false;
}

// The delay is added only when above 0, and goes to the module's faults in either case.
sim::Port change_port(bool baud, int writeDelayMs)
{
    Rules faults;
    if (writeDelayMs > 0)
        faults << on('w', sim::Fault::delay(writeDelayMs));
    if (baud) {
        Adapter a;
        a.moduleFaults = faults;
        return adapter_port(a);
    }
    Host h;
    h.moduleFaults = faults;
    return host_port(h);
}

QString change_entry(bool baud)
{
    return QString::fromLatin1(baud ? ENTRY_TO_500000 : ENTRY_ENABLE);
}

// Only the baud change asks first; for the pressure switch the empty list means that the result
// box is the first to appear.
QStringList change_question(bool baud)
{
    if (!baud)
        return {};
    return {QStringLiteral("Do you really want to change baud rate to 500000? [Yes No] default Yes at window")};
}

QString change_result(bool baud)
{
    return result_box(baud ? QStringLiteral("Baud rate successfully changed to 500000. Power cycle the device to activate.")
                           : QStringLiteral("Pressure compensation successfully enabled. Power cycle the device to activate."));
}

QString record_of(const QAction* action)
{
    const device_stat r = action->data().value<device_stat>();
    return scantest::rec(r.port, r.baud, r.canId, r.kind, r.protocol, r.pressComp);
}

void set_record(QAction* action, const std::function<void(device_stat&)>& change)
{
    // data() returns a copy, so the changed record has to be stored back to take effect.
    device_stat r = action->data().value<device_stat>();
    change(r);
    action->setData(QVariant::fromValue(r));
}

}  // namespace configtest
