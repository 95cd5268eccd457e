// The driver's query path as the panel uses it (error detection on, so that
// "SOUR:FREQ?;*ESR?" goes out), against the floor of a raw C socket client
// and against liblanvisa's own viWrite + viRead, over SOCKET and VXI-11.
//
// Servers: a fixed-reply server forked from this process (every message gets
// the same reply at once, so that the figures are the clients' own cost), and
// the real simulator. Placement: client and server pinned to one CPU (they
// take turns), and to two CPUs. Each case runs interleaved rounds: in each
// round the clients take turns call by call, and the round's median per
// client is kept; the table gives the min and the median of those over the
// rounds, and the ratio of the driver's to the floor's, with its goal.
//
// Goals:
//   query, fixed-reply server, one CPU:   driver <= 1.08 x the raw floor (SOCKET)
//   query, fixed-reply server, two CPUs:  driver <= 1.05 x the raw floor (SOCKET)
//   query over VXI-11:                    driver <= 1.08 x liblanvisa's viWrite + viRead
//   1 MiB reply, fixed-reply server:      driver <= 1.1 x liblanvisa's viWrite + viRead
//                                         (SOCKET and VXI-11)
//
// Usage: build/bin/driver_query_bench [--rounds N] [--quick]
#include "driver/kvx7720.h"
#include "visa/visa.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Comes in as a macro set by the build. The simulator is looked up in its bin directory,
// liblanvisa.so and libkvx7720.so in its lib directory.
std::string g_buildDir = KVX_BENCH_BUILD_DIR;

// ---------------------------------------------------------------- servers

bool SendAll(int fd, const void* data, size_t size) {
    // send may take just part of a large reply, so the loop goes on from where it stopped.
    // MSG_NOSIGNAL turns a write to a closed connection into an error return. Without it SIGPIPE
    // would end the whole server process, not just this connection's thread.
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads exactly `size` bytes, however TCP has cut them up. False means an error or that the peer
// closed before the last byte came; the RPC server takes it as the end of the connection.
bool RecvAll(int fd, void* data, size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        ssize_t n = ::recv(fd, p, size, 0);
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Opens a loopback listener on a port of the kernel's choice: sin_port stays 0 for bind, and
// getsockname then tells which port was given. Returns the descriptor, or -1 with `*port` left as
// it was.
int Listen(int* port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return -1;
    *port = ntohs(a.sin_port);
    return fd;
}

// Raw TCP: every line feed ends a message, and each message gets `reply`.
void ServeRaw(int fd, const std::string& reply) {
    // Nagle's algorithm could hold back a small reply until earlier data is acknowledged, and that
    // wait would show up in the clients' figures.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char buffer[65536];
    for (;;) {
        // The data is scanned for line feeds and not kept, so the split into segments does not
        // matter: a message cut in two is answered when its line feed arrives, and two messages in
        // one recv get two replies.
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i)
            if (buffer[i] == '\n' && !SendAll(fd, reply.data(), reply.size()))
                return;
    }
}

// Builds an RPC reply in XDR form: big-endian 32-bit words, and byte strings with their length in
// front and zeros up to the next multiple of four.
struct Xdr {
    std::vector<uint8_t> bytes;
    void U32(uint32_t v) {
        uint32_t be = htonl(v);
        const auto* p = reinterpret_cast<const uint8_t*>(&be);
        bytes.insert(bytes.end(), p, p + 4);
    }
    void Opaque(const char* data, size_t size) {
        U32(static_cast<uint32_t>(size));
        bytes.insert(bytes.end(), data, data + size);
        // The outer % 4 keeps a size that is already a multiple of four from getting four needless
        // zeros: size 5 gives (4 - 1) % 4 = 3, size 8 gives (4 - 0) % 4 = 0.
        bytes.resize(bytes.size() + ((4 - size % 4) % 4), 0);
    }
};

// Reads the big-endian word at a byte offset. An offset beyond the message gives 0, so a short
// call yields zero fields and no read past the end. memcpy is used because the offset need not be
// aligned for a uint32_t.
uint32_t At(const std::vector<uint8_t>& b, size_t offset) {
    if (offset + 4 > b.size())
        return 0;
    uint32_t v;
    std::memcpy(&v, b.data() + offset, 4);
    return ntohl(v);
}

// ONC RPC over TCP (record marking): the portmapper's GETPORT, which names
// `corePort`, and the VXI-11 core channel's create_link, device_write,
// device_read, device_clear, read_stb and destroy_link. Each message written
// (device_write with END) gets `reply`, read with device_read in pieces of
// the client's request size, END with the last.
void ServeRpc(int fd, const std::string& reply, int corePort) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::vector<uint8_t> call;
    // Kept over the calls of one connection, since a reply may take several device_read calls. It
    // counts down from reply.size() to 0, so the next byte to send is at reply.size() - pending.
    size_t pending = 0; // bytes of the reply not yet read
    Xdr out;
    for (;;) {
        call.clear();
        // A record may come in several fragments. The top bit of a fragment's mark says that it is
        // the last, the other 31 bits give its length; the fragments are joined in `call` before
        // anything is decoded.
        for (bool last = false; !last;) {
            uint32_t mark = 0;
            if (!RecvAll(fd, &mark, 4))
                return;
            mark = ntohl(mark);
            last = (mark & 0x80000000u) != 0;
            size_t size = mark & 0x7FFFFFFFu;
            size_t at = call.size();
            call.resize(at + size);
            if (!RecvAll(fd, call.data() + at, size))
                return;
        }
        // Offsets in an RPC call header: xid at 0, message type at 4, RPC version at 8, program at
        // 12, program version at 16, procedure at 20. The credentials start at 24.
        const uint32_t xid = At(call, 0), prog = At(call, 12), proc = At(call, 20);
        size_t args = 24;
        // Credentials and verifier have the same layout: a flavour word, a length word, and a body
        // padded to four bytes. Both must be stepped over to find the arguments. With two empty
        // bodies these start at 24 + 8 + 8 = 40; a body of 5 bytes would count as 8.
        args += 8 + ((At(call, args + 4) + 3) & ~3u); // credentials
        args += 8 + ((At(call, args + 4) + 3) & ~3u); // verifier
        // Room for the record mark, which can be filled in only when the length of the reply is
        // known.
        out.bytes.assign(4, 0);
        // The client matches a reply to its call by this number, so it goes back unchanged.
        out.U32(xid);
        out.U32(1); // reply
        out.U32(0); // accepted
        out.U32(0);
        out.U32(0); // null verifier
        out.U32(0); // success
        // Both the portmapper's and the core channel's connections are served by this function,
        // and the program number tells them apart. It is tested first because the procedure
        // numbers below have their meaning in the core channel only.
        if (prog == 100000) {
            out.U32(static_cast<uint32_t>(corePort));
        } else if (proc == 10) { // create_link
            // The create_link result: no error, link id 1, abort port 0, and 1 MiB as the largest
            // write the server takes. The link id is the same for every connection, as the state
            // is held per connection and the id is never looked at.
            out.U32(0);
            out.U32(1);
            out.U32(0);
            out.U32(1u << 20);
        } else if (proc == 11) { // device_write
            // The arguments are link id, I/O timeout, lock timeout, flags, then the data with its
            // length in front: hence flags at 12 and the length at 16. The data itself is not
            // looked at.
            const uint32_t flags = At(call, args + 12);
            const uint32_t size = At(call, args + 16);
            // Flag 0x08 is END. A write without it is just acknowledged, so a message sent in
            // pieces gets one reply. Setting `pending` anew also drops what was left unread of an
            // earlier reply.
            if ((flags & 0x08) != 0)
                pending = reply.size();
            out.U32(0);
            out.U32(size);
        } else if (proc == 12) { // device_read
            const uint32_t request = At(call, args + 4);
            // With the large reply of 1048580 bytes and a request size of 1048576, the first read
            // returns 1048576 bytes with reason 1 and leaves 4 pending; the second returns those 4
            // with reason 4. With nothing pending, the read gives an empty string and END.
            const size_t from = reply.size() - pending;
            const size_t count = std::min<size_t>(request, pending);
            pending -= count;
            out.U32(0);
            out.U32(pending == 0 ? 4 : 1); // END, or the request count
            out.Opaque(reply.data() + from, count);
        } else if (proc == 13) { // read_stb
            out.U32(0);
            out.U32(0);
        } else {
            // Other procedures, such as device_clear and destroy_link, get a bare "no error" word.
            out.U32(0);
        }
        // The mark counts the bytes after itself and has the last-fragment bit set. For the short
        // reply of 20 bytes: 24 of header, 12 of error, reason and length, 20 of data, so 56, or
        // 0x80000038. Mark and body go out in one send, so that the mark does not travel as a
        // small segment of its own.
        uint32_t mark = htonl(0x80000000u | static_cast<uint32_t>(out.bytes.size() - 4));
        std::memcpy(out.bytes.data(), &mark, 4);
        if (!SendAll(fd, out.bytes.data(), out.bytes.size()))
            return;
    }
}

// A fixed-reply server in a process of its own, on `cpu` (-1: anywhere):
// raw TCP, a portmapper and a VXI-11 core channel.
struct FixedServer {
    pid_t pid = -1;
    int rawPort = 0, portmapperPort = 0, corePort = 0;

    bool Start(const std::string& reply, int cpu) {
        // The listeners are opened before the fork, so that the parent knows the ports and can
        // connect at once: until the child gets to accept, the connections wait in the listen
        // backlog. No ready message is needed.
        int raw = Listen(&rawPort), pm = Listen(&portmapperPort), core = Listen(&corePort);
        if (raw < 0 || pm < 0 || core < 0)
            return false;
        pid = ::fork();
        if (pid == 0) {
            // The child inherits the affinity the benchmark has set for itself, so it must set its
            // own to get onto the second CPU. The threads it starts later inherit it in turn.
            if (cpu >= 0) {
                cpu_set_t set;
                CPU_ZERO(&set);
                CPU_SET(cpu, &set);
                ::sched_setaffinity(0, sizeof set, &set);
            }
            const int port = corePort;
            // The child never leaves this loop, so it does not run on into the parent's code, and
            // `reply`, which the detached threads hold by reference, stays valid for them. The
            // destructor in the parent ends the process.
            for (;;) {
                pollfd p[3] = {{raw, POLLIN, 0}, {pm, POLLIN, 0}, {core, POLLIN, 0}};
                if (::poll(p, 3, -1) <= 0)
                    continue;
                for (int i = 0; i < 3; ++i) {
                    if ((p[i].revents & POLLIN) == 0)
                        continue;
                    int fd = ::accept4(p[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
                    if (fd < 0)
                        continue;
                    // A thread for each connection, because several clients stay connected through
                    // a measurement and each blocks in recv between its turns. Listener 0 is the
                    // raw port; 1 and 2 are the portmapper and the core channel.
                    std::thread([fd, i, &reply, port] {
                        if (i == 0)
                            ServeRaw(fd, reply);
                        else
                            ServeRpc(fd, reply, port);
                        ::close(fd);
                    }).detach();
                }
            }
        }
        ::close(raw);
        ::close(pm);
        ::close(core);
        // Also false when the fork failed, as pid is then -1.
        return pid > 0;
    }
    // SIGKILL, since the child has no way out of its loop. waitpid then reaps it, so that no
    // zombie remains and its CPU is free before the next server starts.
    ~FixedServer() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// The simulator with its own portmapper, on `cpu` (-1: anywhere).
struct Simulator {
    pid_t pid = -1;
    int rawPort = 0, portmapperPort = 0;

    bool Start(int cpu) {
        int out[2];
        // O_CLOEXEC keeps both pipe ends out of the simulator; the copy dup2 makes on standard
        // output does not carry the flag and survives the exec.
        if (::pipe2(out, O_CLOEXEC) != 0)
            return false;
        std::string exe = g_buildDir + "/bin/kvx7720-sim";
        pid = ::fork();
        // If the exec fails, _exit leaves without running the parent's exit handlers and
        // destructors in the child. The pipe then closes, and the parent's read below ends with 0
        // and Start with false.
        if (pid == 0) {
            if (cpu >= 0) {
                cpu_set_t set;
                CPU_ZERO(&set);
                CPU_SET(cpu, &set);
                ::sched_setaffinity(0, sizeof set, &set);
            }
            ::dup2(out[1], STDOUT_FILENO);
            ::execl(exe.c_str(), exe.c_str(), "--port", "0", "--portmapper", "0", "--no-rpcbind",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        std::string text;
        // The text is gathered until "ready" appears, as the output may arrive in any number of
        // pieces. The parent has closed its own write end, so a simulator that dies early shows as
        // end of file. The wait of 10 seconds is per piece, not for the whole start.
        while (text.find("ready\n") == std::string::npos) {
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0)
                return false;
            char buf[256];
            ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0)
                return false;
            text.append(buf, static_cast<size_t>(n));
        }
        ::close(out[0]);
        // Takes the first "port " in the text, so the raw port must be printed ahead of the
        // portmapper's: "portmapper-port 123" contains "port " too.
        std::sscanf(text.c_str() + text.find("port "), "port %d", &rawPort);
        size_t pm = text.find("portmapper-port ");
        if (pm != std::string::npos)
            std::sscanf(text.c_str() + pm, "portmapper-port %d", &portmapperPort);
        return rawPort > 0 && portmapperPort > 0;
    }
    ~Simulator() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// ---------------------------------------------------------------- clients

struct Libraries {
    // The types of these pointers must agree with the functions that Load binds to them by name;
    // dlsym cannot check it.
    ViStatus (*viOpenDefaultRM)(ViPSession);
    ViStatus (*viOpen)(ViSession, ViConstRsrc, ViAccessMode, ViUInt32, ViPSession);
    ViStatus (*viClose)(ViObject);
    ViStatus (*viSetAttribute)(ViObject, ViAttr, ViAttrState);
    ViStatus (*viWrite)(ViSession, ViConstBuf, ViUInt32, ViPUInt32);
    ViStatus (*viRead)(ViSession, ViPBuf, ViUInt32, ViPUInt32);
    ViStatus (*init)(ViRsrc, ViBoolean, ViBoolean, ViPSession);
    ViStatus (*close)(ViSession);
    ViStatus (*errorQueryDetect)(ViSession, ViBoolean);
    ViStatus (*timeOut)(ViSession, ViInt32);
    ViStatus (*cmdStringQ)(ViSession, ViString, ViInt32, ViChar[]);

    bool Load() {
        ::setenv("KVX7720_VISA_LIBRARY", (g_buildDir + "/lib/liblanvisa.so").c_str(), 1);
        // KVX7720_VISA_LIBRARY is put into the environment before either library is loaded, so
        // their code finds it there from the start. RTLD_NOW makes an unresolved symbol fail here
        // and not in the middle of a measurement.
        void* v = ::dlopen((g_buildDir + "/lib/liblanvisa.so").c_str(), RTLD_NOW);
        void* d = ::dlopen((g_buildDir + "/lib/libkvx7720.so").c_str(), RTLD_NOW);
        if (v == nullptr || d == nullptr)
            return false;
        auto bind = [](void* h, auto& slot, const char* name) {
            // `slot` is a reference, so decltype gives a reference type, which has to be stripped
            // to get the function pointer type for the cast.
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(::dlsym(h, name));
            return slot != nullptr;
        };
        // The chain stops at the first symbol that is not found, and Load is then false. The
        // driver's functions have the prefix kvx7720_ in the library but not in the struct.
        return bind(v, viOpenDefaultRM, "viOpenDefaultRM") && bind(v, viOpen, "viOpen") &&
               bind(v, viClose, "viClose") && bind(v, viSetAttribute, "viSetAttribute") &&
               bind(v, viWrite, "viWrite") && bind(v, viRead, "viRead") &&
               bind(d, init, "kvx7720_init") && bind(d, close, "kvx7720_close") &&
               bind(d, errorQueryDetect, "kvx7720_errorQueryDetect") &&
               bind(d, timeOut, "kvx7720_timeOut") && bind(d, cmdStringQ, "kvx7720_cmdString_Q");
    }
} g_lib;

// One way of asking the query: returns false on failure.
using Ask = std::function<bool()>;

struct RawClient {
    int fd = -1;
    // Allocated once per client, so that no call pays for it within the timing. Its 4 MiB hold the
    // largest reply used here, 1048580 bytes, with room to spare.
    std::vector<char> buffer = std::vector<char>(4u << 20);
    explicit RawClient(int port) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            // The constructor cannot return a failure; the caller has to test fd before the first
            // query.
            fd = -1;
        }
    }
    ~RawClient() {
        if (fd >= 0)
            ::close(fd);
    }
    bool Query(const std::string& message) {
        // A short write counts as a failure. The messages are a few bytes long, so a loop would
        // only add to the floor that the others are measured against.
        if (::write(fd, message.data(), message.size()) != static_cast<ssize_t>(message.size()))
            return false;
        size_t got = 0;
        for (;;) {
            ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
            if (n <= 0)
                return false;
            got += static_cast<size_t>(n);
            // Looks at the last byte received and not through the data, which keeps the floor low.
            // It holds because one query is outstanding at a time and the reply's only line feed
            // is its last byte. A full buffer makes the next read ask for 0 bytes and ends in
            // false.
            if (buffer[got - 1] == '\n')
                return true;
        }
    }
};

struct VisaClient {
    ViSession rm = VI_NULL, vi = VI_NULL;
    std::vector<ViByte> buffer = std::vector<ViByte>(4u << 20);
    bool socket = false;
    bool Open(const std::string& resource) {
        // Decides below whether a line feed ends a read. A raw socket has no other mark for the
        // end of a message, while VXI-11 signals it with END.
        socket = resource.ends_with("SOCKET");
        if (g_lib.viOpenDefaultRM(&rm) < VI_SUCCESS ||
            g_lib.viOpen(rm, resource.c_str(), VI_NO_LOCK, 0, &vi) < VI_SUCCESS)
            return false;
        g_lib.viSetAttribute(vi, VI_ATTR_TMO_VALUE, 10000);
        g_lib.viSetAttribute(vi, VI_ATTR_TERMCHAR, '\n');
        g_lib.viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, socket);
        return true;
    }
    ~VisaClient() {
        if (vi != VI_NULL)
            g_lib.viClose(vi);
    }
    bool Query(const std::string& message) {
        ViUInt32 n = 0;
        if (g_lib.viWrite(vi, reinterpret_cast<const ViByte*>(message.data()),
                          static_cast<ViUInt32>(message.size()), &n) < VI_SUCCESS)
            return false;
        size_t got = 0;
        for (;;) {
            ViStatus st = g_lib.viRead(vi, buffer.data() + got,
                                       static_cast<ViUInt32>(buffer.size() - got), &n);
            if (st < VI_SUCCESS)
                return false;
            got += n;
            // VI_SUCCESS_MAX_CNT means that the count asked for was reached before the end of the
            // message, so more may follow. Other success codes mean the end. A full buffer ends
            // the loop too, as a further read would have a count of 0.
            if (st != VI_SUCCESS_MAX_CNT || got == buffer.size())
                return true;
        }
    }
};

struct DriverClient {
    ViSession vi = VI_NULL;
    std::vector<char> buffer = std::vector<char>(4u << 20);
    bool Open(const std::string& resource) {
        if (g_lib.init(const_cast<char*>(resource.c_str()), 0, 0, &vi) < VI_SUCCESS)
            return false;
        g_lib.timeOut(vi, 10000);
        // Detection must be on before the first query: it is what makes the driver send ";*ESR?"
        // along, and so the same bytes as the other clients send with `message`.
        return g_lib.errorQueryDetect(vi, VI_TRUE) >= VI_SUCCESS;
    }
    ~DriverClient() {
        if (vi != VI_NULL)
            g_lib.close(vi);
    }
    // Takes the bare query without ";*ESR?" and line feed, unlike the other two clients. Only
    // VI_SUCCESS itself passes, so a warning stops the benchmark as an error does.
    bool Query(const char* query) {
        return g_lib.cmdStringQ(vi, const_cast<char*>(query), static_cast<ViInt32>(buffer.size()),
                                buffer.data()) == VI_SUCCESS;
    }
};

// Takes its own copy, because nth_element reorders the values. With an even count it gives the
// upper of the two middle ones: of 4 values the third smallest. An empty list gives 0.
double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

struct Figures {
    double min = 0, median = 0;
};

// Interleaved rounds of `perRound` calls of each way; per way the min and
// median over the rounds of each round's median, in microseconds.
std::vector<Figures> Measure(const std::vector<Ask>& ways, int rounds, int perRound) {
    // One list per way with one median per round. Since main keeps `rounds` at 1 or more, the
    // lists are not empty when min_element is dereferenced at the end.
    std::vector<std::vector<double>> roundMedians(ways.size());
    for (int r = 0; r < rounds; ++r) {
        // The ways take turns call by call, so that whatever else the machine
        // does weighs on each alike.
        std::vector<std::vector<double>> us(ways.size());
        for (int i = 0; i < perRound; ++i) {
            // Each call of the turn starts with another way, so that none
            // always follows the same one.
            for (size_t k = 0; k < ways.size(); ++k) {
                // With 5 ways, turn 0 runs 0 1 2 3 4 and turn 1 runs 1 2 3 4 0. The results are
                // filed under `w`, so they come back in the order of `ways` whatever the order of
                // the calls.
                const size_t w = (static_cast<size_t>(i) + k) % ways.size();
                auto t0 = Clock::now();
                // One failed call gives up the whole measurement. The empty result is the sign of
                // it, which is why main compares the size with the number of ways.
                if (!ways[w]())
                    return {};
                us[w].push_back(
                    std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            }
        }
        for (size_t w = 0; w < ways.size(); ++w)
            roundMedians[w].push_back(Median(us[w]));
    }
    std::vector<Figures> out;
    for (auto& m : roundMedians)
        out.push_back({*std::min_element(m.begin(), m.end()), Median(m)});
    return out;
}

// A negative `cpu` lifts the pinning by setting every bit; the kernel leaves out the CPUs this
// process may not use.
void PinSelf(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (cpu < 0) {
        for (int i = 0; i < CPU_SETSIZE; ++i)
            CPU_SET(i, &set);
    } else {
        CPU_SET(cpu, &set);
    }
    ::sched_setaffinity(0, sizeof set, &set);
}

// The ratios are driver over base, so 10.50 against 10.00 prints as 1.050 x and above 1 means
// slower than the baseline. A base of 0 prints a ratio of 0 and avoids the division. The goal is
// just printed, not checked.
void Row(const char* what, const char* server, const char* placement, const Figures& base,
         const char* baseName, const Figures& driver, const char* goal) {
    std::printf("%-26s %-8s %-9s %-10s %9.2f %9.2f   %9.2f %9.2f   %5.3f x %5.3f x   %s\n", what,
                server, placement, baseName, base.min, base.median, driver.min, driver.median,
                base.min > 0 ? driver.min / base.min : 0,
                base.median > 0 ? driver.median / base.median : 0, goal);
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 9;
    bool quick = false;
    int profile = 0;
    bool profileLarge = false;
    for (int i = 1; i < argc; ++i) {
        // An option that needs a value but comes last falls through and is ignored, like an
        // unknown one. atoi gives 0 for text that is no number, and max makes that 1.
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (std::strcmp(argv[i], "--profile") == 0 && i + 1 < argc)
            profile = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--large") == 0)
            profileLarge = true;
    }
    if (!g_lib.Load()) {
        std::fprintf(stderr, "driver_query_bench: cannot load the libraries from %s/lib\n",
                     g_buildDir.c_str());
        return 1;
    }
    cpu_set_t allowed;
    ::sched_getaffinity(0, sizeof allowed, &allowed);
    // The first two CPUs this process is allowed to run on, which need not be 0 and 1 under
    // taskset or in a container.
    std::vector<int> cpus;
    for (int i = 0; i < CPU_SETSIZE && cpus.size() < 2; ++i)
        if (CPU_ISSET(i, &allowed))
            cpus.push_back(i);
    // With a single CPU the "two CPUs" rows run on that one as well; the goal printed for them
    // then follows the real placement, see `one` below.
    if (cpus.size() < 2)
        cpus.push_back(cpus.front());
    const int perRound = quick ? 200 : 1000;
    const char* query = "SOUR:FREQ?";
    // Must be what the driver makes of `query` with detection on, so that all clients send the
    // same 17 bytes and the server does the same work for them.
    const std::string message = std::string(query) + ";*ESR?\n";
    const std::string shortReply = "+1.00000000E+003;+0\n";
    // 61681 values of 17 characters make 1048577 bytes, the first length to reach 1 MiB. The last
    // comma becomes the semicolon that separates the two answers, and "+0" with its line feed
    // answers *ESR?, for 1048580 bytes in all.
    std::string largeReply;
    while (largeReply.size() < (1u << 20))
        largeReply += "+1.00000000E-001,";
    largeReply.back() = ';';
    largeReply += "+0\n";

    if (profile > 0) {
        // For a profiler (valgrind --tool=callgrind --toggle-collect=...):
        // the SOCKET query through the driver, then through liblanvisa alone,
        // `profile` times each, against the fixed-reply server (its 1 MiB
        // reply with --large).
        FixedServer server;
        if (!server.Start(profileLarge ? largeReply : shortReply, -1))
            return 1;
        const std::string socket =
            "TCPIP0::127.0.0.1::" + std::to_string(server.rawPort) + "::SOCKET";
        VisaClient visa;
        DriverClient driver;
        if (!visa.Open(socket) || !driver.Open(socket))
            return 1;
        for (int i = 0; i < profile; ++i)
            driver.Query(query);
        for (int i = 0; i < profile; ++i)
            visa.Query(message);
        return 0;
    }
    std::printf("min and median over %d interleaved rounds of each round's median, in us\n",
                rounds);
    std::printf("%-26s %-8s %-9s %-10s %9s %9s   %9s %9s   %-17s   %s\n", "case", "server", "cpus",
                "baseline", "base min", "base med", "drv min", "drv med", "ratio min / med",
                "goal");
    struct Placement {
        const char* name;
        int client, server;
    } placements[] = {{"one CPU", cpus[0], cpus[0]}, {"two CPUs", cpus[0], cpus[1]}};
    for (const Placement& p : placements) {
        // Comes before the clients are opened, so that threads they may start inherit the pinning.
        // The server's process inherits it too and then moves to its own CPU.
        PinSelf(p.client);
        // The fixed-reply server: a query as the panel sends it.
        {
            // Declared ahead of the clients on purpose: destructors run in reverse order, so the
            // clients close their sessions while the server still answers.
            FixedServer server;
            if (!server.Start(shortReply, p.server))
                return 1;
            ::setenv("KVX7720_PORTMAPPER_PORT", std::to_string(server.portmapperPort).c_str(), 1);
            const std::string socket =
                "TCPIP0::127.0.0.1::" + std::to_string(server.rawPort) + "::SOCKET";
            // Names no port, unlike the SOCKET resource. The portmapper's port is therefore put
            // into the environment first, anew for each server, as it differs every time.
            const std::string vxi11 = "TCPIP0::127.0.0.1::inst0::INSTR";
            RawClient raw(server.rawPort);
            VisaClient visaSocket, visaVxi11;
            DriverClient driverSocket, driverVxi11;
            if (raw.fd < 0 || !visaSocket.Open(socket) || !driverSocket.Open(socket) ||
                !visaVxi11.Open(vxi11) || !driverVxi11.Open(vxi11)) {
                std::fprintf(stderr, "driver_query_bench: cannot reach the fixed-reply server\n");
                return 1;
            }
            // The order here fixes the indices used in the rows: 0 raw, 1 liblanvisa over SOCKET,
            // 2 driver over SOCKET, 3 liblanvisa over VXI-11, 4 driver over VXI-11.
            auto f = Measure({[&] { return raw.Query(message); },
                              [&] { return visaSocket.Query(message); },
                              [&] { return driverSocket.Query(query); },
                              [&] { return visaVxi11.Query(message); },
                              [&] { return driverVxi11.Query(query); }},
                             rounds, perRound);
            if (f.size() != 5)
                return 1;
            const bool one = p.client == p.server;
            Row("query SOCKET", "fixed", p.name, f[0], "raw", f[2],
                one ? "<= 1.08 x" : "<= 1.05 x");
            // Here liblanvisa stands in the driver's columns, to show how much of the driver's
            // distance from the floor is already spent below it.
            Row("query SOCKET", "fixed", p.name, f[0], "raw", f[1], "(liblanvisa alone)");
            Row("query VXI-11", "fixed", p.name, f[3], "viWr+viRd", f[4], "<= 1.08 x");
        }
        // The same against the simulator.
        {
            Simulator sim;
            if (!sim.Start(p.server))
                return 1;
            ::setenv("KVX7720_PORTMAPPER_PORT", std::to_string(sim.portmapperPort).c_str(), 1);
            const std::string socket =
                "TCPIP0::127.0.0.1::" + std::to_string(sim.rawPort) + "::SOCKET";
            const std::string vxi11 = "TCPIP0::127.0.0.1::inst0::INSTR";
            RawClient raw(sim.rawPort);
            VisaClient visaVxi11;
            DriverClient driverSocket, driverVxi11;
            if (raw.fd < 0 || !driverSocket.Open(socket) || !visaVxi11.Open(vxi11) ||
                !driverVxi11.Open(vxi11)) {
                std::fprintf(stderr, "driver_query_bench: cannot reach the simulator\n");
                return 1;
            }
            auto f = Measure({[&] { return raw.Query(message); },
                              [&] { return driverSocket.Query(query); },
                              [&] { return visaVxi11.Query(message); },
                              [&] { return driverVxi11.Query(query); }},
                             rounds, perRound);
            if (f.size() != 4)
                return 1;
            // The simulator's own time is in both numerator and denominator and pulls the ratio
            // towards 1, so these rows carry a remark where the others have a goal.
            Row("query SOCKET", "sim", p.name, f[0], "raw", f[1], "(simulator's own cost in both)");
            Row("query VXI-11", "sim", p.name, f[2], "viWr+viRd", f[3], "(simulator)");
        }
        // A 1 MiB reply from the fixed-reply server.
        {
            FixedServer server;
            if (!server.Start(largeReply, p.server))
                return 1;
            ::setenv("KVX7720_PORTMAPPER_PORT", std::to_string(server.portmapperPort).c_str(), 1);
            const std::string socket =
                "TCPIP0::127.0.0.1::" + std::to_string(server.rawPort) + "::SOCKET";
            const std::string vxi11 = "TCPIP0::127.0.0.1::inst0::INSTR";
            VisaClient visaSocket, visaVxi11;
            DriverClient driverSocket, driverVxi11;
            if (!visaSocket.Open(socket) || !driverSocket.Open(socket) || !visaVxi11.Open(vxi11) ||
                !driverVxi11.Open(vxi11))
                return 1;
            // Far fewer calls than for the short reply, as each one moves a megabyte. There is no
            // raw client in this case; liblanvisa is the baseline on both transports.
            const int large = quick ? 10 : 40;
            auto f = Measure({[&] { return visaSocket.Query(message); },
                              [&] { return driverSocket.Query(query); },
                              [&] { return visaVxi11.Query(message); },
                              [&] { return driverVxi11.Query(query); }},
                             rounds, large);
            if (f.size() != 4)
                return 1;
            Row("1 MiB reply SOCKET", "fixed", p.name, f[0], "viWr+viRd", f[1], "<= 1.1 x");
            Row("1 MiB reply VXI-11", "fixed", p.name, f[2], "viWr+viRd", f[3], "<= 1.1 x");
        }
    }
    PinSelf(-1);
    return 0;
}
