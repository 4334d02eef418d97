// Test rig of the configuration changes: one simulated port reached through
// a symlink under a name of its own, a main window scanned over it, the row
// actions of that scan, and a timer that answers every modal message box and
// records what it showed.
#pragma once

#include "changerig.h"
#include "mainwindow.h"
#include "scanrig.h"

#include <QAction>
#include <QByteArray>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

struct device_stat;

namespace configtest {

// Name under which the rig's port appears in the rows and the records.
extern const char PORT_NAME[];

// Answers modal message boxes while it lives: Yes/No questions with
// `confirm`, any other box with Ok. Each box it answered is one line:
//   "<text> [<buttons>] default <button> <at window|elsewhere>"
// "at window": the box's top-left equals the window's. A title, an icon or
// a parent are appended (" title <t>", " icon", " parent"); a modal widget
// that is no message box comes out as a line that begins with "FAULT".
class BoxRecorder {
public:
    explicit BoxRecorder(const QWidget& window, QMessageBox::StandardButton confirm = QMessageBox::Yes);
    QStringList seen() const { return lines; }

private:
    void poll();

    const QWidget& window;
    QMessageBox::StandardButton confirm;
    QTimer timer;
    QStringList lines;
};

// BoxRecorder lines of a result box: at the window's top-left, or (the
// failure to open a port) where the toolkit put it.
QString result_box(const QString& text);
QString open_failure_box(const QString& portName);

class ConfigRig {
public:
    explicit ConfigRig(sim::Port port);
    ~ConfigRig();

    MainWindow& window() { return *window_; }
    sim::Bench& bench() { return scan_->bench(); }
    QString location() const;  // the symlink the port is opened by

    // Runs a scan, then clears what the bench received during it.
    void scan();
    // The row action of the last scan with this text; null when none.
    QAction* entry(const QString& text) const;
    // Triggers `action` as a menu choice does, answering the boxes; returns
    // the boxes shown.
    QStringList choose(QAction* action, QMessageBox::StandardButton confirm = QMessageBox::Yes);

    QByteArray received() const { return scan_->received(0); }
    // What the bench logged for the port since the scan, with its times.
    std::vector<sim::LogEntry> entries() const;
    // The window's scan button.
    QPushButton* scan_button() const;
    // "<parsed>@<line speed>" of each command received.
    QStringList log() const;
    QByteArray table(int canId, int table) const;
    // True when the port can be opened again at once (it was closed and
    // released).
    bool reopens() const;
    // The adapter is unplugged: the port source no longer lists it and its
    // name leads nowhere.
    void unplug();

private:
    QTemporaryDir dir;
    std::unique_ptr<scantest::ScanRig> scan_;
    std::unique_ptr<MainWindow> window_;
};

// The simulated adapter and host, the faults of their commands and the
// framing of requests, shared with the changes' own tests.
using namespace changetest;

// Menu entries.
extern const char ENTRY_TO_500000[];
extern const char ENTRY_TO_115200[];
extern const char ENTRY_ENABLE[];
extern const char ENTRY_DISABLE[];

// The two changes that run off the GUI thread, as rows of a test's data: a
// column "baud", true for an adapter's change to 500000 baud, false for
// switching a host's pressure compensation on.
void add_change_cases();
// The port of such a case, the module's write answered after `writeDelayMs`.
sim::Port change_port(bool baud, int writeDelayMs = 0);
// Its menu entry.
QString change_entry(bool baud);
// The box that asks first (the baud change only), as BoxRecorder lines.
QStringList change_question(bool baud);
// The result box of the change that went through.
QString change_result(bool baud);

// The record in an action's data, "[port baud canId kind protocol pressComp]".
QString record_of(const QAction* action);
// Replaces the record in an action's data.
void set_record(QAction* action, const std::function<void(device_stat&)>& change);

}  // namespace configtest
