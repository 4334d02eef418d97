// The JSON form of a scan, for scripts:
//   {"format": 1, "version": "1.7.0", "ports": [PORT, ...]}
// PORT:   name, location, description, manufacturer, baud, result, error,
//         present, module
// module: name, kind, kind_name, model, firmware_version, signature,
//         signature_hex, status, framed, actions, can
// can:    id, name, kind, kind_name, model, firmware_version, signature,
//         signature_hex, info, press_comp, actions
// status and info: {"state": "text" | "no-response" | "missing", "text": ...}
// An action: {"id": "upgrade-firmware", "label": "Upgrade firmware"}.
// Absent values are null. packaging/man/sondex-scan.1 describes every field.
#pragma once

#include "portreport.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

// The format of the document. It goes up when a field is removed or
// renamed or changes its type or meaning; new fields leave it as it is.
constexpr int REPORT_FORMAT = 1;

// One port, as it stands in "ports".
QJsonObject port_json(const PortReport& report);

// `object` as JSON text, with the controls a terminal would act on and the
// bidirectional controls escaped (\u009b, \u202e), which Qt writes as they
// are.
QByteArray json_text(const QJsonObject& object, QJsonDocument::JsonFormat format);

// `object` on one line, escaped as json_text() does, ending in a newline
// (a line of JSON Lines).
QByteArray json_line(const QJsonObject& object);

// The whole document, indented, ending in a newline.
QByteArray scan_json(const QList<PortReport>& reports, const QString& version);
