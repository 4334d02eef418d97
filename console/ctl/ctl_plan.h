// What sondexctl does to each module that a scan found: the targets of the
// command line matched against the scan's reports, and for each module the
// entry of its row's menu that the command asks for (rowmodel.h decides, as
// it does for the window), or why it is left alone.
#pragma once

#include "ctl_command_line.h"

#include "portreport.h"
#include "rowmodel.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

namespace ctl {

// A --port target, with the port it names.
struct PortChoice {
    PortEntry entry;
    int canId = -1;  // -1: the module on the port itself
};

struct Job {
    enum class Kind { Act, Unchanged, Refused };
    Kind kind = Kind::Act;
    PortReport report;   // the scan of the module's port
    quint8 canId = 99;   // CAN_ID_PORT_MODULE for the module on the port itself
    QString moduleName;
    RowAction entry;     // Act: the row's menu entry, with the module's record
    QString text;        // Unchanged, Refused: why
    // The port name the tools get: the name the system lists, or the path
    // as given for a port it does not list (set by the caller).
    QString toolPort;
};

// The module's object of the scan's JSON: the port's "module", or the
// entry of its "can" list.
QJsonValue module_json(const Job& job);
// {"name": ..., "location": ...}
QJsonObject port_object(const PortEntry& port);
// "ttyUSB0 Vln/CAN-THM+" or "ttyUSB0 CAN ID 03 Ultrasentry", for the text
// lines (made safe for a terminal).
QString job_label(const Job& job);

struct Plan {
    QList<Job> jobs;        // in port order, the port's own module before its bus
    QStringList problems;   // lines for standard error: targets that found nothing
    QList<PortReport> unscanned;  // targeted ports whose scan failed
    bool tooMany = false;   // can-id found more than one module
};

// Whether a report counts as scanned: something answered, or nothing did.
bool port_scanned(const PortReport& report);

// `reports`: the scan of the chosen ports. With --model, `choices` is used
// only for which ports were named (all of `reports` are searched); without,
// each choice picks its module from the report of its port.
Plan make_plan(const Options& options, const QList<PortChoice>& choices, const QList<PortReport>& reports);

// The modules of `report` that are of `model`, as jobs of the command.
QList<Job> model_jobs(const Options& options, const PortReport& report);

}  // namespace ctl
