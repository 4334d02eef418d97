// The system's error number behind QSerialPort's text for a refused open:
// Qt gives the text of errno (qt_error_string) but keeps the number.
#pragma once

#include <QString>

// The error number whose text is `errorString`, among those an open of a
// serial port meets (EACCES, ENOENT, ENODEV, ENXIO, EBUSY, EIO); 0 for any
// other text (Qt's own, such as its lock file's).
int open_errno(const QString& errorString);
