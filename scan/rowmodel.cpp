// The rows of a report: texts, tooltips, fonts, menu entries and records.
#include "rowmodel.h"

#include "signatures.h"

#include <QCoreApplication>

namespace {

struct EntryText {
    const char* text;
    ActionKind kind;
    const char* id;  // for scripts: never changes with the wording
};

const EntryText ENTRY_UPGRADE{"Upgrade firmware", ActionKind::UpgradeFirmware, "upgrade-firmware"};
const EntryText ENTRY_CHANGE_ID{"Change CAN ID", ActionKind::ChangeCanId, "change-can-id"};
const EntryText ENTRY_TO_115200{"Change to 115200 baud", ActionKind::ChangeBaud, "change-to-115200-baud"};
const EntryText ENTRY_TO_500000{"Change to 500000 baud", ActionKind::ChangeBaud, "change-to-500000-baud"};
const EntryText ENTRY_PRESS_ENABLE{"Enable pressure compensation", ActionKind::PressComp,
                                   "enable-pressure-compensation"};
const EntryText ENTRY_PRESS_DISABLE{"Disable pressure compensation", ActionKind::PressComp,
                                    "disable-pressure-compensation"};

RowAction entry(const EntryText& e, const device_stat& record)
{
    return RowAction{QString::fromLatin1(e.text), e.kind, record, QString::fromLatin1(e.id)};
}

RowDescription label(const QString& text, std::optional<QString> tooltip)
{
    RowDescription row;
    row.role = RowDescription::Role::RowLabel;
    row.text = text;
    row.tooltip = std::move(tooltip);
    return row;
}

// The record of a row's actions; the pressure byte is set only in a
// pressure entry.
device_stat record_for(const PortEntry& port, bool fast, quint8 can_id, quint8 kind, bool framed)
{
    device_stat record;
    record.port = port.name;
    record.baud = fast ? BAUD_FAST : BAUD_DEFAULT;
    record.canId = can_id;
    record.kind = kind;
    record.protocol = framed ? 1 : 0;
    record.pressComp = 0;
    return record;
}

void name_button(RowDescription& row, const QString& module_name)
{
    if (!row.actions.isEmpty()) {
        row.buttonName = QStringLiteral("Actions for ") + module_name;
        row.moduleName = module_name;
    }
}

// The module on the port itself: kind 5 gets the speed action, the others
// a firmware upgrade and, unless a bootloader, a CAN ID change.
QList<RowAction> port_actions(const PortEntry& port, const ModuleReport& module)
{
    QList<RowAction> actions;
    if (module.kind == KIND_NONE)
        return actions;
    // The port's own module is recorded in plain mode, whatever 'F' said.
    const device_stat record = record_for(port, module.fast, CAN_ID_PORT_MODULE, module.kind, false);
    if (module.kind == KIND_LNK_CAN) {
        actions << entry(module.fast ? ENTRY_TO_115200 : ENTRY_TO_500000, record);
    } else {
        actions << entry(ENTRY_UPGRADE, record);
        if (!is_port_bootloader(module.kind))
            actions << entry(ENTRY_CHANGE_ID, record);
    }
    return actions;
}

// A module behind the host: a firmware upgrade, a CAN ID change unless a
// bootloader or an Ultrasentry, and the pressure entry that the byte read
// during the scan chooses.
QList<RowAction> can_actions(const PortEntry& port, const ModuleReport& host, const CanReport& can)
{
    QList<RowAction> actions;
    if (can.kind == KIND_NONE)
        return actions;
    device_stat record = record_for(port, host.fast, can.id, can.kind, host.framed);
    actions << entry(ENTRY_UPGRADE, record);
    // Bootloaders (6..8) and the Ultrasentry with its bootloader (9, 10)
    // keep their CAN ID.
    if (can.kind < KIND_VLN_BOOT || can.kind > KIND_ULTRASENTRY_BOOT)
        actions << entry(ENTRY_CHANGE_ID, record);
    if (can.pressComp) {
        const auto value = static_cast<quint8>(*can.pressComp & 0xFF);
        // Bit 7 covers every failure and error code; such a module gets no entry.
        if (!(value & 0x80)) {
            record.pressComp = value;
            actions << entry((value & 0x01) ? ENTRY_PRESS_DISABLE : ENTRY_PRESS_ENABLE, record);
        }
    }
    return actions;
}

}  // namespace

QString port_row_text(const PortReport& report)
{
    QString text = QCoreApplication::translate("MainWindow", "\nPort: ") + report.port.name;
    if (report.baud == BAUD_FAST)
        text += QStringLiteral(" (500k baud)");
    return text;
}

QList<RowDescription> describe_report(const PortReport& report)
{
    QList<RowDescription> rows;
    RowDescription portRow = label(port_row_text(report),
                                   report.port.description + QLatin1Char(' ') + report.port.manufacturer);
    portRow.bold = true;
    rows << portRow;

    if (report.module) {
        const ModuleReport& module = *report.module;
        RowDescription nameRow = label(module.name, module.status.tooltip());
        nameRow.actions = port_actions(report.port, module);
        name_button(nameRow, module.name);
        nameRow.model = module.model;
        rows << nameRow;
    }
    for (const ScanMessage& m : report.messages) {
        RowDescription row = label(m.text, m.tooltip);
        if (!m.rowLabel)
            row.role = RowDescription::Role::MessageRow;
        rows << row;
    }
    if (report.module) {
        for (const CanReport& can : report.can) {
            RowDescription canRow =
                label(QString::asprintf("CAN ID %02d: ", can.id) + can.name, can.info.tooltip());
            canRow.actions = can_actions(report.port, *report.module, can);
            name_button(canRow, can.name);
            canRow.model = can.model;
            rows << canRow;
        }
    }
    // Last, so that the rows drawn while the probe went on keep their places.
    if (report.outcome == ScanOutcome::PortLost) {
        RowDescription lost = label(QString::fromLatin1(PORT_LOST_TEXT), std::nullopt);
        lost.role = RowDescription::Role::MessageRow;
        rows << lost;
    }
    return rows;
}
