// The main window: its widget tree, the scan button's wiring and the slots
// that are not part of the scan.
#include "mainwindow.h"

#include "batchupdate.h"
#include "reportactions.h"
#include "rowcolours.h"
#include "rowmenu.h"
#include "scan.h"
#include "scanhint.h"
#include "scanshortcut.h"
#include "version.h"
#include "windowfit.h"
#include "windowicon.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

// The logo is compiled into the sondex_core static library; a static
// library's own initialiser may be dropped by the linker, so register it here.
static void register_resources()
{
    Q_INIT_RESOURCE(resources);
}

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent, Qt::WindowFlags())
{
    register_resources();

    setWindowTitle(tr("Sondex v" SONDEX_TITLE_VERSION));
    setWindowIcon(window_icon());
    setGeometry(30, 60, 200, 400);
    // A scan grows the window with its rows until the user resizes it.
    watch_window_size(this);

    central = new QWidget(this);
    rowsWidget = new QWidget(central);

    // Columns 0 and 1 carry the rows; the stretch in the empty column 3 and
    // in the far row 100 keeps them packed at the top left.
    grid = new QGridLayout(rowsWidget);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(100, 1);

    scanButton = new QPushButton(tr("Scan ports"), central);

    logoLabel = new QLabel(central);
    logoLabel->setPixmap(QPixmap(":/images/orvant_logo_small.png"));
    logoLabel->setToolTip(tr("Sondex - Copyright (C) the Sondex developers. All rights reserved."));

    // The press shows the waiting text; the scan runs on the completed click,
    // so the text is painted before the scan starts.
    connect(scanButton, SIGNAL(clicked()), this, SLOT(scan_ports()));
    connect(scanButton, SIGNAL(pressed()), this, SLOT(on_scanButton_pressed()));

    // A press that ends outside the button gives no click and so no scan:
    // once that release has been handled, show "Scan ports" again. A real
    // click emits released() just before clicked(); the scan then has the
    // button disabled, so this leaves its waiting text alone. Dragging back
    // onto the button presses it again, hence the isDown() test.
    connect(scanButton, &QPushButton::released, this, [this] {
        QTimer::singleShot(0, this, [this] {
            if (scanButton->isEnabled() && !scanButton->isDown())
                scanButton->setText("Scan ports");
        });
    });

    scrollArea = new QScrollArea(central);
    scrollArea->setBackgroundRole(QPalette::Dark);
    scrollArea->setWidget(rowsWidget);
    scrollArea->setWidgetResizable(true);
    keep_rows_readable(scrollArea, rowsWidget);
    // Until the first rows come, the empty area says what to do.
    show_scan_hint(rowsWidget);

    mainLayout = new QVBoxLayout(central);
    mainLayout->addWidget(scrollArea);
    mainLayout->addWidget(scanButton);
    mainLayout->addWidget(logoLabel);

    setCentralWidget(central);
    add_scan_shortcuts(this, scanButton);
    busy.attach(scanButton, rowsWidget);
    batch = new BatchUpdate(this, busy);

    // One context menu, the scroll area's: a row's own entries, then the
    // report's; the report's alone where no row is, and while a scan has the
    // rows disabled.
    report = new ReportActions(this);
    offer_row_menus(scrollArea, [this](QMenu& menu) { fill_rows_menu(menu, *report); });
}

// The base class deletes the child widgets. A scan still running ends
// first, so that no probe outlives the window, and so does a firmware
// update, so that its loader does not outlive Sondex.
MainWindow::~MainWindow()
{
    // Firmware updates of many modules are never cut off: they end first.
    batch->wait_for_loaders();
    end_scan(this);
    end_firmware_update();
    destroy();
    lines.clear();
}

void MainWindow::on_scanButton_pressed()
{
    scanButton->setText("scanning... Please wait.");
}

// Appends a numbered push button and a line edit as the next row of the grid.
void MainWindow::addLine()
{
    const int n = lines.size();
    const QString text = tr("Button ") + QString::number(n + 1);

    auto* button = new QPushButton(text, rowsWidget);
    auto* edit = new QLineEdit(rowsWidget);
    grid->addWidget(button, n, 0);
    grid->addWidget(edit, n, 1);

    lines.append(qMakePair(button, edit));
}
