/*
 * Builds the rows of a scan in a grid, labels in column 0 and action buttons in column 1, and
 * keeps them in three lists that clear_rows() empties. A label is added first, because the row
 * number comes from the count of labels; its button then lands in that same row. Each menu entry
 * carries its own copy of a device record, which action_record() reads back from the triggered
 * action. Naming a button comes after adding it, since the name goes to the newest one.
 */
#include "devicerows.h"

#include "presscomp.h"
#include "portsource.h"
#include "signatures.h"

#include <QAction>
#include <QGridLayout>
#include <QMenu>
#include <QTextDocument>
#include <QVariant>

QList<QPointer<OpenerLabel>> rowLabels;
QList<QPointer<QLabel>> messageLabels;
QList<QPointer<MyQToolButton>> rowButtons;

namespace {

// A menu entry and the MainWindow slot it triggers.
struct MenuEntry {
    const char* text;
    // SLOT() yields a string that connect() looks up at run time, so renaming the slot in the
    // window still compiles but leaves the entry dead.
    const char* slot;
};

const MenuEntry ACTION_UPGRADE{"Upgrade firmware", SLOT(getfilename())};
const MenuEntry ACTION_CHANGE_ID{"Change CAN ID", SLOT(changeID())};
const MenuEntry ACTION_TO_115200{"Change to 115200 baud", SLOT(change_baud())};
const MenuEntry ACTION_TO_500000{"Change to 500000 baud", SLOT(change_baud())};
const MenuEntry ACTION_PRESS_ENABLE{"Enable pressure compensation", SLOT(press_comp())};
const MenuEntry ACTION_PRESS_DISABLE{"Disable pressure compensation", SLOT(press_comp())};

// Signature position of the Ultrasentry version digit that tells whether the
// module has pressure compensation: above '1' it has.
constexpr int PRESS_COMP_VERSION_POS = 15;

template <typename T>
void delete_all(QList<QPointer<T>>& list)
{
    // A widget already destroyed with its parent reads as null here, and deleting null does
    // nothing.
    for (const QPointer<T>& widget : list)
        delete widget.data();
    list.clear();
}

MyQToolButton* new_button()
{
    auto* button = new MyQToolButton;
    button->menu = new QMenu;
    return button;
}

QAction* add_action(MyQToolButton* button, QObject* window, const MenuEntry& entry, const device_stat& record)
{
    QAction* action = button->menu->addAction(QString::fromLatin1(entry.text));
    // The record is copied now, so later changes to the caller's record do not reach this entry.
    action->setData(QVariant::fromValue(record));
    QObject::connect(action, SIGNAL(triggered()), window, entry.slot);
    return action;
}

void place_button(QGridLayout* grid, MyQToolButton* button)
{
    button->setMenu(button->menu);
    button->setPopupMode(QToolButton::InstantPopup);
    rowButtons.append(button);
    grid->addWidget(button, current_row(), 1);
}

// The size test keeps at(15) within the signature. The compare is signed: '2' (0x32) passes, '1'
// does not, and a byte from 0x80 up counts as negative and fails.
bool has_press_comp(quint8 kind, const QByteArray& signature)
{
    return kind == KIND_ULTRASENTRY && signature.size() > PRESS_COMP_VERSION_POS
           && static_cast<qint8>(signature.at(PRESS_COMP_VERSION_POS)) > 0x31;
}

}  // namespace

device_stat action_record(const QAction& action)
{
    const QVariant data = action.data();
    if (data.userType() == device_stat_type())
        return data.value<device_stat>();
    device_stat none;
    none.baud = 0;
    none.canId = 0;
    return none;
}

void name_last_button(const QString& module_name)
{
    if (rowButtons.isEmpty() || !rowButtons.last())
        return;
    MyQToolButton* button = rowButtons.last();
    const QString label = QStringLiteral("Actions for ") + module_name;
    set_plain_tooltip(button, label);
    button->setAccessibleName(label);
}

void clear_rows()
{
    delete_all(rowLabels);
    delete_all(rowButtons);
    delete_all(messageLabels);
}

int current_row()
{
    // Buttons do not count. With two row labels and one message this gives 3, the row of the label
    // appended last.
    return rowLabels.size() + messageLabels.size();
}

void set_plain_tooltip(QWidget* widget, const QString& text)
{
    // QToolTip renders anything that looks like markup as rich text; such a
    // text is handed over escaped, so that it reads exactly as it came.
    widget->setToolTip(Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text);
}

namespace {

// Appends a plain-text label to its list, then places it in the next row.
template <typename Label>
Label* add_label(QList<QPointer<Label>>& list, QGridLayout* grid, const QString& text)
{
    auto* label = new Label;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    // Appending comes before current_row() so that the count includes this label; the first one
    // lands in row 1.
    list.append(label);
    grid->addWidget(label, current_row(), 0);
    return label;
}

}  // namespace

OpenerLabel* add_row_label(QGridLayout* grid, const QString& text)
{
    return add_label(rowLabels, grid, text);
}

QLabel* add_message_row(QGridLayout* grid, const QString& text)
{
    return add_label(messageLabels, grid, text);
}

void add_port_button(QGridLayout* grid, QObject* window, const PortEntry& port, quint8 kind, bool fast)
{
    device_stat_type();
    MyQToolButton* button = new_button();
    device_stat record;
    record.port = port.name;
    record.baud = fast ? BAUD_FAST : BAUD_DEFAULT;
    record.canId = CAN_ID_PORT_MODULE;
    record.kind = kind;
    record.protocol = 0;
    record.pressComp = 0;

    // The record holds the current speed, while the entry names the other one: a fast module is
    // offered 115200.
    if (kind == KIND_LNK_CAN) {
        button->firstAction = add_action(button, window, fast ? ACTION_TO_115200 : ACTION_TO_500000, record);
    } else {
        button->firstAction = add_action(button, window, ACTION_UPGRADE, record);
        if (!is_port_bootloader(kind))
            button->secondAction = add_action(button, window, ACTION_CHANGE_ID, record);
    }
    place_button(grid, button);
}

void add_can_button(QGridLayout* grid, QObject* window, const PortEntry& port, bool fast, quint8 can_id,
                    quint8 kind, bool framed, const QByteArray& signature, QSerialPort& serial)
{
    device_stat_type();
    MyQToolButton* button = new_button();
    device_stat record;
    record.port = port.name;
    record.baud = fast ? BAUD_FAST : BAUD_DEFAULT;
    record.canId = can_id;
    record.kind = kind;
    record.protocol = framed ? 1 : 0;
    record.pressComp = 0;

    button->firstAction = add_action(button, window, ACTION_UPGRADE, record);
    // Bootloaders (6..8) and the Ultrasentry with its bootloader (9, 10)
    // keep their CAN ID.
    if (kind < KIND_VLN_BOOT || kind > KIND_ULTRASENTRY_BOOT)
        button->secondAction = add_action(button, window, ACTION_CHANGE_ID, record);

    if (has_press_comp(kind, signature)) {
        // Negative results keep bit 7 in the low byte: -3 becomes 0xFD and is dropped below. A
        // byte of 0x03 passes, and its set bit 0 makes the entry offer to disable.
        const auto value = static_cast<quint8>(read_press_comp(serial, can_id, framed ? 1 : 0) & 0xFF);
        // Bit 7 covers every failure and error code; such a module gets no entry.
        if (!(value & 0x80)) {
            // Set before add_action() copies the record; the upgrade entry keeps 0. The second
            // action is still free, as an Ultrasentry gets no CAN ID entry above.
            record.pressComp = value;
            button->secondAction =
                add_action(button, window, (value & 0x01) ? ACTION_PRESS_DISABLE : ACTION_PRESS_ENABLE, record);
        }
    }
    place_button(grid, button);
}
