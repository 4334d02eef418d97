#include "json_report.h"

#include "rowmodel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace {

QJsonValue text_or_null(const TextAnswer& answer)
{
    return answer.state == TextAnswer::State::Text ? QJsonValue(answer.text) : QJsonValue(QJsonValue::Null);
}


// The bytes as Latin-1, one character each; the writer escapes the control
// characters among them (\u0001).
QString signature_text(const QByteArray& signature)
{
    return QString::fromLatin1(signature);
}

QJsonArray action_texts(const RowDescription* row)
{
    QJsonArray texts;
    if (row)
        for (const RowAction& action : row->actions)
            texts.append(action.text);
    return texts;
}

// The system's reason or the text of the row that tells what went wrong.
QJsonValue port_error(const PortReport& report)
{
    if (!report.error.isEmpty())
        return report.error;
    if (!report.messages.isEmpty())
        return report.messages.first().text;
    return QJsonValue::Null;
}

QJsonValue press_comp_value(const std::optional<int>& pressComp)
{
    if (!pressComp || (*pressComp & 0x80))
        return QJsonValue::Null;
    return *pressComp & 0xFF;
}

}  // namespace

QJsonObject port_json(const PortReport& report)
{
    // The rows give the menus exactly as the window builds them: the
    // module's name row comes right after the port row, the CAN rows last.
    const QList<RowDescription> rows = describe_report(report);

    QJsonObject port;
    port.insert(QStringLiteral("name"), report.port.name);
    port.insert(QStringLiteral("location"), report.port.systemLocation);
    port.insert(QStringLiteral("description"), report.port.description);
    port.insert(QStringLiteral("manufacturer"), report.port.manufacturer);
    port.insert(QStringLiteral("baud"), report.baud);
    port.insert(QStringLiteral("result"), QString::fromLatin1(outcome_name(report.outcome)));
    port.insert(QStringLiteral("error"), port_error(report));
    if (!report.module) {
        port.insert(QStringLiteral("module"), QJsonValue::Null);
        return port;
    }
    const ModuleReport& m = *report.module;
    QJsonObject module;
    module.insert(QStringLiteral("name"), m.name);
    module.insert(QStringLiteral("kind"), m.kind);
    module.insert(QStringLiteral("signature"), signature_text(m.signature));
    module.insert(QStringLiteral("status_text"), text_or_null(m.status));
    module.insert(QStringLiteral("framed"), m.framed);
    module.insert(QStringLiteral("actions"), action_texts(rows.size() > 1 ? &rows[1] : nullptr));

    QJsonArray can;
    const int firstCanRow = rows.size() - report.can.size();
    for (int i = 0; i < report.can.size(); ++i) {
        const CanReport& c = report.can[i];
        QJsonObject entry;
        entry.insert(QStringLiteral("id"), c.id);
        entry.insert(QStringLiteral("name"), c.name);
        entry.insert(QStringLiteral("kind"), c.kind);
        entry.insert(QStringLiteral("signature"), signature_text(c.signature));
        entry.insert(QStringLiteral("info"), text_or_null(c.info));
        entry.insert(QStringLiteral("press_comp"), press_comp_value(c.pressComp));
        const int row = firstCanRow + i;
        entry.insert(QStringLiteral("actions"), action_texts(row >= 0 && row < rows.size() ? &rows[row] : nullptr));
        can.append(entry);
    }
    module.insert(QStringLiteral("can"), can);
    port.insert(QStringLiteral("module"), module);
    return port;
}

QByteArray scan_json(const QList<PortReport>& reports, const QString& version)
{
    QJsonArray ports;
    for (const PortReport& report : reports)
        ports.append(port_json(report));
    QJsonObject document;
    document.insert(QStringLiteral("version"), version);
    document.insert(QStringLiteral("ports"), ports);
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}
