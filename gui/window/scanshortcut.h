// The keys that start a scan: F5 and Ctrl+R press the "Scan ports" button
// as a click does (its waiting text shows first), and the button's tooltip
// names them.
#pragma once

class QPushButton;
class QWidget;

void add_scan_shortcuts(QWidget* window, QPushButton* scanButton);
