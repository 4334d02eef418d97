// Test rig of the tool actions: answers the modal dialogs from a timer and
// writes down what each one showed, steers the stand-in tools, sets PATH,
// and counts the live objects that a run must not leave behind.
#pragma once

#include "devicerows.h"

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

class MainWindow;
class QAction;
class QProgressDialog;

namespace tooltest {

// How to answer one modal dialog.
struct Answer {
    enum Kind { Button, Value, File, Cancel, Stop };
    Kind kind = Cancel;
    QMessageBox::StandardButton button = QMessageBox::NoButton;
    int value = 0;
    QString file;
};
Answer click(QMessageBox::StandardButton button);
Answer enter(int value);          // an input dialog: this value, then OK
Answer choose(const QString& file);  // the file dialog: this file, then Return
Answer cancel();                  // any dialog: reject it
Answer stop();                    // the busy dialog of a tool run: its Stop button

// Answers modal dialogs in the order given, polling every 20 ms. Each dialog
// answered adds one line to `seen`:
//   "box +DX+DY [Yes* No] <text>"          a QMessageBox (DX, DY from the
//                                           window's top-left; * = default)
//       followed by " | progress <value>" or " | progress hidden" when a
//       progress dialog exists at that moment
//   "input <title> | <label> | <value> in <min>..<max>"
//   "file <caption> | <directory> | <filter>"
//   "busy +DX+DY <text> [<buttons>]"       the busy dialog of a tool run, only
//                                           when the next answer is stop(); it
//                                           is left alone otherwise
//   "unexpected <class>"                   a dialog beyond the answers (rejected)
class DialogScript : public QObject
{
public:
    DialogScript(MainWindow& window, QList<Answer> answers);
    bool done() const { return answers.isEmpty(); }
    QStringList seen;

private:
    void poll();
    QString describe(QWidget* dialog) const;
    MainWindow& window;
    QList<Answer> answers;
    QTimer timer;
};

// The module name that action_for's actions carry.
#define TOOL_MODULE "Vln/CAN-THM+"

// A QAction carrying `record` and the module name TOOL_MODULE, owned by the
// window, whose triggered() reaches `slot` (a SLOT() string) of the window.
QAction* action_for(MainWindow& window, const device_stat& record, const char* slot);
device_stat record(const QString& port, int baud, int canId, int protocol, int kind = 1);

// PATH of this process, which QProcess searches.
void set_path(const QStringList& dirs);
// The stand-ins' folder, then the system's.
QStringList standin_path();

// The stand-in tools' steering (see standin.cpp) and what their last run wrote.
class Standin
{
public:
    Standin();
    void set(const QString& script, const QString& exit = QStringLiteral("0"));
    // The program as started, then each argument; empty when no run wrote.
    QStringList lastRun() const;
    void forget();
    // A file whose creation lets a "w" step go on.
    QString gate() const;
    void open_gate();
    // The process id of the last run, 0 when none wrote it; whether that
    // process still exists (a zombie not yet waited for counts).
    qint64 pid() const;
    bool alive() const;

private:
    QTemporaryDir dir;
};

// Tracks every QObject made after the first call; the count of those still
// alive that inherit `className`.
void track_objects();
int live_objects(const char* className);
// The firmware update's progress dialog, or null.
QProgressDialog* progress_dialog();
// Every live dialog (message boxes, progress, input and file dialogs).
int live_dialogs();
// Runs the deferred deletions that a finished run left.
void flush_deletions();
// After the deferred deletions, what a case left behind: "" when no
// QProcess and no dialog is alive, else their counts.
QString leftovers();

}  // namespace tooltest
