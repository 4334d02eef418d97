#include "devicerows.h"

#include "batchupdate.h"
#include "portsource.h"
#include "rowfocus.h"

#include <QAction>
#include <QFont>
#include <QGridLayout>
#include <QMenu>
#include <QPalette>
#include <QTextDocument>
#include <QVariant>

QList<QPointer<OpenerLabel>> rowLabels;
QList<QPointer<QLabel>> messageLabels;
QList<QPointer<MyQToolButton>> rowButtons;

namespace {

// The MainWindow slot of each kind of menu entry.
struct EntrySlot {
    ActionKind kind;
    const char* slot;
};

const EntrySlot ENTRY_SLOTS[] = {
    {ActionKind::UpgradeFirmware, SLOT(getfilename())},
    {ActionKind::ChangeCanId, SLOT(changeID())},
    {ActionKind::ChangeBaud, SLOT(change_baud())},
    {ActionKind::PressComp, SLOT(press_comp())},
};

// Bold: weight 75 on Qt 5's scale (700 on Qt 6's, where setWeight takes only
// a QFont::Weight).
constexpr QFont::Weight PORT_ROW_WEIGHT = QFont::Bold;

const char* slot_of(ActionKind kind)
{
    for (const EntrySlot& e : ENTRY_SLOTS)
        if (e.kind == kind)
            return e.slot;
    return nullptr;
}

template <typename T>
void delete_all(QList<QPointer<T>>& list)
{
    for (const QPointer<T>& widget : list)
        delete widget.data();
    list.clear();
}

const char ACTION_MODEL[] = "sondexModuleModel";

QAction* add_action(MyQToolButton* button, QObject* window, const RowAction& entry, const RowDescription& row)
{
    QAction* action = button->menu->addAction(entry.text);
    action->setData(QVariant::fromValue(entry.record));
    set_action_module(*action, row.moduleName);
    action->setProperty(ACTION_MODEL, row.model);
    QObject::connect(action, SIGNAL(triggered()), window, slot_of(entry.kind));
    return action;
}

void place_button(QGridLayout* grid, MyQToolButton* button)
{
    // What the button is for, at a glance; its name says it in full.
    button->setText(QStringLiteral("..."));
    button->setMenu(button->menu);
    button->setPopupMode(QToolButton::InstantPopup);
    rowButtons.append(button);
    grid->addWidget(button, current_row(), 1);
}

void name_button(MyQToolButton* button, const QString& label)
{
    set_plain_tooltip(button, label);
    button->setAccessibleName(label);
}

// The actions of one row of a report made for a builder.
RowDescription button_row(const PortReport& report)
{
    const QList<RowDescription> rows = describe_report(report);
    return rows.last();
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

namespace {

const char ACTION_MODULE[] = "sondexModuleName";

}  // namespace

void set_action_module(QAction& action, const QString& module_name)
{
    action.setProperty(ACTION_MODULE, module_name);
}

QString action_module(const QAction& action)
{
    return action.property(ACTION_MODULE).toString();
}

QString action_model(const QAction& action)
{
    return action.property(ACTION_MODEL).toString();
}

void name_last_button(const QString& module_name)
{
    if (rowButtons.isEmpty() || !rowButtons.last())
        return;
    name_button(rowButtons.last(), QStringLiteral("Actions for ") + module_name);
}

void clear_rows()
{
    delete_all(rowLabels);
    delete_all(rowButtons);
    delete_all(messageLabels);
}

int current_row()
{
    return rowLabels.size() + messageLabels.size();
}

void set_plain_tooltip(QWidget* widget, const QString& text)
{
    // QToolTip renders anything that looks like markup as rich text; such a
    // text is handed over escaped, so that it reads exactly as it came.
    const QString shown = Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
    widget->setToolTip(shown);
    // The same text for the keyboard (Shift+F1) and for screen readers.
    widget->setWhatsThis(shown);
    widget->setAccessibleDescription(text);
}

QString plain_tooltip(const QWidget& widget)
{
    // Nothing else sets an accessible description, so it holds the text as
    // it came.
    return widget.accessibleDescription();
}

namespace {

// Appends a plain-text label to its list, then places it in the next row.
template <typename Label>
Label* add_label(QList<QPointer<Label>>& list, QGridLayout* grid, const QString& text)
{
    auto* label = new Label;
    label->setTextFormat(Qt::PlainText);
    // A label takes the rows area's Dark background role, whose contrasting
    // role (Light) is too pale on it; the area gives WindowText a colour that
    // reads well on Dark.
    label->setForegroundRole(QPalette::WindowText);
    // Text and polish before the focus policy: a QLabel that may take focus
    // when its text is set or it is polished makes itself a text document
    // to draw the text (some 14 KB a row, and its layout on every size
    // hint); one that gets the policy after draws the same pixels without
    // until it is focused.
    label->setText(text);
    label->ensurePolished();
    let_row_take_focus(label);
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

void add_row_button(QGridLayout* grid, QObject* window, const RowDescription& row)
{
    if (row.actions.isEmpty())
        return;
    device_stat_type();
    auto* button = new MyQToolButton;
    button->menu = new QMenu;
    button->firstAction = add_action(button, window, row.actions.at(0), row);
    // A row has at most two entries.
    if (row.actions.size() > 1)
        button->secondAction = add_action(button, window, row.actions.at(1), row);
    place_button(grid, button);
    if (!row.buttonName.isEmpty())
        name_button(button, row.buttonName);
    if (row.actions.at(0).kind == ActionKind::UpgradeFirmware)
        offer_upgrade_all(*button, window);
}

QLabel* add_described_row(QGridLayout* grid, QObject* window, const RowDescription& row)
{
    QLabel* label = row.role == RowDescription::Role::RowLabel ? add_row_label(grid, row.text)
                                                               : add_message_row(grid, row.text);
    if (row.tooltip)
        set_plain_tooltip(label, *row.tooltip);
    if (row.bold) {
        QFont font = label->font();
        font.setWeight(PORT_ROW_WEIGHT);
        label->setFont(font);
    }
    add_row_button(grid, window, row);
    return label;
}

void add_port_button(QGridLayout* grid, QObject* window, const PortEntry& port, quint8 kind, bool fast)
{
    PortReport report;
    report.port = port;
    ModuleReport module;
    module.kind = kind;
    module.fast = fast;
    report.module = module;
    RowDescription row = button_row(report);
    row.buttonName.clear();
    add_row_button(grid, window, row);
}

void add_can_button(QGridLayout* grid, QObject* window, const PortEntry& port, bool fast, quint8 can_id,
                    quint8 kind, bool framed, std::optional<int> press_comp)
{
    PortReport report;
    report.port = port;
    ModuleReport host;
    host.fast = fast;
    host.framed = framed;
    report.module = host;
    CanReport can;
    can.id = can_id;
    can.kind = kind;
    can.pressComp = press_comp;
    report.can.append(can);
    RowDescription row = button_row(report);
    row.buttonName.clear();
    add_row_button(grid, window, row);
}
