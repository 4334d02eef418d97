/*
 * Turns error text back into its errno by comparing it with freshly generated system texts.
 */
#include "openerrno.h"

#include <cerrno>

int open_errno(const QString& errorString)
{
    // The whole text must match; any added prefix gives 0.
    for (const int number : {EACCES, ENOENT, ENODEV, ENXIO, EBUSY, EIO})
        if (errorString == qt_error_string(number))
            return number;
    return 0;
}
