// The port scan behind the "Scan ports" button.
#include "mainwindow.h"

#include <QPushButton>

// Walks no ports yet; it keeps the button's contract of a scan: disabled
// while the scan runs, "Scan ports" and enabled again at its end.
void MainWindow::scan_ports()
{
    scanButton->setEnabled(false);

    scanButton->setText("Scan ports");
    scanButton->setEnabled(true);
}
