// The wire trace of the window: the configuration changes' requests and
// replies come after the scan's, each reply ending in the changes' 50 ms gap.
#include "configrig.h"
#include "traceparse.h"

#include "wiretrace.h"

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
    Traced t;
    for (const enginetest::TraceLine& l : enginetest::port_lines(lines.mid(from), location)) {
        if (l.dir == QLatin1String(">"))
            t.requests += l.bytes;
        else
            t.endings << l.ending;
    }
    return t;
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
        const int scanLines = enginetest::trace_lines(file).size();
        QAction* action = rig.entry(QString::fromLatin1(baud ? ENTRY_TO_500000 : ENTRY_ENABLE));
        QVERIFY(action);
        rig.choose(action);
        QVERIFY(wire_trace_finish(error));

        const QStringList lines = enginetest::trace_lines(file);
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
