/*
 * Formats serial requests and replies as text lines and appends them to one process-wide trace,
 * which is either a file or standard error. Starting a trace finishes the previous one, opens the
 * target, sets up the shared state under its mutex and only then raises the atomic flags. The two
 * tracing functions check the flag first, build a line without holding the lock, and hand it to a
 * writer that stamps and flushes it under the lock. Write failures don't reach the tracing caller;
 * the first is kept until the trace is finished.
 */
#include "wiretrace.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSerialPort>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// How a reply line ends, with the wait or cap that ended it (for the
// quiet gap: the caller's).
struct EndingText {
    ReplyEnd end;
    const char* format;
    int value;
};

// Each format is given one int; "port lost" has no place for it, and printf-style functions ignore
// surplus arguments. The 0 for the quiet gap is never printed, since trace_reply() passes its
// gap_ms instead.
const EndingText REPLY_ENDINGS[] = {
    {ReplyEnd::QuietGap, "quiet %d ms", 0},
    {ReplyEnd::ByteCap, "cap %d bytes", REPLY_MAX_BYTES},
    {ReplyEnd::TimeCap, "cap %d ms", REPLY_MAX_MS},
    {ReplyEnd::NothingCame, "nothing within %d ms", FIRST_BYTE_WAIT_MS},
    {ReplyEnd::PortLost, "port lost", 0},
};

const char HEX_DIGITS[] = "0123456789ABCDEF";

// The mutex guards all the other members. The on/off flags live outside as atomics, so that asking
// whether tracing is on takes no lock.
struct Trace {
    std::mutex mutex;
    std::FILE* file = nullptr;
    bool ownsFile = false;
    QElapsedTimer clock;
    QString failure;  // the first write that failed
};

Trace& trace()
{
    static Trace t;
    return t;
}

std::atomic<bool> traceOn{false};
std::atomic<bool> traceToStderr{false};

std::FILE* open_file(const QString& path)
{
#ifdef _WIN32
    return _wfopen(reinterpret_cast<const wchar_t*>(path.utf16()), L"wb");
#else
    return std::fopen(QFile::encodeName(path).constData(), "wb");
#endif
}

QString system_reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// "%10.3f " of the milliseconds in `nsecs`, always with a '.': a file's
// format does not follow the locale's decimal separator, and the process's
// locale is not ours to change while probes run.
QByteArray time_stamp(qint64 nsecs)
{
    // Rounding to whole microseconds before the split lets a carry reach the milliseconds: 1999600
    // ns gives 2000 µs, printed as 2.000.
    const qint64 micros = (nsecs + 500) / 1000;
    char stamp[32];
    const int n = std::snprintf(stamp, sizeof stamp, "%6lld.%03lld ", static_cast<long long>(micros / 1000),
                                static_cast<long long>(micros % 1000));
    return QByteArray(stamp, n);
}

// Writes one line under the lock, stamped now (unless a header): the
// stamps of the file are in its order.
void write_line(const QByteArray& line, bool stamped = true)
{
    Trace& t = trace();
    std::lock_guard<std::mutex> lock(t.mutex);
    // The trace may have been finished after the caller saw the flag set, so the file is checked
    // again under the lock.
    if (!t.file)
        return;
    QByteArray whole;
    if (stamped)
        whole = time_stamp(t.clock.nsecsElapsed());
    whole += line;
    whole += '\n';
    // Cleared so that a failure that sets no errno is not reported with a stale reason.
    errno = 0;
    const std::size_t put = std::fwrite(whole.constData(), 1, static_cast<std::size_t>(whole.size()), t.file);
    if ((put != static_cast<std::size_t>(whole.size()) || std::fflush(t.file) != 0) && t.failure.isEmpty())
        t.failure = errno ? system_reason(errno) : QStringLiteral("write failed");
}

void close_file(Trace& t)
{
    // Standard error is not owned and stays open. Closing can itself fail on buffered data, which
    // counts as a write failure.
    if (t.file && t.ownsFile && std::fclose(t.file) != 0 && t.failure.isEmpty())
        t.failure = system_reason(errno);
    t.file = nullptr;
    t.ownsFile = false;
}

}  // namespace

namespace {

bool start_into(std::FILE* file, bool toStderr, const QString& program, QString& error)
{
    // errno still holds the reason from the caller's open, so nothing that may change it belongs
    // before this.
    if (!file) {
        error = system_reason(errno);
        return false;
    }
    {
        // The lock must end with this block: write_line() below takes the same non-recursive
        // mutex.
        Trace& t = trace();
        std::lock_guard<std::mutex> lock(t.mutex);
        t.file = file;
        t.ownsFile = !toStderr;
        t.failure.clear();
        t.clock.start();
    }
    traceToStderr.store(toStderr);
    traceOn.store(true);
    write_line("# " + program.toUtf8() + " wire trace", false);
    write_line("# ms since start, port, speed, > request or < reply, [byte count], bytes in hex, "
               "|bytes as text|, how it ended",
               false);
    return true;
}

}  // namespace

bool wire_trace_start(const QString& path, const QString& program, QString& error)
{
    QString ignored;
    wire_trace_finish(ignored);
    const bool toStderr = path == QLatin1String(WIRE_TRACE_STDERR);
    return start_into(toStderr ? stderr : open_file(path), toStderr, program, error);
}

bool wire_trace_start_native(const std::string& path, const QString& program, QString& error)
{
#ifdef _WIN32
    return wire_trace_start(QString::fromLocal8Bit(path.c_str()), program, error);
#else
    QString ignored;
    wire_trace_finish(ignored);
    const bool toStderr = path == WIRE_TRACE_STDERR;
    return start_into(toStderr ? stderr : std::fopen(path.c_str(), "wb"), toStderr, program, error);
#endif
}

bool wire_trace_finish(QString& error)
{
    // Lowered before the lock is taken, so new callers turn back early; one already past the check
    // writes before the close or finds no file.
    traceOn.store(false);
    traceToStderr.store(false);
    Trace& t = trace();
    std::lock_guard<std::mutex> lock(t.mutex);
    close_file(t);
    // Read after close_file(), so that a failed close is reported too.
    error = t.failure;
    t.failure.clear();
    return error.isEmpty();
}

bool wire_trace_on()
{
    // Relaxed order is enough because the flag guards no data: write_line() looks at the file
    // under the mutex.
    return traceOn.load(std::memory_order_relaxed);
}

bool wire_trace_to_stderr()
{
    return traceToStderr.load(std::memory_order_relaxed);
}

QByteArray wire_trace_line(const QString& port, qint32 baud, char direction, const QByteArray& bytes,
                           const char* ending)
{
    QByteArray line = port.toUtf8();
    line += ' ';
    line += QByteArray::number(baud);
    line += ' ';
    line += direction;
    line += " [";
    line += QByteArray::number(bytes.size());
    line += "] ";
    QByteArray hex;
    QByteArray text;
    hex.reserve(bytes.size() * 3);
    text.reserve(bytes.size());
    for (const char c : bytes) {
        // Plain char may be signed, and a byte such as 0xEE would then give a negative index;
        // unsigned, it gives 14 twice, "EE".
        const auto b = static_cast<unsigned char>(c);
        hex += HEX_DIGITS[b >> 4];
        hex += HEX_DIGITS[b & 0x0F];
        hex += ' ';
        text += (b >= 0x20 && b <= 0x7E) ? c : '.';
    }
    line += hex;
    line += '|' + text + '|';
    if (ending && *ending) {
        line += ' ';
        line += ending;
    }
    return line;
}

void trace_request(const QSerialPort& port, const QByteArray& request, bool written)
{
    if (!wire_trace_on())
        return;
    char ending[48] = "";
    if (!written) {
        if (port_failed(port))
            std::snprintf(ending, sizeof ending, "port lost");
        else
            std::snprintf(ending, sizeof ending, "not written within %d ms", WRITE_WAIT_MS);
    }
    write_line(wire_trace_line(port.portName(), port.baudRate(), '>', request, ending));
}

void trace_reply(const QSerialPort& port, const QByteArray& reply, ReplyEnd end, int gap_ms)
{
    if (!wire_trace_on())
        return;
    char ending[48] = "";
    // An ending that is not in the table leaves the text empty, and the line then stops after the
    // closing bar.
    for (const EndingText& e : REPLY_ENDINGS)
        if (e.end == end)
            std::snprintf(ending, sizeof ending, e.format, end == ReplyEnd::QuietGap ? gap_ms : e.value);
    write_line(wire_trace_line(port.portName(), port.baudRate(), '<', reply, ending));
}
