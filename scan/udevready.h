// Whether udev has set up a serial port that just appeared. For a few
// milliseconds after the kernel adds a USB adapter, its node may still be
// root's alone and its properties (manufacturer, model) missing; udev
// writes the device's entry into its database once it is done. Read from
// the file system, without libudev.
#pragma once

#include <QString>

// How long the watch waits at most for udev to set up a port that came.
constexpr int PORT_SET_UP_WAIT_MS = 2000;

// True once the port at `systemLocation` is set up: where udev runs (its
// control socket exists) and the port is a device in sysfs, when udev's
// database holds its entry ("data/cMAJ:MIN"); at once for any other port
// (a pty, a system or container without udev) and where the device number
// cannot be told.
bool port_set_up(const QString& systemLocation);

// For tests: the directories taken for udev's run directory and for sysfs
// (default "/run/udev" and "/sys"); an empty one restores its default.
// Set and used on one thread.
void set_udev_roots(const QString& udevRoot, const QString& sysRoot);
