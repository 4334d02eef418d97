#include "portrows.h"

#include "devicerows.h"
#include "portreport.h"

#include <QLabel>

int draw_port_rows(QGridLayout* grid, QWidget* window, QList<DrawnRow>& drawn, const PortReport& report)
{
    const QList<RowDescription> described = describe_report(report);
    for (int i = 0; i < drawn.size() && i < described.size(); ++i) {
        DrawnRow& row = drawn[i];
        const RowDescription& now = described.at(i);
        if (row.label && now.text != row.described.text)
            row.label->setText(now.text);
        if (row.label && now.tooltip != row.described.tooltip)
            set_plain_tooltip(row.label, now.tooltip.value_or(QString()));
        row.described = now;
    }
    const int drawnBefore = drawn.size();
    for (int i = drawn.size(); i < described.size(); ++i) {
        // add_described_row appends the row's button, if it has one, to rowButtons.
        const int buttons = rowButtons.size();
        QLabel* label = add_described_row(grid, window, described.at(i));
        MyQToolButton* button = rowButtons.size() > buttons ? rowButtons.last().data() : nullptr;
        drawn << DrawnRow{label, button, described.at(i)};
    }
    return drawn.size() - drawnBefore;
}
