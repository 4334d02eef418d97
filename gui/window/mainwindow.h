// The one top-level window of Sondex: the rows area, the scan button and
// the logo, plus the slot table that every row action plugs into.
#pragma once

#include "windowbusy.h"

#include <QList>
#include <QMainWindow>
#include <QPair>

class BatchUpdate;
class QCloseEvent;
class QGridLayout;
class QLabel;
class QLineEdit;
class QProcess;
class QProgressDialog;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;
class ReportActions;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

public slots:
    void getfilename();
    void changeID();
    void change_baud();
    void press_comp();
    void setI2C();
    void slot_read_output();
    void slot_finished_proc(int exit_code);

protected:
    // Closing the window during a firmware update asks first, and ends the
    // loader on Yes.
    void closeEvent(QCloseEvent* event) override;

private slots:
    void addLine();
    void scan_ports();
    void on_scanButton_pressed();

private:
    // Ends a running loader, waits for it, and frees its process and dialog.
    void end_firmware_update();

    QWidget* central = nullptr;
    QVBoxLayout* mainLayout = nullptr;
    QScrollArea* scrollArea = nullptr;
    QWidget* rowsWidget = nullptr;
    QGridLayout* grid = nullptr;
    QPushButton* scanButton = nullptr;
    QLabel* logoLabel = nullptr;
    QList<QPair<QPushButton*, QLineEdit*>> lines;
    QProgressDialog* progress = nullptr;
    QProcess* process = nullptr;
    int lastProgress = 0;
    // The firmware update, configuration change or tool run under way.
    WindowBusy busy;
    // Copy report, Save report...: the report of what the window shows.
    ReportActions* report = nullptr;
    // "Upgrade all N NAME modules...": firmware updates of many modules.
    BatchUpdate* batch = nullptr;
};
