/*
 * Runs the simulator as one process: a poll loop accepts connections and hands each to a thread of
 * its own. Run opens the log, prepares the instrument, binds the listeners and publishes the core
 * port before it prints ready, then loops until a byte arrives in the self-pipe. The connection
 * list is used by the thread in Run and by the destructor, not by connection threads, so it has no
 * lock; a thread reports its end through its done flag. Stopping first wakes sleeping threads and
 * then joins them.
 */
#include "sim/net/SimServer.h"

#include "sim/net/NetSocket.h"
#include "sim/net/OncRpc.h"
#include "sim/net/PortmapperClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace kvxsim {

namespace {

// The self-pipe that a signal handler writes to.
int g_wakeRead = -1;
// Both ends belong to the whole process, because RequestStop is static and a signal handler has no
// object to go by. They are -1 until a SimServer has made the pipe.
int g_wakeWrite = -1;

constexpr uint16_t kRpcbindPort = 111;
constexpr int kRpcbindTimeoutMs = 1000;
// Caps a portmapper call on both transports: it sizes the UDP receive buffer and limits a TCP
// record.
constexpr size_t kMaxDatagram = 8800;

} // namespace

// The front ends read the member commandLine_, since the parameter has been moved from by then.
// This relies on the header declaring commandLine_, instrument_ and stop_ ahead of them.
SimServer::SimServer(SimCommandLine commandLine)
    : commandLine_(std::move(commandLine)), instrument_(commandLine_.options),
      raw_(instrument_, stop_, commandLine_.options.maxMessage,
           std::chrono::milliseconds(commandLine_.connectionTimeoutMs)),
      vxi11_(instrument_, commandLine_.options.maxMessage,
             std::chrono::milliseconds(commandLine_.connectionTimeoutMs)) {
    // One pipe serves every SimServer in the process and stays open. Non-blocking ends keep a
    // signal handler from hanging in write. A failure leaves g_wakeRead at -1, which Run checks
    // first.
    if (g_wakeRead < 0) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            g_wakeRead = fds[0];
            g_wakeWrite = fds[1];
        }
    }
}

SimServer::~SimServer() {
    // After a full Run this finds no connections left. The joins matter because destroying a
    // std::thread that is still joinable terminates the process.
    stop_.Set();
    vxi11_.Stop();
    ReapConnections(true);
}

void SimServer::RequestStop() {
    if (g_wakeWrite >= 0) {
        char byte = 1;
        // The result can be ignored: if the pipe is full, a byte is already waiting there and Run
        // wakes anyway.
        [[maybe_unused]] ssize_t n = ::write(g_wakeWrite, &byte, 1);
    }
}

bool SimServer::Bind(std::FILE* err) {
    std::string error;
    in_addr any = commandLine_.listen;
    rawListener_ = ListenTcp(any, static_cast<uint16_t>(commandLine_.rawPort), error);
    // Each later listener is tried only when the one before it is valid, so the error text of a
    // failed one is not overwritten before it is printed.
    if (rawListener_.Valid())
        coreListener_ = ListenTcp(any, static_cast<uint16_t>(commandLine_.vxi11Port), error);
    if (coreListener_.Valid())
        abortListener_ = ListenTcp(any, 0, error);
    if (abortListener_.Valid() && commandLine_.portmapperPort >= 0) {
        // TCP and UDP on one port number; with port 0 the TCP port is chosen
        // first and UDP follows it, trying again if that number is taken.
        for (int attempt = 0; attempt < 20; ++attempt) {
            // On a retry ListenTcp runs while the socket of the failed attempt is still open, so
            // the system picks another number. A fixed port gets a single attempt: with 1111, a
            // taken UDP port ends the loop at once.
            portmapperTcp_ =
                ListenTcp(any, static_cast<uint16_t>(commandLine_.portmapperPort), error);
            if (!portmapperTcp_.Valid())
                break;
            portmapperUdp_ = BindUdp(any, BoundPort(portmapperTcp_.Get()), error);
            if (portmapperUdp_.Valid() || commandLine_.portmapperPort != 0)
                break;
        }
        // Dropping the TCP half as well lets the check of portmapperTcp_ below stand for both
        // sockets.
        if (!portmapperUdp_.Valid())
            portmapperTcp_.Reset();
    }
    bool ok = abortListener_.Valid() && (commandLine_.portmapperPort < 0 || portmapperTcp_.Valid());
    if (!ok) {
        std::fprintf(err, "kvx7720-sim: %s\n", error.c_str());
        return false;
    }
    // Read back from the sockets, because with port 0 the system chose the numbers.
    corePort_ = BoundPort(coreListener_.Get());
    vxi11_.SetAbortPort(BoundPort(abortListener_.Get()));
    return true;
}

void SimServer::RegisterWithRpcbind(std::FILE* err) {
    in_addr loopback{};
    loopback.s_addr = htonl(INADDR_LOOPBACK);
    PortmapperClient rpcbind(loopback, kRpcbindPort, kRpcbindTimeoutMs);
    std::optional<bool> set = rpcbind.Set(kVxi11CoreProgram, kVxi11Version, kIpProtoTcp, corePort_);
    if (!set)
        return; // no rpcbind runs: clients use the port printed, or --portmapper
    if (!*set) {
        // Registered already, by a simulator before this one (maybe one that
        // was killed): the newest simulator takes the registration over.
        rpcbind.Unset(kVxi11CoreProgram, kVxi11Version);
        set = rpcbind.Set(kVxi11CoreProgram, kVxi11Version, kIpProtoTcp, corePort_);
    }
    // The second Set may bring no answer either, hence the test for a value before it is read.
    registeredWithRpcbind_ = set && *set;
    if (!registeredWithRpcbind_)
        std::fprintf(err, "kvx7720-sim: rpcbind refused the VXI-11 registration\n");
}

void SimServer::UnregisterFromRpcbind() {
    // The flag makes a second call do nothing, and keeps a simulator that never registered from
    // asking rpcbind at all.
    if (!registeredWithRpcbind_)
        return;
    in_addr loopback{};
    loopback.s_addr = htonl(INADDR_LOOPBACK);
    PortmapperClient rpcbind(loopback, kRpcbindPort, kRpcbindTimeoutMs);
    // Only our own registration: a newer simulator may have taken it over.
    if (rpcbind.GetPort(kVxi11CoreProgram, kVxi11Version, kIpProtoTcp) == corePort_)
        rpcbind.Unset(kVxi11CoreProgram, kVxi11Version);
    registeredWithRpcbind_ = false;
}

void SimServer::Accept(int listener, Port port, const std::function<void(int)>& serve) {
    UniqueFd fd(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    if (!fd.Valid())
        return;
    // Finished connections go first, so that they do not count against the limit below.
    ReapConnections(false);
    size_t onPort = 0;
    for (const auto& c : connections_)
        onPort += c->port == port ? 1 : 0;
    if (onPort >= static_cast<size_t>(commandLine_.maxClients))
        return; // closed at once: the client sees the connection end
    // A client that stops reading does not hold its thread for ever.
    timeval sendTimeout{commandLine_.connectionTimeoutMs / 1000,
                        (commandLine_.connectionTimeoutMs % 1000) * 1000};
    // The time-out was split into seconds and microseconds: 1500 ms gives 1 s and 500000 us.
    if (::setsockopt(fd.Get(), SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout) != 0)
        return; // without the bound the connection is not served
    auto connection = std::make_unique<Connection>();
    // The descriptor must be in place before the thread starts, as the thread reads it at once.
    // The pointer c stays good when the unique_ptr moves into the list, since the Connection
    // itself does not move.
    connection->fd = std::move(fd);
    connection->port = port;
    Connection* c = connection.get();
    // serve is captured by copy: the reference names a temporary std::function made from one of
    // Run's lambdas, which is gone soon after Accept returns.
    c->thread = std::thread([c, serve] {
        serve(c->fd.Get());
        // Ends the connection now; the descriptor is closed once joined.
        ::shutdown(c->fd.Get(), SHUT_RDWR);
        // Set last, because from here on ReapConnections may join this thread and destroy the
        // Connection.
        c->done = true;
    });
    connections_.push_back(std::move(connection));
}

void SimServer::ReapConnections(bool all) {
    for (auto it = connections_.begin(); it != connections_.end();) {
        Connection& c = **it;
        // Breaks the thread out of a blocking receive or send, which the join below would
        // otherwise have to wait for. The descriptor is still open here, so its number cannot have
        // passed to another socket.
        if (all && !c.done)
            ::shutdown(c.fd.Get(), SHUT_RDWR);
        if (all || c.done) {
            c.thread.join();
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
}

int SimServer::Run(std::FILE* out, std::FILE* err) {
    if (g_wakeRead < 0) {
        std::fprintf(err, "kvx7720-sim: cannot create the wake-up pipe\n");
        return 1;
    }
    if (!commandLine_.logPath.empty() &&
        !instrument_.OpenLog(commandLine_.logPath, commandLine_.logMax)) {
        std::fprintf(err, "kvx7720-sim: cannot open log %s: %s\n", commandLine_.logPath.c_str(),
                     std::strerror(errno));
        return 1;
    }
    // Faults and errors are in place before a port opens, so the first client already meets them.
    instrument_.SetFaults(commandLine_.faults);
    for (const auto& [code, message] : commandLine_.errors)
        instrument_.QueueError(code, message);
    if (!Bind(err))
        return 1;

    // The table is filled before the loop serves its first call. One number does for TCP and UDP
    // because Bind made them match.
    if (portmapperTcp_.Valid()) {
        uint32_t port = BoundPort(portmapperTcp_.Get());
        portmapper_.Set({kPortmapperProgram, kPortmapperVersion, kIpProtoTcp, port});
        portmapper_.Set({kPortmapperProgram, kPortmapperVersion, kIpProtoUdp, port});
        portmapper_.Set({kVxi11CoreProgram, kVxi11Version, kIpProtoTcp, corePort_});
    }
    if (commandLine_.rpcbind)
        RegisterWithRpcbind(err);

    std::fprintf(out, "port %u\n", BoundPort(rawListener_.Get()));
    std::fprintf(out, "vxi11-port %u\n", corePort_);
    if (portmapperTcp_.Valid())
        std::fprintf(out, "portmapper-port %u\n", BoundPort(portmapperTcp_.Get()));
    std::fprintf(out, "ready\n");
    // Output to a pipe is normally held in a buffer, so without the flush a parent process waiting
    // for the ready line might not see it.
    std::fflush(out);

    auto serveRaw = [this](int fd) { raw_.Serve(fd); };
    auto serveCore = [this](int fd) { vxi11_.ServeCore(fd); };
    auto serveAbort = [this](int fd) { vxi11_.ServeAbort(fd); };
    auto servePortmapper = [this](int fd) {
        RecordReader reader;
        ConnectionTimer timer(std::chrono::milliseconds(commandLine_.connectionTimeoutMs));
        std::string_view record;
        while (reader.Next(fd, kMaxDatagram, record, &timer) == RecordStatus::Ok) {
            auto reply = portmapper_.Serve(record);
            if (reply && !WriteRecord(fd, *reply))
                break;
            timer.Update(true, reader.Pending());
        }
    };

    for (;;) {
        // The order fixes the indexes used below: 0 is the pipe, 1 raw, 2 core, 3 abort, and 4 and
        // 5 exist only with a portmapper.
        std::vector<pollfd> fds = {{g_wakeRead, POLLIN, 0},
                                   {rawListener_.Get(), POLLIN, 0},
                                   {coreListener_.Get(), POLLIN, 0},
                                   {abortListener_.Get(), POLLIN, 0}};
        if (portmapperTcp_.Valid()) {
            fds.push_back({portmapperTcp_.Get(), POLLIN, 0});
            fds.push_back({portmapperUdp_.Get(), POLLIN, 0});
        }
        // The time-out only lets finished connections be reaped.
        int ready = ::poll(fds.data(), fds.size(), 500);
        // An interrupted poll is no failure: it takes the next branch, and a byte written by the
        // signal handler is found on the next round.
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0) {
            ReapConnections(false);
            continue;
        }
        // The byte is never read, so a stop requested before the loop began is still seen here.
        if (fds[0].revents)
            break;
        if (fds[1].revents & POLLIN)
            Accept(fds[1].fd, kRawPort, serveRaw);
        if (fds[2].revents & POLLIN)
            Accept(fds[2].fd, kCorePort, serveCore);
        if (fds[3].revents & POLLIN)
            Accept(fds[3].fd, kAbortPort, serveAbort);
        if (fds.size() > 4 && (fds[4].revents & POLLIN))
            Accept(fds[4].fd, kPortmapperPort, servePortmapper);
        if (fds.size() > 5 && (fds[5].revents & POLLIN)) {
            char buffer[kMaxDatagram];
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            // One datagram is one whole call, without record marks. MSG_DONTWAIT keeps this loop,
            // which accepts for all the ports, from blocking if no datagram is there after all.
            ssize_t n = ::recvfrom(fds[5].fd, buffer, sizeof buffer, MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n > 0) {
                auto reply = portmapper_.Serve(std::string_view(buffer, static_cast<size_t>(n)));
                if (reply)
                    ::sendto(fds[5].fd, reply->data(), reply->size(), MSG_DONTWAIT,
                             reinterpret_cast<sockaddr*>(&from), fromLength);
            }
        }
    }

    // Stop: no new clients, the registration goes, then every connection ends.
    rawListener_.Reset();
    coreListener_.Reset();
    abortListener_.Reset();
    portmapperTcp_.Reset();
    portmapperUdp_.Reset();
    UnregisterFromRpcbind();
    // Both calls must come before the joins, since shutting down a socket does not wake a thread
    // that sleeps on a condition variable.
    stop_.Set();
    vxi11_.Stop();
    ReapConnections(true);
    return 0;
}

} // namespace kvxsim
