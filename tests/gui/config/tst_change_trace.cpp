// The wire trace of the window: the configuration changes' requests and
// replies come after the scan's, each reply ending in the changes' 50 ms gap.
#include "configrig.h"

#include "wiretrace.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace configtest;

namespace {

struct Traced {
    QByteArray requests;
    QStringList endings;  // of the replies
};

// The lines of the port at `location` from line `from` on.
Traced traced(const QStringList& lines, const QString& location, int from)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^ *\d+\.\d{3} (\S+) \d+ ([<>]) \[\d+\] ((?:[0-9A-F]{2} )*)\|.*\|(?: (.*))?$)"));
    Traced t;
    for (int i = from; i < lines.size(); ++i) {
        const QRegularExpressionMatch m = form.match(lines.at(i));
        if (!m.hasMatch() || m.captured(1) != location)
            continue;
        if (m.captured(2) == QLatin1String(">"))
            t.requests += QByteArray::fromHex(m.captured(3).toLatin1());
        else
            t.endings << m.captured(4);
    }
    return t;
}

QStringList read_lines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

class TestChangeTrace : public QObject
{
    Q_OBJECT

private slots:
    void change_is_traced_data()
    {
        QTest::addColumn<bool>("baud");
        QTest::addColumn<int>("exchanges");
        QTest::newRow("baud-rate change") << true << 3;
        QTest::newRow("pressure compensation switch") << false << 2;
    }
    void change_is_traced()
    {
        QFETCH(bool, baud);
        QFETCH(int, exchanges);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sondex.trace"));
        QString error;
        QVERIFY(wire_trace_start(file, QStringLiteral("sondex"), error));

        ConfigRig rig(baud ? adapter_port(Adapter()) : host_port(Host()));
        rig.scan();
        const int scanLines = read_lines(file).size();
        QAction* action = rig.entry(QString::fromLatin1(baud ? ENTRY_TO_500000 : ENTRY_ENABLE));
        QVERIFY(action);
        rig.choose(action);
        QVERIFY(wire_trace_finish(error));

        const QStringList lines = read_lines(file);
        // The scan's own exchanges, with the scan's gap.
        const Traced scan = traced(lines, rig.location(), 0);
        QVERIFY(scan.requests.startsWith("QSF"));
        QVERIFY(scan.endings.contains(QStringLiteral("quiet 75 ms")));
        // Then the change's, all of them, as the module got them.
        const Traced change = traced(lines, rig.location(), scanLines);
        QCOMPARE(change.requests.toHex(' '), rig.received().toHex(' '));
        QStringList gaps;
        for (int i = 0; i < exchanges; ++i)
            gaps << QStringLiteral("quiet 50 ms");
        QCOMPARE(change.endings, gaps);
    }
};

QTEST_MAIN(TestChangeTrace)
#include "tst_change_trace.moc"
