// Judging the replies the GUI reads: functions of the bytes alone, with no
// port, so that they can be tested and fuzzed on their own.
#pragma once

#include <QByteArray>
#include <QString>

// The text of a text reply: up to its first zero byte, as UTF-8.
QString device_text(const QByteArray& reply);

// Status byte of a framed reply; a reply too short to carry one counts as 0.
quint8 framed_status(const QByteArray& reply);

// The reply to the pressure-compensation read (table 4, offset 19): the byte
// 0..255, a module error code 128..255 (framed, status bit 7 set), or
// PRESS_COMP_BAD_FRAMED / PRESS_COMP_BAD_PLAIN (presscomp.h) for a reply
// of the wrong size. Neither the length field nor the CRC is looked at.
int press_comp_reply_value(const QByteArray& reply, bool framed);
