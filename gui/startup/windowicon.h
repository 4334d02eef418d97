// The program's icon for its window (title bar, task bar, _NET_WM_ICON on
// X11), from the compiled-in resources.
#pragma once

#include <QIcon>

// The sizes the icon comes in, each a picture of its own.
extern const int WINDOW_ICON_SIZES[3];

QIcon window_icon();
