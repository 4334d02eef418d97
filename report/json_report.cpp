#include "json_report.h"

#include "bidi_controls.h"
#include "modulekinds.h"
#include "rowmodel.h"

#include <QJsonArray>
#include <QJsonValue>

namespace {

// The state names of a text answer.
struct StateName {
    TextAnswer::State state;
    const char* name;
};

const StateName STATE_NAMES[] = {
    {TextAnswer::State::Text, "text"},
    {TextAnswer::State::NoResponse, "no-response"},
    {TextAnswer::State::Missing, "missing"},
};

QJsonObject answer_json(const TextAnswer& answer)
{
    QJsonObject o;
    for (const StateName& s : STATE_NAMES)
        if (s.state == answer.state)
            o.insert(QStringLiteral("state"), QString::fromLatin1(s.name));
    o.insert(QStringLiteral("text"),
             answer.state == TextAnswer::State::Text ? QJsonValue(answer.text) : QJsonValue(QJsonValue::Null));
    return o;
}

QJsonValue text_or_null(const QString& text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QJsonValue version_or_null(const std::optional<QString>& version)
{
    return version ? QJsonValue(*version) : QJsonValue(QJsonValue::Null);
}

QJsonValue kind_name(quint8 kind)
{
    const char* name = module_kind_name(kind);
    return name ? QJsonValue(QString::fromLatin1(name)) : QJsonValue(QJsonValue::Null);
}

// A signature as the window shows a module's texts (UTF-8), and its exact
// bytes in hex.
void insert_signature(QJsonObject& o, const QByteArray& signature)
{
    o.insert(QStringLiteral("signature"), QString::fromUtf8(signature));
    o.insert(QStringLiteral("signature_hex"), QString::fromLatin1(signature.toHex()));
}

QJsonArray actions_json(const RowDescription* row)
{
    QJsonArray actions;
    if (row)
        for (const RowAction& action : row->actions)
            actions.append(QJsonObject{{QStringLiteral("id"), action.id}, {QStringLiteral("label"), action.text}});
    return actions;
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

// Characters that JSON lets through raw but that a terminal acts on (DEL,
// the C1 controls) or that reorder what is shown (the bidirectional
// embeddings, overrides and isolates).
bool needs_escape(uint c)
{
    return (c >= 0x7F && c <= 0x9F) || is_bidi_control(c);
}

// Outside its strings JSON text is ASCII, so every non-ASCII character is
// inside a string, where \uXXXX stands for it.
QByteArray escape_controls(const QByteArray& json)
{
    const QString text = QString::fromUtf8(json);
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (needs_escape(c.unicode()))
            out += QStringLiteral("\\u") + QString::number(c.unicode(), 16).rightJustified(4, QLatin1Char('0'));
        else
            out += c;
    }
    return out.toUtf8();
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
    port.insert(QStringLiteral("description"), text_or_null(report.port.description));
    port.insert(QStringLiteral("manufacturer"), text_or_null(report.port.manufacturer));
    // The speed at which the module answered; none answered, none to give.
    port.insert(QStringLiteral("baud"), report.module ? QJsonValue(report.baud) : QJsonValue(QJsonValue::Null));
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
    module.insert(QStringLiteral("kind_name"), kind_name(m.kind));
    module.insert(QStringLiteral("model"), text_or_null(m.model));
    module.insert(QStringLiteral("firmware_version"), version_or_null(m.firmwareVersion));
    insert_signature(module, m.signature);
    module.insert(QStringLiteral("status"), answer_json(m.status));
    module.insert(QStringLiteral("framed"), m.framed);
    module.insert(QStringLiteral("actions"), actions_json(rows.size() > 1 ? &rows[1] : nullptr));

    QJsonArray can;
    const int firstCanRow = rows.size() - report.can.size();
    for (int i = 0; i < report.can.size(); ++i) {
        const CanReport& c = report.can[i];
        QJsonObject entry;
        entry.insert(QStringLiteral("id"), c.id);
        entry.insert(QStringLiteral("name"), c.name);
        entry.insert(QStringLiteral("kind"), c.kind);
        entry.insert(QStringLiteral("kind_name"), kind_name(c.kind));
        entry.insert(QStringLiteral("model"), text_or_null(c.model));
        entry.insert(QStringLiteral("firmware_version"), version_or_null(c.firmwareVersion));
        insert_signature(entry, c.signature);
        entry.insert(QStringLiteral("info"), answer_json(c.info));
        entry.insert(QStringLiteral("press_comp"), press_comp_value(c.pressComp));
        const int row = firstCanRow + i;
        entry.insert(QStringLiteral("actions"), actions_json(row >= 0 && row < rows.size() ? &rows[row] : nullptr));
        can.append(entry);
    }
    module.insert(QStringLiteral("can"), can);
    port.insert(QStringLiteral("module"), module);
    return port;
}

QByteArray json_text(const QJsonObject& object, QJsonDocument::JsonFormat format)
{
    return escape_controls(QJsonDocument(object).toJson(format));
}

QByteArray json_line(const QJsonObject& object)
{
    return json_text(object, QJsonDocument::Compact) + '\n';
}

QByteArray scan_json(const QList<PortReport>& reports, const QString& version)
{
    QJsonArray ports;
    for (const PortReport& report : reports)
        ports.append(port_json(report));
    QJsonObject document;
    document.insert(QStringLiteral("format"), REPORT_FORMAT);
    document.insert(QStringLiteral("version"), version);
    document.insert(QStringLiteral("ports"), ports);
    return json_text(document, QJsonDocument::Indented);
}
