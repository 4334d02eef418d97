/*
 * Gives device_stat its Qt meta-type id, kept in a static after the first call.
 */
#include "devicestat.h"

int device_stat_type()
{
    static const int type = qRegisterMetaType<device_stat>("device_stat");
    return type;
}
