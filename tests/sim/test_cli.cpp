// The CLI: starts on a shipped bench, lists its ports, serves them, writes
// its log, and exits cleanly on SIGTERM; bad input gets a clear message.
#include "rawclient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawn() takes the child's environment as an argument, and POSIX leaves it to the program
// to declare this variable. Passing it on gives the child the environment of the test process.
extern char** environ;

using namespace simtest;

namespace {

// Runs one vlnsim process with its standard output and standard error on pipes, and owns the
// process and both read ends. A test reads live output with line(), or calls wait() first and then
// drain(), because drain() blocks until the child has closed its end. Whatever way the test body
// ends, the destructor leaves no process behind.
struct Child {
    // -1 means there is nothing to kill or reap: no child was started, or wait() has already
    // collected it.
    pid_t pid = -1;
    int out = -1;  // its standard output
    int err = -1;  // its standard error
    // Bytes that line() read beyond the newline it returned, kept for its next call. drain() reads
    // the pipe directly and doesn't see them.
    std::string out_buf;

    // `args` leaves out the program's path, which is put in front here. On failure `pid` stays -1
    // and the destructor has no process to end.
    explicit Child(std::vector<std::string> args)
    {
        int o[2], e[2];
        if (::pipe(o) != 0 || ::pipe(e) != 0)
            return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The child runs these actions in the order they are added: its descriptors 1 and 2 become
        // the pipes' write ends, then it closes the read ends, which only the parent uses.
        posix_spawn_file_actions_adddup2(&fa, o[1], 1);
        posix_spawn_file_actions_adddup2(&fa, e[1], 2);
        posix_spawn_file_actions_addclose(&fa, o[0]);
        posix_spawn_file_actions_addclose(&fa, e[0]);
        args.insert(args.begin(), VLNSIM_PATH);
        // The pointers refer to the strings inside `args`, so the path has to be inserted before
        // this loop: a later insertion could move the strings and leave the pointers dangling.
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // After a failed spawn the content of `pid` is unspecified, so it is set back to -1 to
        // keep the destructor from signalling some other process.
        if (posix_spawn(&pid, VLNSIM_PATH, &fa, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(o[1]);
        ::close(e[1]);
        out = o[0];
        err = e[0];
    }

    // Kills the child if it is still there, for example after a failed ASSERT or a time-out in
    // wait(), and then reaps it so that no zombie stays. SIGKILL can't be caught, so the blocking
    // waitpid() comes back.
    ~Child()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (out >= 0)
            ::close(out);
        if (err >= 0)
            ::close(err);
    }

    // Reads a line of standard output (without the newline); false on time-out.
    bool line(std::string& l, int timeout_ms)
    {
        // One deadline covers the whole line, however many reads it takes: with 5000 ms given and
        // 3000 ms used, the next poll() waits at most 2000 ms.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            // The buffer is searched before the pipe, since one read can bring several lines.
            // After "a\nb\n" this call returns "a" and the next returns "b" without reading.
            const std::size_t nl = out_buf.find('\n');
            if (nl != std::string::npos) {
                l = out_buf.substr(0, nl);
                out_buf.erase(0, nl + 1);
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
            // This must come before poll(), which takes a negative time-out to mean waiting
            // forever.
            if (left <= 0)
                return false;
            pollfd p{out, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0)
                return false;
            char buf[512];
            const ssize_t n = ::read(out, buf, sizeof buf);
            // Zero is end of file: the child has closed its output. An unfinished last line then
            // stays in `out_buf` and the call returns false.
            if (n <= 0)
                return false;
            out_buf.append(buf, static_cast<std::size_t>(n));
        }
    }

    // Reads until end of file, which comes only when no write end is open. That is why the
    // constructor closes the parent's copies, and why this is called after the child has exited.
    static std::string drain(int fd)
    {
        std::string s;
        char buf[512];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0)
            s.append(buf, static_cast<std::size_t>(n));
        return s;
    }

    // Waits for the exit; the exit status, or -1 on time-out or a signal.
    int wait(int timeout_ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        int status = 0;
        // Nothing empties the pipes during this loop, so a child that writes more than a pipe
        // holds would block and run into the time-out.
        while (std::chrono::steady_clock::now() < until) {
            // WNOHANG returns at once when the child is still running, which lets the loop keep
            // its deadline.
            const pid_t r = ::waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                // Once reaped, the number may be given to another process, so the destructor must
                // not signal it.
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // `pid` stays set after a time-out, and the destructor kills the child.
        return -1;
    }
};

// The process id keeps test programs that run at the same time apart. Within one program each
// caller needs a different `what`.
std::string temp_path(const std::string& what) { return ::testing::TempDir() + "vlnsim-test-" + std::to_string(::getpid()) + "-" + what; }

// A bench of `n` ports, each with its default name.
std::string ports_bench(std::size_t n)
{
    // For n = 3 the text is {"ports": [{}, {}, {}]}; the first entry has no comma before it.
    std::string text = "{\"ports\": [";
    for (std::size_t i = 0; i < n; ++i)
        text += i ? ", {}" : "{}";
    return text + "]}";
}

// Gives an empty string if the file can't be opened, so a missing log shows up as a failed search
// in the caller.
std::string read_file(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(SimCli, ServesAShippedBenchAndExitsOnSigterm)
{
    const std::string log = temp_path("log");
    const std::string links = temp_path("links");
    Child c({"--log", log, "--link-dir", links, std::string(SIM_BENCH_DIR) + "/kb3-framed.json"});
    ASSERT_GT(c.pid, 0);
    std::string line;
    ASSERT_TRUE(c.line(line, 5000));
    const std::string prefix = "KB3: ";
    // rfind() with position 0 can match only at the start, so this is a test for a prefix.
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    const std::string rest = line.substr(prefix.size());
    // For "KB3: /dev/pts/5 (link ...)" this is "/dev/pts/5", the text between the prefix and the
    // next space.
    const std::string slave = rest.substr(0, rest.find(' '));
    EXPECT_EQ(slave.rfind("/dev/", 0), 0u) << line;
    EXPECT_NE(line.find("(link " + links + "/KB3)"), std::string::npos) << line;

    {
        // The serving thread starts right after the listing; bytes sent
        // before it runs wait in the pty.
        RawClient client(links + "/KB3");
        ASSERT_TRUE(client.ok());
        client.send({'Q'});
        // The length 9 keeps the NUL that ends the reply: "KB3 4.12" has 8 characters, and a plain
        // literal would stop before the NUL.
        EXPECT_EQ(client.read_reply(2000, 75), bytes_of(std::string("KB3 4.12\0", 9)));
    }
    ::kill(c.pid, SIGTERM);
    // wait() gives -1 for a death by signal, so 0 shows that the program handled SIGTERM and
    // exited by itself.
    EXPECT_EQ(c.wait(5000), 0);
    struct stat st {};
    // lstat() looks at the link itself. stat() would follow it and fail on a dangling link too,
    // which would hide one left behind.
    EXPECT_NE(::lstat((links + "/KB3").c_str(), &st), 0) << "symlink left behind";
    const std::string text = read_file(log);
    // The bytes are in hex: 51 is 'Q', and 4B 42 33 is "KB3", the start of the reply.
    EXPECT_NE(text.find("| 51 | Q | reply 4B 42 33"), std::string::npos) << text;
    ::unlink(log.c_str());
    ::rmdir(links.c_str());
}

TEST(SimCli, ShippedBenchByNameAndSigint)
{
    Child c({"lnkcan-500k"});
    std::string line;
    ASSERT_TRUE(c.line(line, 5000));
    EXPECT_EQ(line.rfind("LNK-CAN: /dev/", 0), 0u) << line;
    // The listing is printed before the serving thread starts, so the pause gives that thread time
    // to run before the signal.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(c.pid, SIGINT);
    EXPECT_EQ(c.wait(5000), 0);
}

TEST(SimCli, BadBenchFileIsReported)
{
    const std::string bad = temp_path("bad.json");
    {
        // The inner block closes the stream, so the text is on disk before the child opens the
        // file.
        std::ofstream f(bad);
        f << "{\n  \"ports\": [ { \"speed\": -5 } ]\n}\n";
    }
    Child c({bad});
    const int rc = c.wait(5000);
    const std::string err = Child::drain(c.err);
    EXPECT_NE(rc, 0);
    // -1 also differs from 0, so this second check is what rules out a crash or a time-out.
    EXPECT_NE(rc, -1);
    EXPECT_NE(err.find(bad), std::string::npos) << err;
    EXPECT_NE(err.find("ports[0].speed"), std::string::npos) << err;
    EXPECT_NE(err.find("out of range"), std::string::npos) << err;
    ::unlink(bad.c_str());
}

// Files that once crashed the loader (an exception nobody caught, memory
// without end) are ordinary bench errors: exit 1, file and problem named.
TEST(SimCli, FilesThatCrashedTheLoaderExitOne)
{
    // 1e400 is beyond the largest double, about 1.8e308.
    const std::string huge_number = temp_path("huge-number.json");
    {
        std::ofstream f(huge_number);
        f << "{\"ports\": [{\"speed\": 1e400}]}\n";
    }
    // Each message must follow directly after the path. /dev/zero never reaches an end, so a
    // loader that read it to the end would not finish.
    struct {
        std::string path;
        const char* problem;
    } cases[] = {
        {huge_number, ": at ports[0].speed: number 1e400"},
        {"/dev/zero", ": cannot read the bench file: it is not a regular file (a device)"},
        {"/tmp", ": cannot read the bench file: it is a directory"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.path);
        Child c({k.path});
        EXPECT_EQ(c.wait(10000), 1);
        const std::string err = Child::drain(c.err);
        EXPECT_NE(err.find(k.path + k.problem), std::string::npos) << err;
    }
    ::unlink(huge_number.c_str());
}

// A wrong command line exits with 2, while the bench errors in the other tests exit with 1. Help
// that was asked for is no error: it exits with 0 and goes to standard output.
TEST(SimCli, UsageErrorsTeachTheSyntax)
{
    {
        Child c({});
        EXPECT_EQ(c.wait(5000), 2);
        const std::string err = Child::drain(c.err);
        EXPECT_NE(err.find("no bench file given"), std::string::npos) << err;
        EXPECT_NE(err.find("Usage: vlnsim [options] BENCH"), std::string::npos) << err;
    }
    {
        Child c({"--bogus", "kb3-framed"});
        EXPECT_EQ(c.wait(5000), 2);
        EXPECT_NE(Child::drain(c.err).find("unknown option --bogus"), std::string::npos);
    }
    {
        Child c({"--help"});
        EXPECT_EQ(c.wait(5000), 0);
        EXPECT_NE(Child::drain(c.out).find("--log FILE"), std::string::npos);
    }
}

TEST(SimCli, PortsThatWouldShareALinkDirLinkAreRefused)
{
    const std::string links = temp_path("shared-links");
    const std::string bench = temp_path("shared.json");
    // The unnamed stream is destroyed at the end of this statement, which writes the file out
    // before the child starts. The two names differ, but in the link directory both become KB_3.
    std::ofstream(bench) << R"({"ports": [{"name": "KB 3"}, {"name": "KB_3"}]})";
    Child c({"--link-dir", links, bench});
    EXPECT_EQ(c.wait(2000), 1);
    EXPECT_EQ(Child::drain(c.err), "vlnsim: ports \"KB 3\" and \"KB_3\" would share the link " + links + "/KB_3\n");
    ::unlink(bench.c_str());
    ::rmdir(links.c_str());
}

// No signal is sent here: with --check the program has to end by itself, after which its whole
// output can be drained.
TEST(SimCli, CheckListsThePortsAndExits)
{
    Child c({"--check", "demo"});
    EXPECT_EQ(c.wait(5000), 0);
    const std::string out = Child::drain(c.out);
    for (const char* name : {"KB3: /dev/", "KB2: /dev/", "LNK-CAN: /dev/", "PicoVln: /dev/", "ttyS-empty: /dev/"})
        EXPECT_NE(out.find(name), std::string::npos) << out;
}

// The classes of bad input a campaign of malformed bench files found: each
// ends within 2 s with exit 1 and one line that names the problem, and
// whatever was at a link's path is still there afterwards.
TEST(SimCli, BadInputClassesEndQuicklyWithOneLine)
{
    const std::string dir = temp_path("bad-input");
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    // Returns the path it wrote, so a row of the table can create its file in place.
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
        return dir + "/" + name;
    };
    // The outer object is level 1 and the first '[' in column 10 is level 2, so level n stands in
    // column n + 8. The first level over the limit, 65, is in column 73, as the messages say, and
    // the total depth is arrays + 1.
    auto deep = [&](std::size_t arrays) {
        return write("deep-" + std::to_string(arrays) + ".json",
                     "{\"ports\":" + std::string(arrays, '[') + "1e400" + std::string(arrays, ']') + "}");
    };
    auto with_link = [&](const std::string& name, const std::string& link) {
        return write(name, "{\"ports\": [{\"name\": \"p\", \"link\": \"" + link + "\"}]}");
    };
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so the
    // program has to look at the file type first.
    const std::string fifo = dir + "/fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string file_there = write("mine.txt", "not a link");
    const std::string link_there = dir + "/someone-elses";
    ASSERT_EQ(::symlink("/dev/ttyS0", link_there.c_str()), 0);

    // The brackets take two bytes per array and the rest of the text 15, so 2097144 arrays make
    // 4194303 bytes, one less than 4 MiB. One more array would go over.
    struct {
        std::string bench;
        std::string message;  // the whole line, after "vlnsim: "
    } cases[] = {
        {deep(100000), deep(100000) + ":1:73: nested 100001 levels deep, more than the 64 a bench file may have"},
        {deep(300000), deep(300000) + ":1:73: nested 300001 levels deep, more than the 64 a bench file may have"},
        {deep(1000000), deep(1000000) + ":1:73: nested 1000001 levels deep, more than the 64 a bench file may have"},
        // The largest that fits in 4 MiB.
        {deep(2097144), deep(2097144) + ":1:73: nested 2097145 levels deep, more than the 64 a bench file may have"},
        {fifo, fifo + ": cannot read the bench file: it is not a regular file (a FIFO)"},
        {write("nul-name.json", R"({"ports": [{"name": "\u0000"}]})"),
         dir + "/nul-name.json: at ports[0].name: a NUL character (\\u0000) in a name or path"},
        {with_link("nul-link.json", dir + "/KB3\\u0000x"),
         dir + "/nul-link.json: at ports[0].link: a NUL character (\\u0000) in a name or path"},
        {with_link("file-there.json", file_there), "sim: " + file_there + " exists and is not a symlink; not replacing it"},
        {with_link("link-there.json", link_there),
         "sim: " + link_there + " exists (a symlink to /dev/ttyS0); not replacing it"},
        {write("one-link.json", "{\"ports\": [{\"name\": \"a\", \"link\": \"" + dir + "/L\"}, {\"name\": \"b\", \"link\": \"" +
                                    dir + "/L\"}]}"),
         dir + "/one-link.json: at ports[1].link: link \"" + dir + "/L\" is used twice"},
        // Every port takes a pty pair of the machine's.
        {write("many-ports.json", ports_bench(200000)),
         dir + "/many-ports.json: at ports: 200000 ports, more than the 256 a bench may have"},
        {write("257-ports.json", ports_bench(257)), dir + "/257-ports.json: at ports: 257 ports, more than the 256 a bench may have"},
        // A name that would clear the terminal that shows the message.
        {write("escape-name.json", R"({"ports": [{"name": "a\u001b[2J"}, {"name": "a\u001b[2J"}]})"),
         dir + "/escape-name.json: at ports[1].name: port name \"a\\x1B[2J\" is used twice"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.bench);
        const auto t0 = std::chrono::steady_clock::now();
        Child c({k.bench});
        EXPECT_EQ(c.wait(2000), 1);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
        // Comparing the whole text, not searching it, also proves that nothing else was printed.
        EXPECT_EQ(Child::drain(c.err), "vlnsim: " + k.message + "\n");
        EXPECT_EQ(Child::drain(c.out), "");
    }
    std::ifstream kept(file_there);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not a link");
    char target[64] = {};
    // readlink() adds no terminating NUL. The zeroed array and the size reduced by one provide it.
    EXPECT_GT(::readlink(link_there.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), "/dev/ttyS0");
    // The bench that uses this link twice must be refused without leaving the first port's link
    // behind.
    EXPECT_NE(::access((dir + "/L").c_str(), F_OK), 0);

    for (const std::string& f : {fifo, file_there, link_there})
        ::unlink(f.c_str());
    // rmdir() removes only an empty directory, so a row that adds a file needs its name here, or
    // its depth in the loop below.
    for (const char* f : {"nul-name.json", "nul-link.json", "file-there.json", "link-there.json", "one-link.json",
                          "many-ports.json", "257-ports.json", "escape-name.json"})
        ::unlink((dir + "/" + f).c_str());
    for (std::size_t d : {100000, 300000, 1000000, 2097144})
        ::unlink((dir + "/deep-" + std::to_string(d) + ".json").c_str());
    ::rmdir(dir.c_str());
}
