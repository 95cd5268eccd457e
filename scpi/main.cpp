// kvx7720-scpi: sends SCPI commands to a kvx7720 through its driver, from the
// command line or a script, and prints each reply on a line of its own. The
// driver and the VISA library are loaded at run time, as the panel loads them,
// so it works with any VISA library the panel can use.
#include "driver/kvx7720.h"
#include "scpi/ScpiScript.h"
#include "visa/visa.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Exit statuses; the man page documents them.
enum Exit : int {
    kExitOk = 0,
    kExitUsage = 1,      // bad arguments, or a script that cannot be read
    kExitInstrument = 2, // the instrument reported an error (--check)
    kExitTimeout = 3,    // the instrument did not answer in time
    kExitIo = 4,         // the resource could not be opened, or I/O failed
    kExitLibrary = 5,    // the driver or the VISA library could not be loaded
};

constexpr const char* kProgram = "kvx7720-scpi";
// Replies are read into one buffer; a full segment read back is about 3 MB.
constexpr ViInt32 kReplyBytes = 32 << 20;
// At most this many entries are read from the error queue after a failure.
constexpr int kMaxErrorEntries = 100;

// Messages go to standard error, so that standard output can be piped on with just the replies in
// it.
void Say(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", kProgram, text.c_str());
}

// A variable that is set but empty counts as unset, so the caller falls back to its default.
const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// "<folder of this executable>/<relative libdir>/<name>".
std::string Bundled(const char* name) {
    std::error_code error;
    // The link gives the executable's real location, whatever the working directory or the name it
    // was started by. If it cannot be read, the path is built from the current directory.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path dir = error ? std::filesystem::path(".") : exe.parent_path();
    return (dir / KVX_BIN_TO_LIBDIR / name).string();
}

// Looks up one symbol and stores it with the type of the slot. False means that the library lacks
// the symbol; the slot is then null and must not be called.
template <typename F> bool Bind(void* handle, const char* name, F*& slot) {
    slot = reinterpret_cast<F*>(dlsym(handle, name));
    return slot != nullptr;
}

// The driver's entry points, typed from its header so that the compiler checks the calls made
// through them. Load has to succeed before any of them is used. The library is not unloaded again,
// so the pointers stay valid for the rest of the run.
struct Driver {
    decltype(&kvx7720_init) init = nullptr;
    decltype(&kvx7720_close) close = nullptr;
    decltype(&kvx7720_timeOut) timeOut = nullptr;
    decltype(&kvx7720_errorQueryDetect) errorQueryDetect = nullptr;
    decltype(&kvx7720_cmd) cmd = nullptr;
    decltype(&kvx7720_cmdString_Q) cmdStringQ = nullptr;
    decltype(&kvx7720_error_query) errorQuery = nullptr;
    decltype(&kvx7720_error_message) errorMessage = nullptr;

    // $KVX7720_DRIVER_LIBRARY when set, else the bundled driver.
    bool Load(std::string& why) {
        std::string file;
        if (const char* chosen = Variable("KVX7720_DRIVER_LIBRARY"))
            file = chosen;
        else
            file = Bundled("libkvx7720.so.1");
        // RTLD_NOW resolves the library's functions here, so an unresolved one shows up as a load
        // failure and not in the middle of a script.
        void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* reason = dlerror();
            why = "unable to load " + file + (reason ? std::string(" (") + reason + ")" : "");
            return false;
        }
        // The chain stops at the first missing function and leaves the later slots null, so a
        // Driver is usable only after Load returned true.
        const bool all =
            Bind(handle, "kvx7720_init", init) && Bind(handle, "kvx7720_close", close) &&
            Bind(handle, "kvx7720_timeOut", timeOut) &&
            Bind(handle, "kvx7720_errorQueryDetect", errorQueryDetect) &&
            Bind(handle, "kvx7720_cmd", cmd) && Bind(handle, "kvx7720_cmdString_Q", cmdStringQ) &&
            Bind(handle, "kvx7720_error_query", errorQuery) &&
            Bind(handle, "kvx7720_error_message", errorMessage);
        if (!all)
            why = file + " lacks a kvx7720 driver function";
        return all;
    }

    // Puts the driver's text before the code, or gives the code alone when there is no text. The
    // cast prints a negative status as its bit pattern: VI_ERROR_TMO, -1073807339, becomes
    // 0xBFFF0015.
    std::string Describe(ViSession vi, ViStatus status) const {
        ViChar text[256] = {};
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(status));
        if (errorMessage(vi, status, text) >= VI_SUCCESS && text[0] != '\0')
            return std::string(text) + " (" + code + ")";
        return code;
    }
};

// Meant for a status already known to be a failure: whatever matches none of the tests becomes
// kExitIo, and a success would too.
Exit ExitFor(ViStatus status) {
    if (status == VI_ERROR_TMO)
        return kExitTimeout;
    if (status == KVX7720_INSTR_ERROR_DETECTED)
        return kExitInstrument;
    if (status == KVX7720_ERROR_VISA_LIBRARY || status == KVX7720_ERROR_VISA_FUNCTION)
        return kExitLibrary;
    return kExitIo;
}

// The parsed command line. An empty resource or script means that it was not given.
struct Options {
    std::string resource;
    std::string script;
    long timeoutMs = -1; // the driver's own when not given
    bool check = false;
    bool list = false;
    std::vector<std::string> commands;
};

void PrintHelp() {
    std::printf("Usage: %s -a RESOURCE [--timeout MS] [--check] COMMAND...\n"
                "       %s -a RESOURCE [--timeout MS] [--check] -f FILE|-\n"
                "       %s --list [--timeout MS]\n"
                "Sends SCPI commands to a kvx7720 generator and prints each reply.\n\n"
                "  -a RESOURCE     the VISA resource, e.g. TCPIP0::127.0.0.1::5025::SOCKET\n"
                "  -f FILE         run a script: one command a line, # comments (- reads stdin)\n"
                "  --timeout MS    the I/O time-out in milliseconds\n"
                "  --check         read the instrument's error queue after each command\n"
                "  --list          print the resources a search finds, with their identity\n"
                "  --help          print this text and exit\n"
                "  --version       print the version and exit\n\n"
                "Exit status: 0 success, 1 usage or script error, 2 instrument error,\n"
                "3 time-out, 4 open or I/O failure, 5 library not loadable.\n",
                kProgram, kProgram, kProgram);
}

// False means that the arguments are wrong and the reason has been printed. True with exitNow at 0
// or above means that help or the version was printed and the program should end with that status;
// true with -1 means there is work to do.
bool Parse(int argc, char** argv, Options& options, int& exitNow) {
    exitNow = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                Say(arg + " needs a value");
                return false;
            }
            // Takes the next argument whatever it looks like, which lets "-f -" name standard
            // input, and moves i on so that the loop does not read it again.
            out = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            PrintHelp();
            exitNow = kExitOk;
            return true;
        }
        if (arg == "--version") {
            std::printf("%s %s\n", kProgram, KVX_VERSION);
            exitNow = kExitOk;
            return true;
        }
        if (arg == "-a" || arg == "--address") {
            if (!value(options.resource))
                return false;
        } else if (arg == "-f" || arg == "--file") {
            if (!value(options.script))
                return false;
        } else if (arg == "--timeout") {
            std::string text;
            if (!value(text))
                return false;
            char* end = nullptr;
            errno = 0;
            const long ms = std::strtol(text.c_str(), &end, 10);
            // For "500ms" strtol stops at the 'm', so *end is not the terminator and the value is
            // refused; errno catches a number too big for long. The upper bound of one hour also
            // keeps the later cast to ViInt32 exact.
            if (text.empty() || *end != '\0' || errno != 0 || ms <= 0 || ms > 3600000) {
                Say("--timeout takes milliseconds from 1 to 3600000, not \"" + text + "\"");
                return false;
            }
            options.timeoutMs = ms;
        } else if (arg == "--check") {
            options.check = true;
        } else if (arg == "--list") {
            options.list = true;
        } else if (arg == "--") {
            // After "--" the remaining arguments are commands, even those that begin with dashes.
            for (++i; i < argc; ++i)
                options.commands.emplace_back(argv[i]);
        } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
            Say("unknown option " + arg + " (see --help)");
            return false;
        } else {
            options.commands.push_back(arg);
        }
    }
    // A search needs neither a resource nor commands, so the checks below do not apply to it.
    if (options.list)
        return true;
    if (options.resource.empty()) {
        Say("no resource given: -a RESOURCE (see --help)");
        return false;
    }
    // The two are equal when both are empty or both are filled, and each case has its own message;
    // exactly one source of commands gets past.
    if (options.script.empty() == options.commands.empty()) {
        Say(options.script.empty() ? "no command given (see --help)"
                                   : "give either commands or -f FILE, not both");
        return false;
    }
    return true;
}

// One open connection to the instrument. Open comes first and must return kExitOk before Run is
// called, once for each command. The session is closed by the destructor, so an early return by
// the caller needs no clean-up. Driver and options are held by reference and must outlive the
// object.
class Session {
public:
    Session(const Driver& driver, const Options& options) : driver(driver), options(options) {}
    ~Session() {
        if (vi != VI_NULL)
            driver.close(vi);
    }

    Exit Open() {
        // No identity check: the tool also talks to an instrument that
        // answers *IDN? with another name.
        ViStatus status =
            driver.init(const_cast<ViChar*>(options.resource.c_str()), VI_FALSE, VI_FALSE, &vi);
        if (status < VI_SUCCESS) {
            // Whatever init stored on failure, the destructor must not close it; the error text is
            // asked for without a session.
            vi = VI_NULL;
            Say("cannot open " + options.resource + ": " + driver.Describe(VI_NULL, status));
            return ExitFor(status);
        }
        // Without --timeout this step is skipped and status still holds the success of init, so
        // the next step runs. If either step fails, vi stays set and the destructor closes it.
        if (options.timeoutMs > 0)
            status = driver.timeOut(vi, static_cast<ViInt32>(options.timeoutMs));
        if (status >= VI_SUCCESS)
            status = driver.errorQueryDetect(vi, options.check ? VI_TRUE : VI_FALSE);
        if (status < VI_SUCCESS) {
            Say("cannot set up " + options.resource + ": " + driver.Describe(vi, status));
            return ExitFor(status);
        }
        return kExitOk;
    }

    // Sends one command or query; `where` names it in a message.
    Exit Run(const std::string& command, const std::string& where) {
        ViStatus status;
        if (scpi::IsQuery(command)) {
            // The 32 MiB buffer is allocated at the first query and kept for the later ones; a run
            // without queries does not pay for it.
            if (reply.empty())
                reply.resize(static_cast<std::size_t>(kReplyBytes));
            // Without this, a call that writes nothing would print the reply of the query before
            // it.
            reply[0] = '\0';
            status = driver.cmdStringQ(vi, const_cast<ViChar*>(command.c_str()), kReplyBytes,
                                       reply.data());
            // A query can be answered and still leave an error behind, so its reply is printed
            // before the error is reported.
            if (status >= VI_SUCCESS || status == KVX7720_INSTR_ERROR_DETECTED)
                PrintReply();
            // Has to come before the general success test: VISA-style warnings are positive and
            // would pass there as kExitOk. The part that fitted has been printed by now.
            if (status == KVX7720_WARN_REPLY_TRUNCATED) {
                Say(where + ": the reply was longer than " + std::to_string(kReplyBytes) +
                    " bytes and was cut");
                return kExitIo;
            }
        } else {
            status = driver.cmd(vi, const_cast<ViChar*>(command.c_str()));
        }
        if (status >= VI_SUCCESS)
            return kExitOk;
        // This status says just that there was an error; the details are in the instrument's
        // queue.
        if (status == KVX7720_INSTR_ERROR_DETECTED) {
            ReportQueue(where);
            return kExitInstrument;
        }
        Say(where + ": " + driver.Describe(vi, status));
        return ExitFor(status);
    }

private:
    void PrintReply() {
        // Trailing line ends are dropped and one is added, so "1.0\r\n" shrinks from 5 characters
        // to 3 and comes out as "1.0" and a newline. An empty reply gives an empty line, which
        // keeps replies and queries in step.
        std::size_t length = std::strlen(reply.data());
        while (length > 0 && (reply[length - 1] == '\n' || reply[length - 1] == '\r'))
            --length;
        std::fwrite(reply.data(), 1, length, stdout);
        std::fputc('\n', stdout);
        // Standard output is buffered when it goes to a pipe; flushing lets the reader have each
        // reply before the next command runs.
        std::fflush(stdout);
    }

    // Every entry of the error queue, as the instrument gives it.
    void ReportQueue(const std::string& where) {
        bool any = false;
        // The bound ends the loop even if the instrument keeps returning errors.
        for (int i = 0; i < kMaxErrorEntries; ++i) {
            ViInt32 code = 0;
            ViChar message[256] = {};
            const ViStatus status = driver.errorQuery(vi, &code, message);
            // Code 0 is SCPI's "no error" and marks the end of the queue. A failed read ends the
            // loop as well.
            if (status < VI_SUCCESS || code == 0)
                break;
            Say(where + ": " + std::to_string(code) + ",\"" + message + "\"");
            any = true;
        }
        // The queue may turn out empty or unreadable; this line keeps kExitInstrument from being
        // returned without a message.
        if (!any)
            Say(where + ": the instrument reported an error");
    }

    const Driver& driver;
    const Options& options;
    ViSession vi = VI_NULL;
    std::string reply;
};

// Gathers the whole list of commands before it opens the instrument, so a script that cannot be
// read or split sends nothing. Then it runs them in order and stops at the first failure, whose
// status becomes the program's. A list that holds just comments still opens and sets up the
// connection.
Exit RunCommands(const Driver& driver, const Options& options) {
    std::vector<scpi::ScriptLine> lines;
    std::string error;
    std::string origin;
    if (!options.script.empty()) {
        if (!scpi::ReadScriptFile(options.script, lines, error)) {
            Say(error);
            return kExitUsage;
        }
        origin = options.script == "-" ? "stdin" : options.script;
    } else {
        // An argument with line ends in it is as many commands.
        for (const std::string& argument : options.commands) {
            // Numbers start at 1 again for each argument; they are not printed, because origin
            // stays empty here.
            std::vector<scpi::ScriptLine> part;
            if (!scpi::SplitScript(argument, part, error)) {
                Say(error);
                return kExitUsage;
            }
            for (scpi::ScriptLine& line : part)
                lines.push_back(std::move(line));
        }
    }
    Session session(driver, options);
    if (const Exit opened = session.Open(); opened != kExitOk)
        return opened;
    for (const scpi::ScriptLine& line : lines) {
        const std::string where =
            origin.empty() ? line.text
                           : origin + ":" + std::to_string(line.number) + ": " + line.text;
        if (const Exit result = session.Run(line.text, where); result != kExitOk)
            return result;
    }
    return kExitOk;
}

// The VISA functions a search needs, loaded as the driver loads its library.
struct Search {
    decltype(&viOpenDefaultRM) openDefaultRM = nullptr;
    decltype(&viFindRsrc) findRsrc = nullptr;
    decltype(&viFindNext) findNext = nullptr;
    decltype(&viClose) close = nullptr;

    bool Load(std::string& why) {
        // A library chosen through the environment replaces both candidates; otherwise the
        // system's VISA library is tried before the bundled one.
        std::vector<std::string> files;
        if (const char* chosen = Variable("KVX7720_VISA_LIBRARY"))
            files = {chosen};
        else
            files = {"libvisa.so", Bundled("kvx7720/liblanvisa.so")};
        void* handle = nullptr;
        for (const std::string& file : files) {
            handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle != nullptr)
                break;
            const char* reason = dlerror();
            // Reasons pile up, joined by "; ", so that the message explains each candidate that
            // failed. They are dropped if a later one loads.
            why += (why.empty() ? "" : "; ") + (reason ? std::string(reason) : file);
        }
        if (handle == nullptr) {
            why = "unable to load the VISA library (" + why + ")";
            return false;
        }
        if (Bind(handle, "viOpenDefaultRM", openDefaultRM) &&
            Bind(handle, "viFindRsrc", findRsrc) && Bind(handle, "viFindNext", findNext) &&
            Bind(handle, "viClose", close))
            return true;
        why = "the VISA library lacks viFindRsrc or its companions";
        return false;
    }

    // Returns the names that match a VISA search expression. No match and a failed search both
    // give an empty list, so the caller cannot tell them apart.
    std::vector<std::string> Find(const char* expression) const {
        std::vector<std::string> found;
        ViSession rm = VI_NULL;
        if (openDefaultRM(&rm) < VI_SUCCESS)
            return found;
        ViFindList list = VI_NULL;
        ViUInt32 count = 0;
        ViChar name[256] = {};
        if (findRsrc(rm, expression, &list, &count, name) >= VI_SUCCESS) {
            // viFindRsrc already delivered the first name, so viFindNext is called for the others:
            // a count of 3 means two calls, at i = 1 and i = 2.
            for (ViUInt32 i = 0; i < count; ++i) {
                if (i > 0 && findNext(list, name) < VI_SUCCESS)
                    break;
                // Ends the name inside the buffer even if it filled all 256 characters, since the
                // string below is built up to the terminator.
                name[sizeof name - 1] = '\0';
                found.emplace_back(name);
            }
            close(list);
        }
        close(rm);
        return found;
    }
};

// Prints one line for each resource found, with its identity after a tab. Silent resources and an
// empty search still end in kExitOk; a VISA library that does not load is the one failure reported
// here.
Exit List(const Driver& driver, const Options& options) {
    Search search;
    std::string why;
    if (!search.Load(why)) {
        Say(why);
        return kExitLibrary;
    }
    // Two searches are needed: the first pattern asks for names that end in INSTR, which leaves
    // out raw TCP sockets.
    std::vector<std::string> resources = search.Find("?*INSTR");
    for (std::string& socket : search.Find("TCPIP?*SOCKET"))
        resources.push_back(std::move(socket));
    // Limits the wait for each silent resource to 2 seconds unless --timeout says otherwise. It is
    // set after init, so it does not cover the opening itself.
    const long timeoutMs = options.timeoutMs > 0 ? options.timeoutMs : 2000;
    for (const std::string& resource : resources) {
        std::string identity = "(no answer)";
        // Open and ask quietly: a resource that does not answer is listed too.
        ViSession vi = VI_NULL;
        if (driver.init(const_cast<ViChar*>(resource.c_str()), VI_FALSE, VI_FALSE, &vi) >=
            VI_SUCCESS) {
            std::vector<ViChar> reply(4096);
            // The time-out must be in place before the query; if it cannot be set, the query is
            // not sent and the entry keeps "(no answer)".
            if (driver.timeOut(vi, static_cast<ViInt32>(timeoutMs)) >= VI_SUCCESS &&
                driver.cmdStringQ(vi, const_cast<ViChar*>("*IDN?"),
                                  static_cast<ViInt32>(reply.size()), reply.data()) >= VI_SUCCESS) {
                identity = reply.data();
                // A line end left in the identity would break the one-line-per-resource output.
                while (!identity.empty() && (identity.back() == '\n' || identity.back() == '\r'))
                    identity.pop_back();
            }
            driver.close(vi);
        }
        std::printf("%s\t%s\n", resource.c_str(), identity.c_str());
    }
    return kExitOk;
}

} // namespace

// Arguments are parsed before any library is loaded, so help, the version and usage errors work on
// a machine without the driver.
int main(int argc, char** argv) {
    Options options;
    int exitNow = -1;
    if (!Parse(argc, argv, options, exitNow))
        return kExitUsage;
    if (exitNow >= 0)
        return exitNow;
    Driver driver;
    std::string why;
    if (!driver.Load(why)) {
        Say(why);
        return kExitLibrary;
    }
    // Both paths need the loaded driver: the listing uses it to ask each resource for its
    // identity.
    return options.list ? List(driver, options) : RunCommands(driver, options);
}
