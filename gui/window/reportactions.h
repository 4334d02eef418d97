// "Copy report" and "Save report...": the report of what the window shows
// (the last scan, with what its watch changed since) out of the window, as
// sondex-scan writes it (text, or its JSON document).
// Both are window-wide (Ctrl+C, Ctrl+S) and in the rows area's context
// menu; both are disabled before the first scan has ended and while a scan
// runs.
#pragma once

#include "portreport.h"

#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QWidget;

class ReportActions : public QObject
{
public:
    // Adds the two actions to `window`, which owns them.
    explicit ReportActions(QWidget* window);

    QAction* copy_action() const { return copy; }
    QAction* save_action() const { return save; }

    // A scan started: its report is not there until it ends.
    void scan_started();
    // The scan ended with these reports.
    void scan_ended(const QList<PortReport>& reports);

    // The text report onto the clipboard.
    void copy_report() const;
    // Asks for a file and writes the report there; a box tells when it
    // could not be written.
    void save_report() const;

private:
    // Writes the report to `path` whole or not at all (a temporary file
    // beside it, renamed over it at the end). JSON when `json`, else text.
    // On failure false, with the system's reason in `error`.
    bool write_report(const QString& path, bool json, QString& error) const;

    void set_available(bool available);
    // The ports as the window shows them now.
    QList<PortReport> shown() const;

    QWidget* window;
    QAction* copy;
    QAction* save;
    QList<PortReport> reports;
};

// The report actions of `window` (a MainWindow), or nullptr.
ReportActions* report_actions(QWidget* window);

// Fills `menu` with the rows area's entries of `report`.
void fill_rows_menu(QMenu& menu, const ReportActions& report);
