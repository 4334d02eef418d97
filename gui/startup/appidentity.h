// What desktops match the window to its launcher by: the desktop entry's id
// (packaging/org.example.sondex.desktop, whose StartupWMClass is the
// program's X11 class, "sondex").
#pragma once

constexpr char DESKTOP_FILE_ID[] = "org.example.sondex";

// Gives the application the desktop entry's id; call once the application
// object exists.
void identify_application();
