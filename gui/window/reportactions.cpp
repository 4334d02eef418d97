/*
 * Puts the report of the last scan on the clipboard or into a file through two window-wide
 * actions. A scan's start empties the stored list and disables both actions; its end stores the
 * new list and enables them. Copying and saving then read shown(), which prefers the port watch's
 * current list to the stored one, and format it as text or JSON. The object is a child of its
 * window, where report_actions() finds it again by object name.
 */
#include "reportactions.h"

#include "json_report.h"
#include "messagebox.h"
#include "portwatch.h"
#include "text_report.h"
#include "version.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMessageBox>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace {

const char TEXT_FILTER[] = "Text (*.txt)";
const char JSON_FILTER[] = "JSON (*.json)";

// The file dialog's filters and the suffix each gives a bare name.
struct SaveFormat {
    const char* filter;
    const char* suffix;
};

const SaveFormat SAVE_FORMATS[] = {
    {TEXT_FILTER, "txt"},
    {JSON_FILTER, "json"},
};

const char DEFAULT_FILE_NAME[] = "sondex-report.txt";

const char OBJECT_NAME[] = "sondexReportActions";

// Whether a file chosen with `filter` ("Text (*.txt)", "JSON (*.json)")
// gets the JSON document: by the name's suffix when it is .json or .txt,
// else by the filter.
bool saves_json(const QString& path, const QString& filter)
{
    // The suffix wins over the filter, so the content matches the name: "a.TXT" saved under the
    // JSON filter is text, while "a.log" under it is JSON.
    if (path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
        return true;
    if (path.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
        return false;
    return filter == QLatin1String(JSON_FILTER);
}

}  // namespace

ReportActions::ReportActions(QWidget* window)
    : QObject(window), window(window), copy(new QAction(QStringLiteral("Copy report"), window)),
      save(new QAction(QStringLiteral("Save report..."), window))
{
    setObjectName(QLatin1String(OBJECT_NAME));
    copy->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    save->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    // A shortcut works only once its action belongs to a widget, so both are added to the window
    // itself and don't depend on the context menu being open.
    for (QAction* action : {copy, save}) {
        action->setShortcutContext(Qt::WindowShortcut);
        window->addAction(action);
    }
    connect(copy, &QAction::triggered, this, [this] { copy_report(); });
    connect(save, &QAction::triggered, this, [this] { save_report(); });
    set_available(false);
}

void ReportActions::set_available(bool available)
{
    copy->setEnabled(available);
    save->setEnabled(available);
}

void ReportActions::scan_started()
{
    reports.clear();
    set_available(false);
}

void ReportActions::scan_ended(const QList<PortReport>& ended)
{
    reports = ended;
    set_available(true);
}

// Only a missing list falls back to the stored reports; an empty list from the watch is returned
// as it is.
QList<PortReport> ReportActions::shown() const
{
    // After the scan the watch has the window's ports, as they are now.
    if (const std::optional<QList<PortReport>> watched = watch_reports(window))
        return *watched;
    return reports;
}

void ReportActions::copy_report() const
{
    // A disabled action doesn't trigger, so this check matters for direct calls, which would
    // otherwise copy an empty report during a scan.
    if (!copy->isEnabled())
        return;
    QGuiApplication::clipboard()->setText(scan_text(shown()));
}

bool ReportActions::write_report(const QString& path, bool json, QString& error) const
{
    // A save replaces the file by renaming a new one over it: over a
    // device, a pipe or a socket (root may) that would put a plain file in
    // its place.
    const QFileInfo target(path);
    if (target.exists() && !target.isFile()) {
        error = QStringLiteral("it is not a regular file (a device, a pipe or a folder); choose a file name");
        return false;
    }
    const QList<PortReport> ports = shown();
    const QByteArray bytes = json ? scan_json(ports, QStringLiteral(SONDEX_VERSION)) : scan_text(ports).toUtf8();
    // Until commit() succeeds, a file already at `path` keeps its old content. The checks run in
    // order and stop at the first failure, a short write included, so commit() is reached only
    // with every byte written.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

void ReportActions::save_report() const
{
    if (!save->isEnabled())
        return;
    QFileDialog dialog(window, QStringLiteral("Save report"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    QStringList filters;
    for (const SaveFormat& f : SAVE_FORMATS)
        filters << QString::fromLatin1(f.filter);
    dialog.setNameFilters(filters);
    // Matches the filter selected at first; filterSelected comes only when the user picks another.
    dialog.setDefaultSuffix(QString::fromLatin1(SAVE_FORMATS[0].suffix));
    dialog.selectFile(QString::fromLatin1(DEFAULT_FILE_NAME));
    // Keeps the suffix in step with the filter: after picking JSON, the bare name "scan" becomes
    // "scan.json".
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        for (const SaveFormat& f : SAVE_FORMATS)
            if (filter == QLatin1String(f.filter))
                dialog.setDefaultSuffix(QString::fromLatin1(f.suffix));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    QString error;
    if (write_report(path, saves_json(path, dialog.selectedNameFilter()), error))
        return;
    QMessageBox box;
    set_result(box, QStringLiteral("Can't save the report to ") + QDir::toNativeSeparators(path) + QStringLiteral(": ")
                        + error);
    place_at(box, window->geometry().topLeft());
    box.exec();
}

ReportActions* report_actions(QWidget* window)
{
    // The cast is unchecked, so no other direct child of the window may bear this object name.
    return static_cast<ReportActions*>(
        window->findChild<QObject*>(QLatin1String(OBJECT_NAME), Qt::FindDirectChildrenOnly));
}

void fill_rows_menu(QMenu& menu, const ReportActions& report)
{
    menu.addAction(report.copy_action());
    menu.addAction(report.save_action());
}
