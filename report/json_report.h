// The JSON form of a scan:
//   {"version": "1.6", "ports": [PORT, ...]}
// PORT:   name, location, description, manufacturer, baud, result, error, module
// module: name, kind, signature, status_text, framed, actions, can
// can:    id, name, kind, signature, info, press_comp, actions
// Signatures are their bytes as Latin-1 text. Absent values are null.
#pragma once

#include "portreport.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

QJsonObject port_json(const PortReport& report);

// The whole document, indented, ending in a newline.
QByteArray scan_json(const QList<PortReport>& reports, const QString& version);
