// The rows of a scan: the three program-wide widget lists, the placement of
// labels in the rows grid, and the action buttons with their device records.
#pragma once

#include "devicestat.h"
#include "rowmodel.h"
#include "widgets.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QString>

#include <optional>

class QAction;
class QGridLayout;
class QObject;
struct PortEntry;

// The record in a row action's data; an empty port and zero numbers when
// the data hold none.
device_stat action_record(const QAction& action);

// The name of the module a row action acts on, as its row shows it; empty
// when the action carries none.
QString action_module(const QAction& action);
void set_action_module(QAction& action, const QString& module_name);

// The model id of the module a row action acts on; empty when unknown.
QString action_model(const QAction& action);

// The rows and buttons of the last scan, deleted by the next. Guarded
// pointers: a widget that went with its parent reads as null.
extern QList<QPointer<OpenerLabel>> rowLabels;
extern QList<QPointer<QLabel>> messageLabels;
extern QList<QPointer<MyQToolButton>> rowButtons;

// Deletes every row widget of the last scan and empties the lists, in the
// order rowLabels, rowButtons, messageLabels.
void clear_rows();

// The grid row of the label added last: rowLabels + messageLabels. Row 0
// stays empty.
int current_row();

// Shows a text from a device or the system as it is, never as markup; the
// same text is the widget's What's This (Shift+F1) and accessible
// description.
void set_plain_tooltip(QWidget* widget, const QString& text);
// The text last given to set_plain_tooltip, as it came.
QString plain_tooltip(const QWidget& widget);

// A plain-text row label, appended to rowLabels and placed in column 0.
OpenerLabel* add_row_label(QGridLayout* grid, const QString& text);
// A plain-text message row, appended to messageLabels and placed likewise.
QLabel* add_message_row(QGridLayout* grid, const QString& text);

// The action button of a row (its menu entries, with the MainWindow slot
// that each entry's kind triggers), beside the label just added. `window`
// receives the actions' triggered() signals. Nothing for a row without
// actions.
void add_row_button(QGridLayout* grid, QObject* window, const RowDescription& row);

// Action button of the module on a port (kind not 0), beside the label just
// added.
void add_port_button(QGridLayout* grid, QObject* window, const PortEntry& port, quint8 kind, bool fast);

// Action button of a module behind a CAN host (kind not 0), beside the label
// just added. `press_comp`: the result of the pressure-compensation query
// when the scan sent it, which chooses the pressure entry.
void add_can_button(QGridLayout* grid, QObject* window, const PortEntry& port, bool fast, quint8 can_id,
                    quint8 kind, bool framed, std::optional<int> press_comp);

// The button has no text or icon: the button added last gets the tooltip
// and accessible name "Actions for " + the module's name.
void name_last_button(const QString& module_name);

// Adds the label of a row (with its tooltip and font) and its button.
QLabel* add_described_row(QGridLayout* grid, QObject* window, const RowDescription& row);
