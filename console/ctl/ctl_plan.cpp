/*
 * Matches the scan's reports with the command line's targets and turns each module found into a
 * Job that says to act, leave it or refuse. make_plan() is the entry point: with a model it
 * searches reports through model_jobs(), otherwise it finds the report of each chosen port. Both
 * paths end in job_for(), which takes its decision from the row actions that describe_report()
 * gives. Refused and unchanged modules stay in the plan with their reason, while targets that
 * found nothing become problem lines. The label and JSON helpers then describe a job for output.
 */
#include "ctl_plan.h"

#include "devicestat.h"
#include "json_report.h"
#include "signatures.h"
#include "text_report.h"

#include <QJsonArray>

namespace ctl {

namespace {

// None shares the final return with Update because some kind has to be returned; the result means
// something only for a real command.
ActionKind wanted_kind(Command command)
{
    switch (command) {
    case Command::CanId:
        return ActionKind::ChangeCanId;
    case Command::Baud:
        return ActionKind::ChangeBaud;
    case Command::PressComp:
        return ActionKind::PressComp;
    case Command::Update:
    case Command::None:
        break;
    }
    return ActionKind::UpgradeFirmware;
}

// Returns a pointer into the report's own list, valid only while that report lives and its list is
// unchanged; null when nothing answered at the ID.
const CanReport* can_of(const PortReport& report, quint8 canId)
{
    for (const CanReport& can : report.can)
        if (can.id == canId)
            return &can;
    return nullptr;
}

// Why a module's row does not offer what the command asks for.
QString refusal(Command command, quint8 kind, const CanReport* can)
{
    if (kind == KIND_NONE)
        return QStringLiteral("an unknown device offers no change");
    switch (command) {
    case Command::Update:
        return QStringLiteral("its row offers no firmware upgrade");
    case Command::CanId:
        if (kind == KIND_LNK_CAN)
            return QStringLiteral("the USB-to-CAN adapter has no CAN ID to change");
        if (kind == KIND_ULTRASENTRY)
            return QStringLiteral("an Ultrasentry keeps its CAN ID");
        // Any kind other than the two above gets this reason.
        return QStringLiteral("a boot loader keeps its CAN ID");
    case Command::Baud:
        return QStringLiteral("only the USB-to-CAN adapter on a port changes its baud rate");
    case Command::PressComp:
        // The reasons go from broad to narrow: wrong kind of module, firmware without the feature,
        // then a value that was not read. The test of `can` must stay first, as the next check
        // dereferences it.
        if (kind != KIND_ULTRASENTRY || !can)
            return QStringLiteral("only an Ultrasentry on a CAN bus has pressure compensation");
        if (!can->pressComp)
            return QStringLiteral("its firmware has no pressure compensation (from version 0.2 on)");
        return QStringLiteral("its pressure compensation could not be read during the scan");
    case Command::None:
        break;
    }
    return QString();
}

// Decides one module's fate in three steps: find its name and kind, look for the wanted entry in
// its row, then, for a CAN ID change, check the new ID against the bus.
Job job_for(const Options& options, const PortReport& report, quint8 canId)
{
    Job job;
    // The job keeps its own copy of the report, since module_json() and job_label() read it long
    // after planning.
    job.report = report;
    job.canId = canId;
    quint8 kind = KIND_NONE;
    const CanReport* can = nullptr;
    if (canId == CAN_ID_PORT_MODULE) {
        job.moduleName = report.module ? report.module->name : QString();
        kind = report.module ? report.module->kind : quint8(KIND_NONE);
    } else {
        can = can_of(report, canId);
        job.moduleName = can ? can->name : QString();
        kind = can ? can->kind : quint8(KIND_NONE);
    }

    // The entries of the module's row, as the window's menu has them.
    QList<RowAction> entries;
    // One report describes several rows, the port's module and those on its bus, so the actions
    // are filtered by the CAN ID in their record.
    for (const RowDescription& row : describe_report(report))
        for (const RowAction& action : row.actions)
            if (action.record.canId == canId)
                entries << action;
    const QString wantedId = QString::fromStdString(action_id(options));
    const ActionKind kindWanted = wanted_kind(options.command);
    for (const RowAction& entry : entries) {
        if (entry.kind != kindWanted)
            continue;
        // An upgrade or a CAN ID change is accepted by kind alone. Baud and pressure compensation
        // have an entry for each state, so there the id decides: asked to enable, a row whose
        // entry has another id counts as enabled already.
        if (entry.id == wantedId || kindWanted == ActionKind::UpgradeFirmware || kindWanted == ActionKind::ChangeCanId) {
            job.kind = Job::Kind::Act;
            job.entry = entry;
        } else {
            // The other entry of the pair: the module is as asked already.
            job.kind = Job::Kind::Unchanged;
            job.entry = entry;
            if (kindWanted == ActionKind::ChangeBaud)
                job.text = QStringLiteral("already at %1 baud").arg(options.baud);
            else
                job.text = QStringLiteral("pressure compensation is %1 already")
                               .arg(QLatin1String(options.pressOn ? "on" : "off"));
        }
        // Only the first entry of the wanted kind is looked at.
        break;
    }
    // An empty id shows that the loop took no entry, so the row does not offer the change.
    if (job.entry.id.isEmpty()) {
        job.kind = Job::Kind::Refused;
        job.text = refusal(options.command, kind, can);
        return job;
    }

    if (options.command == Command::CanId && job.kind == Job::Kind::Act) {
        // The module's own ID is tested first, because can_of() would find the module itself and
        // refuse it as a clash. Asked for 7, a module at 7 is Unchanged, while one at 3 is Refused
        // if another answers at 7.
        if (canId == options.newCanId) {
            job.kind = Job::Kind::Unchanged;
            job.text = QStringLiteral("already at CAN ID %1").arg(options.newCanId);
        } else if (const CanReport* taken = can_of(report, static_cast<quint8>(options.newCanId))) {
            job.kind = Job::Kind::Refused;
            job.text = QStringLiteral("CAN ID %1 is taken on that bus: %2 answers there")
                           .arg(options.newCanId)
                           .arg(terminal_safe(taken->name));
        }
    }
    return job;
}

}  // namespace

QJsonValue module_json(const Job& job)
{
    const QJsonObject port = port_json(job.report);
    const QJsonValue module = port.value(QStringLiteral("module"));
    // For the port's own module this is the answer, and when the port has no module object there
    // is no "can" list to search, so the value goes back as it is.
    if (job.canId == CAN_ID_PORT_MODULE || !module.isObject())
        return module;
    // An entry without a number gives -1, which can never equal the unsigned canId.
    for (const QJsonValue& can : module.toObject().value(QStringLiteral("can")).toArray())
        if (can.toObject().value(QStringLiteral("id")).toInt(-1) == job.canId)
            return can;
    return QJsonValue::Null;
}

QJsonObject port_object(const PortEntry& port)
{
    return QJsonObject{{QStringLiteral("name"), port.name}, {QStringLiteral("location"), port.systemLocation}};
}

QString job_label(const Job& job)
{
    QString label = terminal_safe(job.report.port.name);
    // Two digits at least: ID 3 prints as "CAN ID 03".
    if (job.canId != CAN_ID_PORT_MODULE)
        label += QString::asprintf(" CAN ID %02d", job.canId);
    if (!job.moduleName.isEmpty())
        label += QLatin1Char(' ') + terminal_safe(job.moduleName);
    return label;
}

// An empty port counts as scanned. Any other outcome, also one added to the enum later, counts as
// a failed scan.
bool port_scanned(const PortReport& report)
{
    switch (report.outcome) {
    case ScanOutcome::Module:
    case ScanOutcome::UnknownDevice:
    case ScanOutcome::NoDevice:
        return true;
    default:
        return false;
    }
}

QList<Job> model_jobs(const Options& options, const PortReport& report)
{
    QList<Job> jobs;
    const QString model = QString::fromStdString(options.model);
    // Without a module on the port itself, its bus is not searched either.
    if (!report.module)
        return jobs;
    // The port's own module goes in before its bus, which gives the plan its order. Models must
    // match exactly, case included.
    if (report.module->model == model)
        jobs << job_for(options, report, CAN_ID_PORT_MODULE);
    for (const CanReport& can : report.can)
        if (can.model == model)
            jobs << job_for(options, report, can.id);
    return jobs;
}

Plan make_plan(const Options& options, const QList<PortChoice>& choices, const QList<PortReport>& reports)
{
    Plan plan;
    if (!options.model.empty()) {
        for (const PortReport& report : reports) {
            // Ports named on the command line must scan; of the listed ports,
            // those that cannot be opened are only not searched.
            if (!port_scanned(report)) {
                if (!choices.isEmpty())
                    plan.unscanned << report;
                continue;
            }
            plan.jobs << model_jobs(options, report);
        }
        if (plan.jobs.isEmpty())
            plan.problems << QStringLiteral("no module of model %1 was found").arg(QString::fromStdString(options.model));
    } else {
        QList<QString> failedPorts;
        for (const PortChoice& choice : choices) {
            const PortReport* report = nullptr;
            for (const PortReport& r : reports)
                if (r.port.systemLocation == choice.entry.systemLocation)
                    report = &r;
            if (!report)
                continue;
            if (!port_scanned(*report)) {
                // Two targets behind the same failed port, say CAN IDs 3 and 4, give one unscanned
                // entry, not two.
                if (!failedPorts.contains(report->port.systemLocation)) {
                    failedPorts << report->port.systemLocation;
                    plan.unscanned << *report;
                }
                continue;
            }
            const quint8 canId = choice.canId < 0 ? CAN_ID_PORT_MODULE : static_cast<quint8>(choice.canId);
            // A target on the bus needs an answer from the port's own module too, the same
            // condition that model_jobs() sets.
            const bool found = canId == CAN_ID_PORT_MODULE ? report->module.has_value()
                                                          : report->module && can_of(*report, canId);
            if (!found) {
                plan.problems << (canId == CAN_ID_PORT_MODULE
                                      ? QStringLiteral("no module answers on %1").arg(terminal_safe(report->port.name))
                                      : QStringLiteral("no module answers at CAN ID %1 behind %2")
                                            .arg(canId)
                                            .arg(terminal_safe(report->port.name)));
                continue;
            }
            // The same module named twice is changed once.
            bool twice = false;
            // A module is identified by its port's location together with its CAN ID, since the
            // same ID can occur behind different ports.
            for (const Job& j : plan.jobs)
                twice = twice || (j.report.port.systemLocation == report->port.systemLocation && j.canId == canId);
            if (!twice)
                plan.jobs << job_for(options, *report, canId);
        }
    }
    // Refused and unchanged jobs count here too. The jobs stay in the plan, so the caller has to
    // test the flag before it runs them.
    if (options.command == Command::CanId && plan.jobs.size() > 1)
        plan.tooMany = true;
    return plan;
}

}  // namespace ctl
