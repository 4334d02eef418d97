#include "toolrig.h"

#include "mainwindow.h"
#include "toolbusy.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QtTest>

#include <mutex>
#include <signal.h>
#include <unordered_set>

// Qt's hook table for debugging tools: slot 3 is called by every QObject
// constructor, slot 4 by every destructor (the same in Qt 5 and Qt 6).
QT_BEGIN_NAMESPACE
extern Q_CORE_EXPORT quintptr qtHookData[];
QT_END_NAMESPACE

namespace tooltest {

Answer click(QMessageBox::StandardButton button)
{
    Answer a;
    a.kind = Answer::Button;
    a.button = button;
    return a;
}

Answer enter(int value)
{
    Answer a;
    a.kind = Answer::Value;
    a.value = value;
    return a;
}

Answer choose(const QString& file)
{
    Answer a;
    a.kind = Answer::File;
    a.file = file;
    return a;
}

Answer cancel()
{
    return Answer();
}

Answer stop()
{
    Answer a;
    a.kind = Answer::Stop;
    return a;
}

DialogScript::DialogScript(MainWindow& window, QList<Answer> answers) : window(window), answers(std::move(answers))
{
    connect(&timer, &QTimer::timeout, this, [this] { poll(); });
    timer.start(20);
}

namespace {

QString button_name(QMessageBox::StandardButton b)
{
    switch (b) {
    case QMessageBox::Yes: return QStringLiteral("Yes");
    case QMessageBox::No: return QStringLiteral("No");
    case QMessageBox::Ok: return QStringLiteral("Ok");
    case QMessageBox::Cancel: return QStringLiteral("Cancel");
    default: return QStringLiteral("0x%1").arg(int(b), 0, 16);
    }
}

QString progress_state()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<QProgressDialog*>(w))
            return p->isVisible() ? QStringLiteral(" | progress %1").arg(p->value())
                                  : QStringLiteral(" | progress hidden");
    return QString();
}

}  // namespace

QString DialogScript::describe(QWidget* dialog) const
{
    if (dialog->objectName() == QLatin1String(ToolBusyDialog::OBJECT_NAME)) {
        QStringList parts;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            parts << label->text();
        QStringList buttons;
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            buttons << b->text();
        const QPoint d = dialog->geometry().topLeft() - window.geometry().topLeft();
        return QStringLiteral("busy %1%2%3%4 %5 [%6]")
            .arg(d.x() >= 0 ? "+" : "")
            .arg(d.x())
            .arg(d.y() >= 0 ? "+" : "")
            .arg(d.y())
            .arg(parts.join(QLatin1Char(' ')), buttons.join(QLatin1Char(' ')));
    }
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        const QPoint d = box->geometry().topLeft() - window.geometry().topLeft();
        QStringList buttons;
        for (QAbstractButton* b : box->buttons()) {
            QString name = button_name(box->standardButton(b));
            if (b == box->defaultButton())
                name += QLatin1Char('*');
            buttons << name;
        }
        return QStringLiteral("box %1%2%3%4 [%5] %6")
                   .arg(d.x() >= 0 ? "+" : "")
                   .arg(d.x())
                   .arg(d.y() >= 0 ? "+" : "")
                   .arg(d.y())
                   .arg(buttons.join(QLatin1Char(' ')), box->text()) +
               progress_state();
    }
    if (auto* input = qobject_cast<QInputDialog*>(dialog))
        return QStringLiteral("input %1 | %2 | %3 in %4..%5")
            .arg(input->windowTitle(), input->labelText())
            .arg(input->intValue())
            .arg(input->intMinimum())
            .arg(input->intMaximum());
    if (auto* files = qobject_cast<QFileDialog*>(dialog))
        return QStringLiteral("file %1 | %2 | %3")
            .arg(files->windowTitle(), files->directory().absolutePath(), files->nameFilters().join(";;"));
    return QStringLiteral("unexpected ") + QString::fromLatin1(dialog->metaObject()->className());
}

void DialogScript::poll()
{
    QWidget* w = QApplication::activeModalWidget();
    auto* dialog = qobject_cast<QDialog*>(w);
    if (!dialog || !dialog->isVisible())
        return;
    // The busy dialog of a tool run goes by itself when the tool ends.
    const bool busyDialog = dialog->objectName() == QLatin1String(ToolBusyDialog::OBJECT_NAME);
    if (busyDialog && (answers.isEmpty() || answers.first().kind != Answer::Stop))
        return;
    const QString line = describe(dialog);
    if (answers.isEmpty() || line.startsWith(QLatin1String("unexpected"))) {
        seen << (line.startsWith(QLatin1String("unexpected")) ? line : QStringLiteral("unexpected ") + line);
        dialog->reject();
        return;
    }
    seen << line;
    const Answer a = answers.takeFirst();
    switch (a.kind) {
    case Answer::Button:
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            if (QAbstractButton* b = box->button(a.button)) {
                b->click();
                return;
            }
        }
        break;
    case Answer::Value:
        if (auto* input = qobject_cast<QInputDialog*>(dialog)) {
            input->setIntValue(a.value);
            input->accept();
            return;
        }
        break;
    case Answer::File:
        if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
            if (auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                edit->setText(a.file);
                QTest::keyClick(edit, Qt::Key_Return);
                return;
            }
        }
        break;
    case Answer::Cancel:
        dialog->reject();
        return;
    case Answer::Stop:
        if (busyDialog) {
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->text() == QLatin1String("Stop")) {
                    // The stop asks a question of its own: click from
                    // outside this poll, so that the next poll can answer.
                    QTimer::singleShot(0, b, &QPushButton::click);
                    return;
                }
        }
        break;
    }
    seen << QStringLiteral("answer does not fit");
    dialog->reject();
}

QAction* action_for(MainWindow& window, const device_stat& record, const char* slot)
{
    auto* action = new QAction(QStringLiteral("tool action"), &window);
    action->setData(QVariant::fromValue(record));
    set_action_module(*action, QStringLiteral(TOOL_MODULE));
    QObject::connect(action, SIGNAL(triggered()), &window, slot);
    return action;
}

device_stat record(const QString& port, int baud, int canId, int protocol, int kind)
{
    device_stat r;
    r.port = port;
    r.baud = baud;
    r.canId = static_cast<quint8>(canId);
    r.kind = static_cast<quint8>(kind);
    r.protocol = static_cast<quint8>(protocol);
    return r;
}

void set_path(const QStringList& dirs)
{
    qputenv("PATH", dirs.join(QDir::listSeparator()).toLocal8Bit());
}

QStringList standin_path()
{
    return {QStringLiteral(STANDIN_DIR), QStringLiteral("/usr/bin"), QStringLiteral("/bin")};
}

Standin::Standin()
{
    qputenv("STANDIN_ARGS", QFile::encodeName(dir.filePath(QStringLiteral("run.txt"))));
    qputenv("STANDIN_PID", QFile::encodeName(dir.filePath(QStringLiteral("pid.txt"))));
    set(QString());
}

void Standin::set(const QString& script, const QString& exit)
{
    qputenv("STANDIN_SCRIPT", script.toLocal8Bit());
    qputenv("STANDIN_EXIT", exit.toLocal8Bit());
    QFile::remove(gate());
}

QStringList Standin::lastRun() const
{
    QFile f(dir.filePath(QStringLiteral("run.txt")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void Standin::forget()
{
    QFile::remove(dir.filePath(QStringLiteral("run.txt")));
    QFile::remove(dir.filePath(QStringLiteral("pid.txt")));
}

qint64 Standin::pid() const
{
    QFile f(dir.filePath(QStringLiteral("pid.txt")));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().trimmed().toLongLong();
}

bool Standin::alive() const
{
    const qint64 id = pid();
    return id > 0 && ::kill(static_cast<pid_t>(id), 0) == 0;
}

QString Standin::gate() const
{
    return dir.filePath(QStringLiteral("gate"));
}

void Standin::open_gate()
{
    QFile f(gate());
    f.open(QIODevice::WriteOnly);
}

namespace {

std::mutex objectsLock;
std::unordered_set<QObject*>& objects()
{
    static std::unordered_set<QObject*> set;
    return set;
}

void object_added(QObject* o)
{
    std::lock_guard<std::mutex> lock(objectsLock);
    objects().insert(o);
}

void object_removed(QObject* o)
{
    std::lock_guard<std::mutex> lock(objectsLock);
    objects().erase(o);
}

}  // namespace

void track_objects()
{
    qtHookData[3] = reinterpret_cast<quintptr>(&object_added);
    qtHookData[4] = reinterpret_cast<quintptr>(&object_removed);
}

int live_objects(const char* className)
{
    std::lock_guard<std::mutex> lock(objectsLock);
    int n = 0;
    for (QObject* o : objects())
        if (o->inherits(className))
            ++n;
    return n;
}

QProgressDialog* progress_dialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<QProgressDialog*>(w))
            return p;
    return nullptr;
}

int live_dialogs()
{
    int n = 0;
    for (QWidget* w : QApplication::allWidgets())
        if (qobject_cast<QDialog*>(w))
            ++n;
    return n;
}

void flush_deletions()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString leftovers()
{
    flush_deletions();
    const int processes = live_objects("QProcess");
    const int dialogs = live_dialogs();
    if (processes == 0 && dialogs == 0)
        return QString();
    return QStringLiteral("%1 QProcess, %2 dialogs").arg(processes).arg(dialogs);
}

}  // namespace tooltest
