#include "rowcolours.h"

#include <QEvent>
#include <QObject>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

double linear(double channel)
{
    return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// Each enabled group keeps the readable text; the disabled group the faded.
struct GroupText {
    QPalette::ColorGroup group;
    bool faded;
};

const GroupText GROUPS[] = {
    {QPalette::Active, false},
    {QPalette::Inactive, false},
    {QPalette::Disabled, true},
};

// The text roles that a row's label or message may be drawn with.
const QPalette::ColorRole TEXT_ROLES[] = {QPalette::WindowText, QPalette::Text};

void apply(QWidget* area, QWidget* rows)
{
    const QPalette source = area->palette();
    QPalette palette = rows->palette();
    for (const GroupText& g : GROUPS) {
        const QColor background = source.color(g.group, area->backgroundRole());
        QColor text = readable_text(background);
        if (g.faded)
            text = faded_text(text, background, DISABLED_ROW_TEXT_CONTRAST + 0.2);
        for (QPalette::ColorRole role : TEXT_ROLES)
            palette.setColor(g.group, role, text);
    }
    rows->setPalette(palette);
}

// Follows the area's palette and style, which a desktop may change at run
// time, and the rows widget's own palette, which a style may reset.
class RowColours : public QObject
{
public:
    RowColours(QWidget* area, QWidget* rows) : QObject(area), area(area), rows(rows)
    {
        area->installEventFilter(this);
        apply(area, rows);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == area && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange))
            apply(area, rows);
        return false;
    }

private:
    QWidget* area;
    QWidget* rows;
};

}  // namespace

double relative_luminance(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double contrast_ratio(const QColor& a, const QColor& b)
{
    const double la = relative_luminance(a);
    const double lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readable_text(const QColor& background)
{
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    return contrast_ratio(black, background) >= contrast_ratio(white, background) ? black : white;
}

QColor faded_text(const QColor& text, const QColor& background, double ratio)
{
    if (contrast_ratio(text, background) <= ratio)
        return text;
    // Contrast falls steadily from `text` towards `background`: find the
    // furthest step that still keeps the ratio.
    const QColor t = text.toRgb();
    const QColor b = background.toRgb();
    QColor best = t;
    constexpr int STEPS = 64;
    for (int i = 1; i < STEPS; ++i) {
        const double f = double(i) / STEPS;
        const QColor mixed = QColor::fromRgbF(t.redF() + (b.redF() - t.redF()) * f,
                                              t.greenF() + (b.greenF() - t.greenF()) * f,
                                              t.blueF() + (b.blueF() - t.blueF()) * f);
        // Compared as drawn: 8 bits a channel.
        const QColor drawn(mixed.red(), mixed.green(), mixed.blue());
        if (contrast_ratio(drawn, background) < ratio)
            break;
        best = drawn;
    }
    return best;
}

void keep_rows_readable(QWidget* area, QWidget* rows)
{
    new RowColours(area, rows);
}
