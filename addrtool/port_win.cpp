// Serial port backend on the Windows serial-port API (kernel32).
//
// Synchronous I/O on one handle; the driver's COMMTIMEOUTS bound every read
// and write. Messages name the port without its \\.\ prefix.
#include "addrtool/port.h"

#include <cstdio>
#include <string>
#include <windows.h>

// The structure sizes the calls are made with.
static_assert(sizeof(COMMCONFIG) == 52, "COMMCONFIG size");
static_assert(sizeof(DCB) == 28, "DCB size");

namespace {

// INVALID_HANDLE_VALUE means that no port is open; a failed setup and a successful close both put
// it back.
HANDLE port_handle = INVALID_HANDLE_VALUE;

// Read: 250 ms plus 1 ms per byte in all; write: 25 ms plus 1 ms per byte.
constexpr DWORD READ_INTERVAL_TIMEOUT = 0;
constexpr DWORD READ_TOTAL_MULTIPLIER = 1;
// A one-byte read waits at most 250 + 1 = 251 ms, so the three tries that frame_receive gives a
// first byte take about 753 ms.
constexpr DWORD READ_TOTAL_CONSTANT = 250;
constexpr DWORD WRITE_TOTAL_MULTIPLIER = 1;
constexpr DWORD WRITE_TOTAL_CONSTANT = 25;

// Keeps DTR from being raised when the port is opened, now and later.
void preset_default_config(const char* name)
{
    COMMCONFIG config;
    DWORD size = sizeof config;
    if (!GetDefaultCommConfigA(name, &config, &size)) {
        std::fprintf(stderr, "Warning: can not get default comm config (%s)\n", name);
        return;
    }
    config.dcb.fDtrControl = DTR_CONTROL_DISABLE;
    if (!SetDefaultCommConfigA(name, &config, size))
        std::fprintf(stderr, "Warning: can not preset default comm config (%s)\n", name);
}

// The system's words for an error code, without the line end that
// FormatMessage gives them.
std::string system_reason(DWORD code)
{
    char* text = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                       | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string reason = n && text ? std::string(text, n) : std::string();
    LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
        reason.pop_back();
    return reason.empty() ? "Windows error " + std::to_string(code) : reason;
}

// Needs an open port_handle. Returns -1 so that a failing step of port_configure can close the
// port and return in one statement.
int fail_configure()
{
    CloseHandle(port_handle);
    port_handle = INVALID_HANDLE_VALUE;
    return -1;
}

}  // namespace

PortStyle port_style()
{
    return PORT_STYLE_WINDOWS;
}

int port_configure(const PortSpec& port, unsigned baud, const char* speed)
{
    const char* name = port.name.c_str();

    preset_default_config(name);

    port_handle = CreateFileA(port.device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (port_handle == INVALID_HANDLE_VALUE) {
        // The line that scripts know, then why.
        const DWORD code = GetLastError();
        std::fprintf(stderr, "Can't open serial port %s\n%s\n", name, system_reason(code).c_str());
        return -1;
    }
    PurgeComm(port_handle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);

    DCB dcb;
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(port_handle, &dcb)) {
        std::fprintf(stderr, "Error getting serial port state %s\n", name);
        return fail_configure();
    }
    dcb.fOutX = 0;
    dcb.fInX = 0;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.BaudRate = baud;
    if (!SetCommState(port_handle, &dcb)) {
        std::fprintf(stderr, "Can't setup serial port (%s @ %s)\n", name, speed);
        return fail_configure();
    }

    COMMTIMEOUTS timeouts;
    GetCommTimeouts(port_handle, &timeouts);
    timeouts.ReadIntervalTimeout = READ_INTERVAL_TIMEOUT;
    timeouts.ReadTotalTimeoutMultiplier = READ_TOTAL_MULTIPLIER;
    timeouts.ReadTotalTimeoutConstant = READ_TOTAL_CONSTANT;
    timeouts.WriteTotalTimeoutMultiplier = WRITE_TOTAL_MULTIPLIER;
    timeouts.WriteTotalTimeoutConstant = WRITE_TOTAL_CONSTANT;
    if (!SetCommTimeouts(port_handle, &timeouts)) {
        std::fprintf(stderr, "Can't set serial port timeouts (%s)\n", name);
        return fail_configure();
    }
    if (!SetCommMask(port_handle, EV_TXEMPTY)) {
        std::fprintf(stderr, "Can't set serial port waitmask (%s)\n", name);
        return fail_configure();
    }
    EscapeCommFunction(port_handle, CLRDTR);
    DWORD errors = 0;
    ClearCommError(port_handle, &errors, nullptr);
    return 1;
}

int port_write(const std::uint8_t* data, int n)
{
    DWORD written = 0;
    if (!WriteFile(port_handle, data, (DWORD)n, &written, nullptr))
        return -1;
    return (int)written;
}

int port_read(std::uint8_t* buffer, int n)
{
    DWORD got = 0;
    // A time-out is a success with fewer bytes, perhaps 0, so -1 is left for real failures.
    // frame_receive relies on this: it retries after 0 but stops at -1.
    if (!ReadFile(port_handle, buffer, (DWORD)n, &got, nullptr))
        return -1;
    return (int)got;
}

void port_purge()
{
    // Flushing first matters: bytes that arrive while the output drains are then dropped as well.
    // PURGE_RXCLEAR alone leaves the output untouched.
    FlushFileBuffers(port_handle);
    PurgeComm(port_handle, PURGE_RXCLEAR);
}

int port_close()
{
    // Without an open port CloseHandle is not called, so a second close just returns -1.
    if (port_handle == INVALID_HANDLE_VALUE || !CloseHandle(port_handle))
        return -1;
    port_handle = INVALID_HANDLE_VALUE;
    return 0;
}
