// A port's rows in the window, as the scan and the watch both draw them:
// each row's label, its action button and the description it was drawn
// from, so that a later report of the same port changes only what differs.
#pragma once

#include "rowmodel.h"

#include <QList>
#include <QPointer>

class MyQToolButton;
class QGridLayout;
class QLabel;
class QWidget;
struct PortReport;

struct DrawnRow {
    QPointer<QLabel> label;
    QPointer<MyQToolButton> button;
    RowDescription described;
};

// Brings the rows of `drawn` up to date with `report` (the port row's
// " (500k baud)", a tooltip that came) and adds those it does not hold yet
// below the grid's last row, appending them to `drawn`. Returns how many it
// added.
int draw_port_rows(QGridLayout* grid, QWidget* window, QList<DrawnRow>& drawn, const PortReport& report);
