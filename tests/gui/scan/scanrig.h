// Test rig of the scan: a simulated bench on ptys handed to the scan through
// its port source, a main window, and a plain-text picture of the rows that
// the scan left in the window.
#pragma once

#include "enginerig.h"
#include "portsource.h"

#include "sim/bench.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class MainWindow;
class QGridLayout;

namespace scantest {

// A port of a case: a simulated one, or (missing) one whose system location
// does not exist, so that it cannot be opened.
struct CasePort {
    sim::Port sim;
    bool missing = false;
};

CasePort simulated(sim::Port port);
CasePort missing_port();
// The ports of the simulator's shipped bench `name` ("demo.json").
std::vector<CasePort> bench_file(const QString& name);

// Starts a bench of the simulated ports and makes the scan see the case's
// ports, in order. The port source is restored when the rig goes.
class ScanRig {
public:
    explicit ScanRig(std::vector<CasePort> ports);
    ~ScanRig();

    int size() const { return static_cast<int>(ports_.size()); }
    QString name(int port) const;              // as the scan shows it
    QString systemLocation(int port) const;
    // The port source's entry of a port, and those of several in the order
    // given: for a test's own source that lists only some of them.
    PortEntry entry(int port) const;
    QList<PortEntry> entries(const QList<int>& ports) const;
    QByteArray received(int port) const;       // every byte the port got; empty for a missing one
    std::vector<sim::LogEntry> log(int port) const;
    sim::Bench& bench() { return *bench_; }
    // "%P0", "%P1", ... in `text` become the ports' names.
    QString fill(QString text) const;
    QStringList fill(const QStringList& lines) const;

private:
    std::vector<CasePort> ports_;
    std::vector<int> simIndex_;
    std::unique_ptr<sim::Bench> bench_;
    QStringList names_, locations_;
    QList<PortEntry> entries_;
};

// Runs MainWindow::scan_ports() as the button's click does, and waits (with
// the event loop running) until its last report is drawn.
void run_scan(MainWindow& window);
// Starts a scan without waiting for it.
void start_scan(MainWindow& window);
// Waits, with the event loop running, until no scan runs (at most 5 minutes).
bool wait_scan_end();
QGridLayout* rows_grid(MainWindow& window);

// One line per grid cell, in row order:
//   "<row> L[ bold] <text> | <tooltip>"   an OpenerLabel of rowLabels
//   "<row> M <text> | <tooltip>"          a QLabel of messageLabels
//   "<row> button: <entry>; <entry>"      a MyQToolButton of rowButtons,
//      each entry "<text> -> <slot> [port baud canId kind protocol pressComp]"
// Texts and tooltips are given as a user sees them (a newline as "\n", and a
// tooltip as the text it renders to). Structural faults (a widget in none
// of the lists or in the wrong order, rich-text labels, wrong parents, a
// button with a text other than "..." or an icon, or with actions beyond
// its two) come out as lines that begin with "FAULT".
QStringList describe_rows(MainWindow& window);

// The text a tooltip shows.
QString shown_text(const QString& tooltip);

// Requests as they travel on the wire.
QByteArray query(char letter);
QByteArray signature_read(int canId, bool framed);
QByteArray info_read(int canId, bool framed);
QByteArray press_comp_read(int canId, bool framed);
// The CAN listing of a host: for each ID 0..14 the signature read, and for
// the IDs in `rows` the pressure read (IDs in `press`) and the info read.
QByteArray bus_requests(bool framed, const QList<int>& rows, const QList<int>& press = {});

// A module with the usual tables: 15 (signature, 20 bytes), 14 (info, 60
// bytes), 4 (32 bytes, pressure-compensation byte at offset 19).
sim::Module module(int canId, const std::string& signature, const std::string& info = "",
                   std::uint8_t pressComp = 0);
// Refusing modules at the IDs given (the engine tests' rig).
using enginetest::add_refusing_modules;
using enginetest::other_ids;

sim::FaultRule rule(char command, sim::Fault fault, int canId = -1, int table = -1, int times = -1);

// A port with the given replies to 'Q', 'S' and 'F' (an absent one is not
// answered).
sim::Port port_with(const std::string& q, std::optional<std::string> s = std::nullopt,
                    std::optional<std::string> f = std::nullopt, const std::string& manufacturer = "Sim",
                    const std::string& description = "Simulated port");

// Live objects: every widget of the application (menus without a parent
// included) and every action.
int live_widgets();
int live_actions();

}  // namespace scantest
