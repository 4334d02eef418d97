// The reason shown when a port does not open, with a hint where the
// system's own words mislead: a port that another program holds reads
// "Permission error while locking the device", which sends users to check
// their groups; a "Permission denied" says nothing of the group that the
// user must be in.
#pragma once

#include <QSerialPort>
#include <QString>

// The reason for a failed open of the port at `systemLocation`, given the
// port's error and its text.
//  - The lock file is held by a live process: "Port in use by another
//    program (pid N)" (without the pid when the file cannot be read).
//  - The lock file names a process that has ended (or none), and this user
//    cannot remove it: "Stale lock file PATH (pid N, which has ended)",
//    and how to remove it.
//  - The lock file could not be made because no descriptor is free: the
//    system's reason ("Too many open files").
//  - "Permission denied" (in the user's language) on Linux: the text, then
//    the group to be a member of when that group may read and write the
//    device and is not root; otherwise the device's owner, group and mode,
//    and the users and groups that its access list (ACL) lets in.
//  - Anything else: the text as it is.
// On Windows, windows_open_failure_reason() instead.
QString open_failure_reason(QSerialPort::SerialPortError error, const QString& text, const QString& systemLocation);

// The same on Windows, where a COM port is opened exclusively: a
// permission error (ERROR_ACCESS_DENIED, "Access is denied.") almost always
// means that another program has the port open, so it reads "Port in use by
// another program (Access is denied.)", the system's text kept in brackets.
// Anything else: the text as it is.
QString windows_open_failure_reason(QSerialPort::SerialPortError error, const QString& text);

// Where QSerialPort keeps the lock file of the port at `systemLocation`
// ("/run/lock/LCK..ttyUSB0"; "/" in the name becomes "_"), or empty when
// there is none.
QString port_lock_file(const QString& systemLocation);

// The pid that a lock file names: Qt's form ("1234\nsondex\nhost\n") or the
// UUCP forms (ten ASCII columns, or a binary int); 0 when there is none.
qint64 lock_file_pid(const QByteArray& contents);
