/*
 * Turns the simulator's command line into one settings object, and holds the help text. Parse
 * walks the arguments once, from left to right: it splits off an inline value, matches the option
 * name and stores the checked value. The first bad argument ends the walk with nullopt and a
 * message in error, so a caller never gets half-filled settings. Settings that depend on each
 * other are reconciled after the loop, which makes the order of options irrelevant to them. A new
 * option needs a branch in Parse and an entry in Usage.
 */
#include "sim/net/SimCommandLine.h"

#include "sim/net/NetSocket.h"

#include <arpa/inet.h>

#include <charconv>
#include <string_view>

namespace kvxsim {

namespace {

// Succeeds only when the whole text is a number from low to high, both included; value is left
// alone otherwise. The end check rejects "80x", where from_chars alone would accept the 80, and
// the range check rejects 70000 for a port. All three parameters deduce T, so the bounds must have
// exactly the type of the target, hence forms such as size_t{1} and 1L at the calls.
template <class T> bool ParseNumber(std::string_view text, T& value, T low, T high) {
    T parsed{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (ec != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

} // namespace

// The numbers quoted here are plain text, not built from the constants, so they have to be kept in
// step by hand: 67108864 for the log is 64 << 20, as in SharedInstrument::kDefaultLogMax.
const char* SimCommandLine::Usage() {
    return "Usage: kvx7720-sim [options]\n"
           "Simulates the kvx7720 generator and its kvx7721 companion module over raw TCP\n"
           "(SCPI socket) and VXI-11.\n"
           "\n"
           "  --port N              raw TCP port (default 5025; 0 picks a free port)\n"
           "  --vxi11-port N        VXI-11 core channel port (default 0: a free port)\n"
           "  --portmapper N        run a portmapper of its own on port N (TCP and UDP;\n"
           "                        0 picks a free port) instead of registering with rpcbind\n"
           "  --no-rpcbind          do not register with the system's rpcbind\n"
           "  --listen ADDR         IPv4 address to listen on (default 127.0.0.1)\n"
           "  --log FILE            append each program message received to FILE, one\n"
           "                        line each, bytes that are not printable as \\xHH\n"
           "  --log-max BYTES       stop the log, saying so, before FILE grows beyond\n"
           "                        BYTES (default 67108864)\n"
           "  --max-message BYTES   longest program message accepted (default 8388608,\n"
           "                        a full 262144-point segment); a message's whole\n"
           "                        response may be as long, and at least 8 MiB\n"
           "  --max-clients N       most connections served at once on each port\n"
           "                        (default 64)\n"
           "  --connection-timeout-ms N\n"
           "                        close a connection that sends nothing for N ms after\n"
           "                        it is accepted, or stops for N ms in the middle of a\n"
           "                        message (default 60000); between messages a client\n"
           "                        may stay idle for ever, and the VXI-11 abort channel\n"
           "                        may stay silent\n"
           "  --serial TEXT         serial number in the *IDN? answer\n"
           "  --firmware TEXT       firmware revision in the *IDN? answer\n"
           "  --error-queue-depth N depth of the error queue\n"
           "  --no-companion        no kvx7721 companion module: its queries get no answer\n"
           "  --reply-delay-ms N    wait N ms before each response\n"
           "  --delay-header HEADER:MS\n"
           "                        wait MS ms before a response to a message that holds\n"
           "                        HEADER (e.g. SOUR:FREQ:STAR?:2000, *IDN?:500;\n"
           "                        repeatable)\n"
           "  --hang-queries        never answer queries\n"
           "  --drop-after N        close each connection after N program messages\n"
           "  --duplicate-reply N   send the Nth response (counted from 1 over all\n"
           "                        connections) twice\n"
           "  --stray-line N        send a line \"0\" unasked just ahead of the Nth response\n"
           "  --error CODE,MESSAGE  queue an instrument error at start (repeatable)\n"
           "  --help                show this text\n"
           "  --version             show the version\n"
           "\n"
           "Once listening it prints, one per line, \"port N\", \"vxi11-port N\",\n"
           "\"portmapper-port N\" (with --portmapper) and \"ready\".\n";
}

std::optional<SimCommandLine> SimCommandLine::Parse(int argc, char** argv, std::string& error) {
    SimCommandLine line;
    // s_addr is held in network byte order, hence htonl.
    line.listen.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 1; i < argc; ++i) {
        std::string_view option = argv[i];
        std::string_view value;
        // Splits at the first equals sign only, so "--serial=a=b" gives the value "a=b".
        if (size_t eq = option.find('=');
            option.starts_with("--") && eq != std::string_view::npos) {
            value = option.substr(eq + 1);
            option = option.substr(0, eq);
        }
        // Tests the pointer rather than the length: "--serial=" carries an empty value that was
        // given, while a default string_view has a null pointer and means that none was.
        bool inlineValue = value.data() != nullptr;
        // Without an inline value this takes the next argument, whatever it looks like, which lets
        // "--error -100,text" work. It advances i so that the loop does not read the value again
        // as an option. Call it before using value.
        auto needValue = [&]() -> bool {
            if (inlineValue)
                return true;
            if (i + 1 >= argc) {
                error = std::string(option) + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        // Returns nullopt so that a branch can report and leave in one statement. By now option
        // holds the name without any inline value.
        auto bad = [&] {
            error = "bad value for " + std::string(option) + ": " + std::string(value);
            return std::nullopt;
        };
        // Parsing goes on after this flag, so a bad argument further along still makes Parse fail.
        if (option == "--help" || option == "-h") {
            line.help = true;
        } else if (option == "--version") {
            line.version = true;
        } else if (option == "--port") {
            if (!needValue())
                return std::nullopt;
            if (!ParseNumber(value, line.rawPort, 0, 65535))
                return bad();
        } else if (option == "--vxi11-port") {
            if (!needValue())
                return std::nullopt;
            if (!ParseNumber(value, line.vxi11Port, 0, 65535))
                return bad();
        } else if (option == "--portmapper") {
            if (!needValue())
                return std::nullopt;
            if (!ParseNumber(value, line.portmapperPort, 0, 65535))
                return bad();
        } else if (option == "--no-rpcbind") {
            line.rpcbind = false;
        } else if (option == "--listen") {
            if (!needValue())
                return std::nullopt;
            auto addr = ParseIpv4(std::string(value));
            if (!addr)
                return bad();
            line.listen = *addr;
        } else if (option == "--log") {
            if (!needValue())
                return std::nullopt;
            line.logPath = value;
        } else if (option == "--log-max") {
            if (!needValue())
                return std::nullopt;
            // The shift is done in uint64_t because 1 << 50 does not fit in an int.
            if (!ParseNumber(value, line.logMax, uint64_t{1}, uint64_t{1} << 50))
                return bad();
        } else if (option == "--max-message") {
            if (!needValue())
                return std::nullopt;
            if (!ParseNumber(value, line.options.maxMessage, size_t{1}, size_t{1} << 30))
                return bad();
        } else if (option == "--max-clients") {
            if (!needValue())
                return std::nullopt;
            if (!ParseNumber(value, line.maxClients, 1, 4096))
                return bad();
        } else if (option == "--connection-timeout-ms") {
            if (!needValue())
                return std::nullopt;
            // The longest time-out is 86400000 ms, which is 24 hours. The lower bound of 1 means
            // that 0 is refused.
            if (!ParseNumber(value, line.connectionTimeoutMs, 1, 86400000))
                return bad();
        } else if (option == "--delay-header") {
            if (!needValue())
                return std::nullopt;
            // Headers contain colons themselves, so the last one separates the delay:
            // "SOUR:FREQ:STAR?:2000" gives the header "SOUR:FREQ:STAR?" and 2000 ms. The npos test
            // has to come first, since the substr calls after it rely on a real position.
            size_t colon = value.rfind(':');
            int ms = 0;
            if (colon == std::string_view::npos ||
                !ParseNumber(value.substr(colon + 1), ms, 0, 3600000) ||
                !SimInstrument::KnownHeader(value.substr(0, colon)))
                return bad();
            // Repeated options add entries here, whereas a repeated single-valued option such as
            // --port keeps the last value.
            line.options.headerDelays.emplace_back(std::string(value.substr(0, colon)), ms);
        } else if (option == "--serial") {
            if (!needValue())
                return std::nullopt;
            line.options.serial = value;
        } else if (option == "--firmware") {
            if (!needValue())
                return std::nullopt;
            line.options.firmware = value;
        } else if (option == "--error-queue-depth") {
            if (!needValue())
                return std::nullopt;
            if (!ParseNumber(value, line.options.errorQueueDepth, size_t{1}, size_t{10000}))
                return bad();
        } else if (option == "--no-companion") {
            line.options.companionPresent = false;
        } else if (option == "--reply-delay-ms") {
            if (!needValue())
                return std::nullopt;
            if (!ParseNumber(value, line.faults.replyDelayMs, 0, 3600000))
                return bad();
        } else if (option == "--hang-queries") {
            line.faults.hangQueries = true;
        } else if (option == "--drop-after") {
            if (!needValue())
                return std::nullopt;
            if (!ParseNumber(value, line.faults.dropAfterMessages, 0L, 1L << 40))
                return bad();
        } else if (option == "--duplicate-reply") {
            if (!needValue())
                return std::nullopt;
            // The lower bound is 1 because SharedInstrument raises its response count before
            // comparing, so the first response is number 1 and 0 would match none. The same holds
            // for --stray-line.
            if (!ParseNumber(value, line.faults.duplicateReply, 1L, 1L << 40))
                return bad();
        } else if (option == "--stray-line") {
            if (!needValue())
                return std::nullopt;
            if (!ParseNumber(value, line.faults.strayLine, 1L, 1L << 40))
                return bad();
        } else if (option == "--error") {
            if (!needValue())
                return std::nullopt;
            // Only the first comma separates, so the message may contain more of them: "-100,a,b"
            // gives the code -100 and the message "a,b".
            size_t comma = value.find(',');
            int code = 0;
            // 0 is "No error", not an error to queue.
            if (comma == std::string_view::npos ||
                !ParseNumber(value.substr(0, comma), code, -32768, 32767) || code == 0)
                return bad();
            line.errors.emplace_back(code, std::string(value.substr(comma + 1)));
        } else {
            // Quotes the argument as typed, with any inline value. Words that are not options at
            // all end up here too, as there are no positional arguments.
            error = "unknown option " + std::string(argv[i]);
            return std::nullopt;
        }
    }
    // Any port given, 0 included, means that a portmapper of its own was asked for; a negative
    // value means it was not. Doing this after the loop makes it hold wherever --portmapper stood.
    if (line.portmapperPort >= 0)
        line.rpcbind = false;
    return line;
}

} // namespace kvxsim
