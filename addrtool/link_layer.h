// vlnaddr's link layer: wire mode and echo accounting, framing of commands,
// reception of replies.
//
// On a single-wire line ('S') every byte sent comes back on the same wire and
// is read and thrown away before the reply. In framed mode a command goes out
// as one frame (see link/frame.h) and a reply is received byte by byte into
// the one frame buffer.
#pragma once

#include "link/frame.h"

#include <cstdint>

// Process-wide state of the one link.
extern char wire_mode;        // 'S' single wire (echo), 'D' dual wire; '?' until probed
extern std::int32_t echo_pending;  // bytes written in 'S' mode not yet read back
extern std::uint8_t use_framing;   // nonzero: framed mode
extern std::uint8_t frame_buffer[FRAME_MAX_SIZE];  // frame being sent or received
extern std::int32_t receive_count;  // bytes stored in frame_buffer by the last reception
// How the last reply_receive in framed mode judged its reply: a frame_check
// result, or REPLY_NOTHING when not one byte of it arrived.
extern int reply_result;
constexpr int REPLY_NOTHING = -1;

// Writes n bytes; in 'S' mode first adds n to echo_pending.
int link_write(const std::uint8_t* data, int n);

// Reads up to n bytes after the pending echo has been discarded. Returns 0
// when the echo did not come back whole, or the failing result (0 or -1) of
// the echo read.
int link_read(std::uint8_t* buffer, int n);

// Frames the n payload bytes already at offset 2 of frame_buffer and writes
// the frame. Returns the bytes written minus 6, or 0 if n is out of range.
int frame_send(int n);

// Receives a frame byte by byte into frame_buffer, at most `want` bytes.
// The first byte gets three read time-outs; once bytes flow, one silent read
// ends the frame, and so does a failed read. Returns the bytes stored.
int frame_receive(int want);

// Sends one command: bare in plain mode, as a frame in framed mode.
int command_send(const std::uint8_t* data, int n);

// Receives the reply to the last command, n data bytes expected. Hands back
// only bytes that arrived in this reply and zeroes the rest of `buffer`.
// Returns the data bytes that arrived (framed: the frame's bytes minus 7,
// between 0 and n), 0 if nothing came, or -1 on a read failure in plain
// mode. In framed mode it prints the frame-check line of the reply and
// stores its verdict in reply_result.
int reply_receive(std::uint8_t* buffer, int n);

// Discards everything pending: first reads back the echo still due (in 'S'
// mode), then waits for the output to leave and drops the received bytes.
void link_reset();
