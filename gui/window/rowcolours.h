// Text colours of the rows area that stay readable on its Dark background,
// whatever the style's palette: at least 4.5:1 for enabled rows and 3:1 for
// rows disabled during a scan or a tool run (WCAG's contrast ratio).
#pragma once

#include <QColor>

class QWidget;

constexpr double ROW_TEXT_CONTRAST = 4.5;
constexpr double DISABLED_ROW_TEXT_CONTRAST = 3.0;

// WCAG 2 relative luminance of a colour (0 black .. 1 white).
double relative_luminance(const QColor& colour);
// WCAG 2 contrast ratio of two colours (1 .. 21), the same either way round.
double contrast_ratio(const QColor& a, const QColor& b);

// Black or white, whichever contrasts more with `background`.
QColor readable_text(const QColor& background);
// A colour between `text` and `background`, as close to the background as
// keeps `ratio` against it (so that disabled rows look faded), or `text`
// itself when even that falls short.
QColor faded_text(const QColor& text, const QColor& background, double ratio);

// Gives `rows` (the widget inside `area`, drawn on the area's Dark role)
// text colours for every colour group, and keeps them when the palette or
// the style of `area` changes.
void keep_rows_readable(QWidget* area, QWidget* rows);
