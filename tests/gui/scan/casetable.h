// A scan case of a _data table: the ports, the rows the scan must leave,
// and what each port must have received.
#pragma once

#include "mainwindow.h"
#include "scanrig.h"

#include <QGridLayout>
#include <QPushButton>
#include <QSerialPort>
#include <QtTest>

#include <functional>

namespace scantest {

struct ScanCase {
    std::vector<CasePort> ports;
    QStringList rows;         // describe_rows lines; %P<n> is port n's name, %E<n> its open error
    QList<QByteArray> bytes;  // per port, every byte received
    QList<QStringList> logs;  // per port (optional): "<parsed>@<line speed>" of each command
};

struct NamedCase {
    const char* name;
    std::function<ScanCase()> make;
};

// Expected lines of describe_rows for buttons. `rec` is a record as
// describe_rows prints it: "[port baud canId kind protocol pressComp]".
inline QString rec(const QString& port, int baud, int canId, int kind, int protocol, int pressComp = 0)
{
    return QStringLiteral("[%1 %2 %3 %4 %5 %6]").arg(port).arg(baud).arg(canId).arg(kind).arg(protocol).arg(pressComp);
}
inline QString upgrade_entry(const QString& r) { return QStringLiteral("Upgrade firmware -> getfilename() ") + r; }
inline QString change_id_entry(const QString& r) { return QStringLiteral("Change CAN ID -> changeID() ") + r; }
inline QString button(int row, const QStringList& entries)
{
    return QString::number(row) + QStringLiteral(" button: ") + entries.join(QStringLiteral("; "));
}
// "Upgrade firmware" and "Change CAN ID" with one record.
inline QString upgrade_and_change(int row, const QString& r) { return button(row, {upgrade_entry(r), change_id_entry(r)}); }
inline QString upgrade_only(int row, const QString& r) { return button(row, {upgrade_entry(r)}); }

inline QString open_error(const QString& location)
{
    QSerialPort p;
    p.setPortName(location);
    p.open(QIODevice::ReadWrite);
    return location + QStringLiteral(": ") + p.errorString();
}

inline QStringList log_lines(const ScanRig& rig, int port)
{
    QStringList out;
    for (const sim::LogEntry& e : rig.log(port))
        out << QString::fromStdString(e.parsed) + QLatin1Char('@') + QString::number(e.speed);
    return out;
}

inline void add_rows(const std::vector<NamedCase>& cases)
{
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < cases.size(); ++i)
        QTest::newRow(cases[i].name) << static_cast<int>(i);
}

// Scans the case's ports in a fresh window and checks rows, records and bytes.
inline void check_case(const ScanCase& c)
{
    ScanRig rig(c.ports);
    MainWindow window;
    window.show();
    run_scan(window);

    QStringList expected = rig.fill(c.rows);
    for (int i = 0; i < rig.size(); ++i)
        expected.replaceInStrings(QStringLiteral("%E%1").arg(i), open_error(rig.systemLocation(i)));
    const QStringList rows = describe_rows(window);
    if (rows != expected)
        qWarning().noquote() << "rows:\n  " + rows.join(QStringLiteral("\n  "));
    QCOMPARE(rows, expected);

    auto* button = window.findChild<QPushButton*>();
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("Scan ports"));
    QVERIFY(button->isEnabled());
    QVERIFY(rows_grid(window)->parentWidget()->isEnabled());

    QCOMPARE(c.bytes.size(), rig.size());
    for (int i = 0; i < rig.size(); ++i)
        QCOMPARE(rig.received(i).toHex(' '), c.bytes.at(i).toHex(' '));
    for (int i = 0; i < c.logs.size(); ++i)
        if (!c.logs.at(i).isEmpty())
            QCOMPARE(log_lines(rig, i), c.logs.at(i));
}

}  // namespace scantest
