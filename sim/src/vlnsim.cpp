// vlnsim: serves the simulated ports of a bench file until SIGINT/SIGTERM.
#include "sim/bench.h"
#include "sim/quote.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <dirent.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Leads the messages on standard error and fills the usage text. main replaces it with the last
// path component of argv[0], so /usr/bin/vlnsim shows as vlnsim; the default stays when argv[0] is
// missing or empty.
const char* g_prog = "vlnsim";

void usage(std::FILE* out)
{
    // The format holds four %s, one in the usage line and one in each example, so the argument
    // list must change along with the examples.
    std::fprintf(out,
                 "Usage: %s [options] BENCH\n"
                 "Serves the simulated serial ports of BENCH on pseudo-terminals until\n"
                 "SIGINT (Ctrl-C) or SIGTERM, and prints one line per port:\n"
                 "  NAME: SLAVE_PATH [(link LINK)]\n"
                 "\n"
                 "BENCH is a bench file (JSON) or the name of a shipped bench, with or\n"
                 "without .json (see --list).\n"
                 "\n"
                 "Options:\n"
                 "  -l, --log FILE       write every command received to FILE, one line each\n"
                 "  -L, --link-dir DIR   make a symlink DIR/NAME to each port's slave (a port's\n"
                 "                       own \"link\" in the bench file wins)\n"
                 "  -v, --verbose        also print the log lines on standard output\n"
                 "  -c, --check          load and check BENCH, print its ports, and exit\n"
                 "      --list           list the shipped benches and exit\n"
                 "  -h, --help           show this help and exit\n"
                 "\n"
                 "Examples:\n"
                 "  %s kb3-framed                     # a KB3 host with modules on its bus\n"
                 "  %s -L /tmp/sondex --log sim.log sim/benches/demo.json\n"
                 "  %s --check my-bench.json\n",
                 g_prog, g_prog, g_prog, g_prog);
}

// Bad command lines exit with 2, failures after parsing return 1 from main. Callers rely on this
// not returning: value() in main would otherwise build a string from the null pointer that ends
// argv.
[[noreturn]] void usage_error(const std::string& problem)
{
    std::fprintf(stderr, "%s: %s\n\n", g_prog, problem.c_str());
    usage(stderr);
    std::exit(2);
}

// True for a regular file, also through a symlink, since stat follows links. A directory, a device
// or a failed stat gives false.
bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A path as given, else a shipped bench by name.
std::string resolve_bench(const std::string& arg)
{
    // A file in the current directory wins over a shipped bench of the same name. An argument with
    // a slash is taken as a path and not searched for among the shipped ones.
    if (exists(arg) || arg.find('/') != std::string::npos)
        return arg;
    const std::string dir = SIM_BENCH_DIR;
    if (exists(dir + "/" + arg))
        return dir + "/" + arg;
    // With the test above, both demo.json and demo find the shipped demo.json.
    if (exists(dir + "/" + arg + ".json"))
        return dir + "/" + arg + ".json";
    return arg;  // load_bench_file reports it
}

// Makes a port name usable as one path component: a slash becomes an underscore, so "bus/1" gives
// "bus_1" and cannot point into another directory. It works byte by byte, so a character of
// several bytes turns into several underscores.
std::string sanitize(const std::string& name)
{
    std::string s;
    // The cast matters because isalnum is undefined for negative values, which a plain char above
    // 127 can have.
    for (char c : name)
        s += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.') ? c : '_';
    return s;
}

// Prints the shipped names without their extension, in the form resolve_bench() accepts, and
// returns the exit status for main.
int list_benches()
{
    DIR* d = ::opendir(SIM_BENCH_DIR);
    if (!d) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", g_prog, SIM_BENCH_DIR, std::strerror(errno));
        return 1;
    }
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        // For demo.json (9 characters) the last 5 are compared from index 4, leaving "demo". A
        // file called just ".json" has no name left and is skipped.
        if (n.size() > 5 && n.compare(n.size() - 5, 5, ".json") == 0)
            names.push_back(n.substr(0, n.size() - 5));
    }
    ::closedir(d);
    // readdir returns entries in no particular order.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names)
        std::printf("%s\n", n.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 0 && argv[0] && *argv[0]) {
        const char* slash = std::strrchr(argv[0], '/');
        g_prog = slash ? slash + 1 : argv[0];
    }
    std::string bench_arg, log_path, link_dir;
    bool verbose = false, check = false;
    // Arguments are handled from left to right. Help and --list act as soon as they are met, so
    // what follows them is not checked, while an error before them ends the program first.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Advances the loop's own i, so the value is consumed here and is not looked at again as
        // an option or a bench name.
        auto value = [&](const char* opt) -> std::string {
            if (i + 1 >= argc)
                usage_error(std::string("option ") + opt + " needs a value");
            return argv[++i];
        };
        if (a == "-h" || a == "--help") {
            usage(stdout);
            return 0;
        } else if (a == "--list") {
            return list_benches();
        } else if (a == "-l" || a == "--log") {
            log_path = value(a.c_str());
        } else if (a.rfind("--log=", 0) == 0) {
            // 6 is the length of "--log=", as 11 below is that of "--link-dir=". An empty value
            // has the same effect as leaving the option out.
            log_path = a.substr(6);
        } else if (a == "-L" || a == "--link-dir") {
            link_dir = value(a.c_str());
        } else if (a.rfind("--link-dir=", 0) == 0) {
            link_dir = a.substr(11);
        } else if (a == "-v" || a == "--verbose") {
            verbose = true;
        } else if (a == "-c" || a == "--check") {
            check = true;
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" does not come here; it is taken as the bench name.
            usage_error("unknown option " + a);
        } else if (bench_arg.empty()) {
            bench_arg = a;
        } else {
            usage_error("one bench file only (got " + bench_arg + " and " + a + ")");
        }
    }
    if (bench_arg.empty())
        usage_error("no bench file given");

    sim::BenchConfig cfg;
    try {
        cfg = sim::load_bench_file(resolve_bench(bench_arg));
    } catch (const sim::BenchError& e) {
        std::fprintf(stderr, "%s: %s\n", g_prog, e.what());
        return 1;
    }
    // The result of mkdir is not looked at, so a directory that already exists is fine. It creates
    // one level only.
    if (!link_dir.empty()) {
        ::mkdir(link_dir.c_str(), 0755);
        for (sim::Port& p : cfg.ports)
            if (p.link.empty())
                p.link = link_dir + "/" + sanitize(p.name);
        // Names that differ only in the characters sanitize() replaces
        // ("KB 3", "KB_3") would share one link.
        std::map<std::string, std::string> owner;
        // Links given in the bench file are checked along with the generated ones. On a repeated
        // link emplace keeps the first entry, so the message can name both ports.
        for (const sim::Port& p : cfg.ports) {
            const auto [it, fresh] = owner.emplace(p.link, p.name);
            if (!fresh) {
                std::fprintf(stderr, "%s: ports \"%s\" and \"%s\" would share the link %s\n", g_prog,
                             sim::quote_text(it->second).c_str(), sim::quote_text(p.name).c_str(),
                             sim::quote_text(p.link).c_str());
                return 1;
            }
        }
    }

    // SIGINT and SIGTERM are taken by sigwait below; block them before the
    // serving thread starts so that it inherits the mask.
    sigset_t stop_signals;
    // This one set serves both the mask and sigwait, which needs its signals blocked. A further
    // stop signal is therefore added here once; SIGHUP stops the bench the same way.
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // Writing to a closed pipe, as when verbose output goes to a program that has ended, then
    // gives an error instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);

    std::ofstream log_file;
    if (!log_path.empty()) {
        // Opened before the bench is built, so an unwritable path ends the program first. An
        // existing log is emptied, also with --check.
        log_file.open(log_path, std::ios::out | std::ios::trunc);
        if (!log_file) {
            std::fprintf(stderr, "%s: cannot write the log file %s: %s\n", g_prog, log_path.c_str(), std::strerror(errno));
            return 1;
        }
    }

    try {
        sim::Bench bench(cfg);
        std::mutex out_mu;
        bench.set_log_callback([&](const sim::LogEntry& e) {
            const std::string line = sim::format_log_entry(e);
            // The text is formatted before the lock is taken; one lock over both outputs keeps
            // their lines whole and in the same order.
            std::lock_guard<std::mutex> lock(out_mu);
            if (log_file.is_open()) {
                log_file << line << '\n';
                // Flushed per line, so that someone following the file sees each command at once.
                log_file.flush();
            }
            if (verbose) {
                std::printf("%s\n", line.c_str());
                std::fflush(stdout);
            }
        });
        for (std::size_t i = 0; i < bench.port_count(); ++i) {
            const sim::Port& p = bench.config().ports[i];
            std::printf("%s: %s", p.name.c_str(), bench.slave_path(i).c_str());
            if (!p.link.empty())
                std::printf(" (link %s)", p.link.c_str());
            std::printf("\n");
        }
        // On a pipe stdout is fully buffered; without the flush a script waiting for the slave
        // paths would not get them while the bench runs.
        std::fflush(stdout);
        // The bench has been built by now, so --check also reports errors its constructor throws,
        // but start() is not called.
        if (check)
            return 0;
        bench.start();
        std::fprintf(stderr, "%s: serving bench %s; stop with Ctrl-C\n", g_prog, sim::quote_text(cfg.name).c_str());
        int sig = 0;
        // The main thread sleeps here. A stop signal that came after the mask was set is still
        // pending and is taken at once.
        sigwait(&stop_signals, &sig);
        bench.stop();
        std::fprintf(stderr, "%s: %s, stopped\n", g_prog, strsignal(sig));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", g_prog, e.what());
        return 1;
    }
    return 0;
}
