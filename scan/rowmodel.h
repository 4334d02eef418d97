// The rows of a port as data: what the window draws for a report and what
// the console prints. A pure function of the report.
#pragma once

#include "devicestat.h"
#include "portreport.h"

#include <QList>
#include <QString>

#include <optional>

// Which MainWindow slot a menu entry triggers (the window maps each to its
// slot by a table of its own).
enum class ActionKind : quint8 {
    UpgradeFirmware,  // "Upgrade firmware" -> getfilename()
    ChangeCanId,      // "Change CAN ID" -> changeID()
    ChangeBaud,       // "Change to 115200 baud" / "Change to 500000 baud" -> change_baud()
    PressComp,        // "Enable/Disable pressure compensation" -> press_comp()
};

struct RowAction {
    QString text;
    ActionKind kind = ActionKind::UpgradeFirmware;
    device_stat record;
    QString id;  // a stable name for scripts: "upgrade-firmware", "change-can-id", ...
};

// A row of the grid: column 0 holds its label, column 1 its action button
// when it has actions.
struct RowDescription {
    enum class Role : quint8 {
        RowLabel,    // an OpenerLabel of rowLabels (port, module and CAN rows)
        MessageRow,  // a QLabel of messageLabels
    };
    Role role = Role::RowLabel;
    QString text;  // plain text; the port row begins with a newline
    std::optional<QString> tooltip;  // shown as plain text
    bool bold = false;               // the port row
    QList<RowAction> actions;        // menu entries, top to bottom; empty: no button
    QString buttonName;              // tooltip and accessible name of the button ("Actions for NAME")
    QString moduleName;              // NAME, for a row with actions
    QString model;                   // the module's model id (signatures.h), empty when unknown
};

// The rows of one port in grid order: the port row, then either the
// message rows, or the module's name row, its message rows and the CAN
// rows; last, for a port that went away, the message row "Port lost
// during the scan". The report of a probe that is still going gives the rows so far,
// each of which keeps its place in the final list (only the port row's
// text and the rows' tooltips may still change).
QList<RowDescription> describe_report(const PortReport& report);

// The text of the port row: "\nPort: " (translated in the context
// "MainWindow") + the name, + " (500k baud)" once switched to 500000.
QString port_row_text(const PortReport& report);
