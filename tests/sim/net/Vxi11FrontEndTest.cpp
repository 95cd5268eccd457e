// The VXI-11 core and abort channels of the real kvx7720-sim process, found
// through the simulator's own portmapper on a free port (parallel-safe).
#include "sim/net/RunProgram.h"
#include "sim/net/SimTestUtil.h"
#include "sim/net/Vxi11Client.h"

#include "sim/net/OncRpc.h"
#include "sim/net/PortmapperClient.h"
#include "support/SimProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace simtest;
using kvxtest::ReadLines;
using kvxtest::SimProcess;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t kCore = 0x0607AF;
// The reasons are bits and can be combined: a read that takes exactly the last byte asked for
// reports 4 | 1 = 5.
constexpr int32_t kReasonRequestCount = 1, kReasonTermChar = 2, kReasonEnd = 4;
constexpr int32_t kInvalidLink = 4, kDeviceNotAccessible = 3, kDeviceLocked = 11, kNoLockHeld = 12,
                  kIoTimeout = 15, kAbort = 23;

// Fixture that gives each test its own simulator process, log file and ports, since googletest
// builds a new object per test. A test calls Start first, with its extra options, and then opens
// clients on corePort_. The simulator is ended with sim_ when the fixture goes.
class Vxi11FrontEnd : public ::testing::Test {
protected:
    // Returns void because the ASSERT_ macros can only be used in functions that do.
    void Start(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--port", "0", "--portmapper", "0", "--log", log_};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(sim_.Start(kvxtest::SimulatorPath(), args)) << sim_.Error();
        ASSERT_NE(sim_.Port("portmapper-port"), 0);
        // The core port is taken from the portmapper over TCP, the way a real client finds it, and
        // not from the simulator's printed vxi11-port.
        auto port = PortmapperGetPort(sim_.Port("portmapper-port"), false, kCore, 1);
        ASSERT_TRUE(port);
        corePort_ = static_cast<int>(*port);
    }
    // A connected client with one link.
    int32_t Link(Vxi11Client& client) {
        CreateLinkResult link = client.CreateLink();
        // EXPECT_, not ASSERT_, as this function returns a value. After a failure the caller goes
        // on with the lid it got.
        EXPECT_EQ(link.error, 0);
        return link.lid;
    }
    std::string log_ = TempPath("log");
    SimProcess sim_;
    int corePort_ = 0;
};

TEST_F(Vxi11FrontEnd, PortmapperAnswersForTheCoreChannel) {
    Start();
    int pm = sim_.Port("portmapper-port");
    for (bool udp : {false, true}) {
        EXPECT_EQ(PortmapperGetPort(pm, udp, kCore, 1), uint32_t(sim_.Port("vxi11-port"))) << udp;
        // A program that is not registered is answered with port 0, which differs from nullopt,
        // the result when no answer came.
        EXPECT_EQ(PortmapperGetPort(pm, udp, 0x20000001, 1), 0u) << udp;
    }
    // Nobody else changes its table.
    in_addr loopback{};
    loopback.s_addr = htonl(INADDR_LOOPBACK);
    kvxsim::PortmapperClient client(loopback, uint16_t(pm), 2000);
    EXPECT_EQ(client.Set(kCore, 1, 6, 9), false);
    EXPECT_EQ(client.Unset(kCore, 1), false);
    // Asked again after both refused changes: the entry must be neither the 9 that Set offered nor
    // gone.
    EXPECT_EQ(client.GetPort(kCore, 1, 6), uint32_t(sim_.Port("vxi11-port")));
    // Debian's rpcinfo calls the portmapper's null procedure over TCP and UDP.
    // It consults the system's rpcbind on the way, so this peer check runs
    // only where one answers.
    if (RunProgram({"rpcinfo", "-p", "127.0.0.1"}, 10s).exitCode == 0) {
        for (const char* transport : {"-t", "-u"}) {
            // The -n option names the port to call, needed because this portmapper listens on a
            // free port and not on the usual 111.
            ProgramResult result = RunProgram(
                {"rpcinfo", "-n", std::to_string(pm), transport, "127.0.0.1", "100000", "2"}, 10s);
            EXPECT_EQ(result.exitCode, 0) << transport << ": " << result.output;
            EXPECT_NE(result.output.find("ready and waiting"), std::string::npos)
                << result.output;
        }
    }
    // The core and abort channels have their null procedure too.
    Vxi11Client core(corePort_);
    // Compares an optional with an empty string: a null call that succeeds has empty results,
    // while a failed one is nullopt and unequal.
    EXPECT_EQ(core.Rpc().Call(kCore, 1, 0, ""), "");
    // The abort port is known only from the reply to create_link, so a link has to be made first.
    RpcConnection abort(int(core.CreateLink().abortPort));
    EXPECT_EQ(abort.Call(kCore + 1, 1, 0, ""), "");
}

TEST_F(Vxi11FrontEnd, LinkWriteReadAndDestroy) {
    Start({"--serial", "VXI0007"});
    Vxi11Client client(corePort_);
    CreateLinkResult link = client.CreateLink("inst0");
    ASSERT_EQ(link.error, 0);
    EXPECT_GT(link.lid, 0);
    // VXI-11 requires a device to accept at least 1024 bytes per write.
    EXPECT_GE(link.maxRecvSize, 1024u);
    EXPECT_NE(link.abortPort, 0u);
    auto idn = client.Query(link.lid, "*IDN?\n");
    ASSERT_TRUE(idn);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(idn->rfind("ZORVANTIX,Q7720,VXI0007,", 0), 0u) << *idn;
    // This message has no line feed, so END alone terminates it. The colon after the semicolon
    // returns to the root of the command tree before the query.
    EXPECT_EQ(LeadingNumber(client.Query(link.lid, "SOUR:FREQ 3000;:SOUR:FREQ?")), 3000.0);
    // A message is complete on END, however many writes it took.
    EXPECT_EQ(client.Write(link.lid, "*ID", 0).first, 0);
    // Flags 0 left END off, so the simulator holds only half a query and the read runs into its
    // 100 ms timeout. The next write completes it to "*IDN?".
    EXPECT_EQ(client.Read(link.lid, 4096, 100).error, kIoTimeout);
    EXPECT_EQ(client.Write(link.lid, "N?", kFlagEnd).first, 0);
    // Read returns the response as sent, with the line feed that Query had removed from idn.
    EXPECT_EQ(client.Read(link.lid).data, *idn + "\n");
    // Longer than maxRecvSize in one write is accepted as well.
    std::string longMessage = "*IDN?" + std::string(5000, ' ');
    EXPECT_EQ(client.Query(link.lid, longMessage), *idn);
    EXPECT_EQ(client.DestroyLink(link.lid), 0);
    // A destroyed link's id is no longer valid, even on the connection that created it.
    EXPECT_EQ(client.DestroyLink(link.lid), kInvalidLink);
    // One entry per complete message: the query sent in two writes appears once, the line feed of
    // the first is gone, and the long one keeps its 5000 spaces.
    EXPECT_EQ(ReadLines(log_), (std::vector<std::string>{"*IDN?", "SOUR:FREQ 3000;:SOUR:FREQ?",
                                                         "*IDN?", longMessage}));
}

TEST_F(Vxi11FrontEnd, ReadEndsOnEndRequestCountOrTermChar) {
    Start({"--serial", "A,B"});
    Vxi11Client client(corePort_);
    int32_t lid = Link(client);
    // Query strips the line feed, but the reads below see it, so it is put back for the
    // comparison.
    std::string response = *client.Query(lid, "*IDN?") + "\n";
    size_t comma = response.find(',');
    // The arguments of one read together with the reason and data it must return. A case writes
    // the query once and then performs its reads in order.
    struct Read {
        uint32_t requestSize;
        int32_t flags;
        char termChar;
        int32_t reason;
        std::string data;
    };
    struct Case {
        const char* name;
        std::vector<Read> reads;
    };
    // The second piece in the term char case runs from after the first comma through the next. In
    // "ZORVANTIX,Q7720," the commas are at 9 and 15, so its length is 15 - 9 = 6: "Q7720,". The
    // terminating character belongs to the data. A line feed that is also the last byte gives both
    // reasons, 2 | 4 = 6.
    const Case cases[] = {
        {"whole", {{4096, 0, '\n', kReasonEnd, response}}},
        {"exact size",
         {{uint32_t(response.size()), 0, '\n', kReasonEnd | kReasonRequestCount, response}}},
        {"in pieces",
         {{5, 0, '\n', kReasonRequestCount, response.substr(0, 5)},
          {4096, 0, '\n', kReasonEnd, response.substr(5)}}},
        {"term char",
         {{4096, kFlagTermChar, ',', kReasonTermChar, response.substr(0, comma + 1)},
          {4096, kFlagTermChar, ',', kReasonTermChar,
           response.substr(comma + 1, response.find(',', comma + 1) - comma)}}},
        {"term char ignored without the flag", {{4096, 0, ',', kReasonEnd, response}}},
        {"line feed as term char",
         {{4096, kFlagTermChar, '\n', kReasonTermChar | kReasonEnd, response}}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(client.Clear(lid), 0); // drops what the case before left unread
        ASSERT_EQ(client.Write(lid, "*IDN?").first, 0);
        for (const Read& r : c.reads) {
            ReadResult got = client.Read(lid, r.requestSize, 1000, r.flags, r.termChar);
            EXPECT_EQ(got.error, 0) << c.name;
            EXPECT_EQ(got.reason, r.reason) << c.name;
            EXPECT_EQ(got.data, r.data) << c.name;
        }
    }
    // Zero shows that no case queued an error. The term char case leaves part of its response
    // unread, and it is the Clear of the next case that keeps the new query from counting as an
    // interruption.
    EXPECT_EQ(LeadingNumber(client.Query(lid, "SYST:ERR?")), 0.0);
    // A new message discards what was left unread: query interrupted. A read
    // with nothing to say times out: query unterminated.
    ASSERT_EQ(client.Write(lid, "*IDN?").first, 0);
    EXPECT_EQ(client.Read(lid, 3).data, response.substr(0, 3));
    // The error query is itself the new message that interrupts the unread response, and it
    // reports the error it has just caused.
    EXPECT_EQ(LeadingNumber(client.Query(lid, "SYST:ERR?")), -410.0);
    EXPECT_EQ(client.Read(lid, 4096, 50).error, kIoTimeout);
    EXPECT_EQ(LeadingNumber(client.Query(lid, "SYST:ERR?")), -420.0);
    // Reading an error removes it from the queue, so 0 here means that -410 and -420 were queued
    // once each and nothing else was.
    EXPECT_EQ(LeadingNumber(client.Query(lid, "SYST:ERR?")), 0.0);
}

TEST_F(Vxi11FrontEnd, StatusByteAndDeviceClear) {
    Start();
    Vxi11Client client(corePort_);
    int32_t lid = Link(client);
    ASSERT_EQ(client.Write(lid, "*IDN?").first, 0);
    auto [error, stb] = client.ReadStb(lid);
    EXPECT_EQ(error, 0);
    // 0x10 is the message available bit of the status byte. Reading the status byte goes past the
    // response without consuming it.
    EXPECT_TRUE(stb & 0x10) << "message available while a response waits";
    // Device clear drops the waiting response and any half message.
    ASSERT_EQ(client.Write(lid, "SOUR:FR", 0).first, 0);
    EXPECT_EQ(client.Clear(lid), 0);
    EXPECT_FALSE(client.ReadStb(lid).second & 0x10);
    EXPECT_EQ(client.Read(lid, 4096, 100).error, kIoTimeout);
    // Had the half message survived the clear, the two would have joined to "SOUR:FR*IDN?" and no
    // identity would come back. With value_or(""), a failed query becomes an empty string, in
    // which the prefix is not found, so the check fails without dereferencing nullopt.
    EXPECT_EQ(client.Query(lid, "*IDN?").value_or("").rfind(kIdentityPrefix, 0), 0u);
    // Query has read the response to its end, so nothing is available any more.
    EXPECT_FALSE(client.ReadStb(lid).second & 0x10);
}

TEST_F(Vxi11FrontEnd, ErrorCodesForBadLinksNamesAndLocks) {
    Start();
    // Two connections with a link each, because locks are contested between links.
    Vxi11Client a(corePort_), b(corePort_);
    int32_t la = Link(a), lb = Link(b);
    const int32_t bad = 999999;
    EXPECT_EQ(a.Write(bad, "*IDN?").first, kInvalidLink);
    EXPECT_EQ(a.Read(bad).error, kInvalidLink);
    EXPECT_EQ(a.ReadStb(bad).first, kInvalidLink);
    EXPECT_EQ(a.Clear(bad), kInvalidLink);
    EXPECT_EQ(a.Lock(bad), kInvalidLink);
    EXPECT_EQ(a.DestroyLink(bad), kInvalidLink);
    for (const char* name : {"gpib0,5", "", "inst0x", "hislip0"})
        EXPECT_EQ(a.CreateLink(name).error, kDeviceNotAccessible) << name;
    // The name is matched without regard to case, and a number other than 0 is accepted. "inst0x"
    // above shows that a valid beginning is not enough.
    EXPECT_EQ(a.CreateLink("INST1").error, 0);

    EXPECT_EQ(a.Unlock(la), kNoLockHeld);
    EXPECT_EQ(a.Lock(la), 0);
    EXPECT_EQ(b.Write(lb, "*IDN?").first, kDeviceLocked);
    // With kFlagWaitLock the call waits for up to its 100 ms lock timeout and then fails with the
    // same code as the call without the flag.
    EXPECT_EQ(b.Write(lb, "*IDN?", kFlagEnd | kFlagWaitLock, 1000, 100).first, kDeviceLocked);
    EXPECT_EQ(b.Lock(lb), kDeviceLocked);
    // When the lock asked for with create_link is not granted in 50 ms, the whole create_link
    // fails.
    EXPECT_EQ(b.CreateLink("inst0", true, 50).error, kDeviceLocked);
    EXPECT_EQ(a.Query(la, "*IDN?").value_or("").rfind(kIdentityPrefix, 0), 0u);
    // A waiting lock is granted once the holder lets go.
    auto waiting = std::async(std::launch::async, [&] { return b.Lock(lb, kFlagWaitLock, 10000); });
    // It does not matter whether b's request is already waiting or arrives after this unlock: both
    // ways it gets the lock. The two threads use separate connections, so neither can read the
    // other's reply.
    EXPECT_EQ(a.Unlock(la), 0);
    EXPECT_EQ(waiting.get(), 0);
    // A holder that disconnects gives the lock up with its links.
    {
        Vxi11Client c(corePort_);
        // b still holds the lock from the wait above and must release it before c can create a
        // locked link.
        EXPECT_EQ(b.Unlock(lb), 0);
        CreateLinkResult locked = c.CreateLink("inst0", true, 0);
        EXPECT_EQ(locked.error, 0);
        EXPECT_EQ(a.Lock(la), kDeviceLocked);
    }
    // The simulator notices the closed connection in its own time, so this call waits for the lock
    // instead of expecting it at once.
    EXPECT_EQ(a.Lock(la, kFlagWaitLock, 10000), 0);
}

TEST_F(Vxi11FrontEnd, RpcErrorsAreAnsweredAndBadRecordsCloseOnlyTheirConnection) {
    Start({"--max-message", "4096"});
    Vxi11Client client(corePort_);
    struct Case {
        uint32_t program, version, procedure;
        std::string args;
        int acceptStat;
    };
    // An unknown procedure, program and version, then arguments that are too short. Six bytes end
    // within create_link's second word. Twelve bytes hold device_write's link and two timeouts,
    // but neither flags nor data.
    const Case cases[] = {
        {kCore, 1, 99, "", kvxsim::kRpcProcUnavail},
        {kCore + 2, 1, 10, "", kvxsim::kRpcProgUnavail},
        {kCore, 2, 10, "", kvxsim::kRpcProgMismatch},
        {kCore, 1, 10, std::string(6, '\0'), kvxsim::kRpcGarbageArgs},
        {kCore, 1, 11, std::string(12, '\0'), kvxsim::kRpcGarbageArgs},
    };
    for (const Case& c : cases) {
        int stat = -1;
        // The return value is nullopt for each of these, so only stat is compared. They share one
        // connection, and the link made on it afterwards shows that errors of this kind leave it
        // open.
        client.Rpc().Call(c.program, c.version, c.procedure, c.args, &stat);
        EXPECT_EQ(stat, c.acceptStat) << c.procedure;
    }
    int32_t lid = Link(client);
    // A message over the bound is discarded with an error; the link goes on.
    EXPECT_EQ(client.Write(lid, std::string(5000, 'x')).first, 0);
    // The write of 5000 bytes against a bound of 4096 still returned 0. The failure appears only
    // in the instrument's error queue, as -223, too much data.
    EXPECT_EQ(LeadingNumber(client.Query(lid, "SYST:ERR?")), -223.0);
    // A record far over the bound ends that connection only.
    Vxi11Client other(corePort_);
    int32_t otherLid = Link(other);
    std::string huge(1 << 20, 'x');
    // 1 << 20 bytes is 256 times the bound. RawRecord gives nullopt whether the connection breaks
    // during the send or before a reply. The other client was connected beforehand, so its query
    // shows that it was not affected.
    EXPECT_FALSE(client.Rpc().RawRecord(huge));
    EXPECT_EQ(other.Query(otherLid, "*IDN?").value_or("").rfind(kIdentityPrefix, 0), 0u);
}

TEST_F(Vxi11FrontEnd, CallsInFragmentsOrSeveralToASendAreAnsweredInOrder) {
    Start();
    // A plain socket is used because RpcConnection sends one whole record and waits for its reply,
    // which allows neither split nor joined sends.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(corePort_));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // A record mark is one big-endian word: the high bit flags the last fragment, the other 31
    // bits give its length.
    auto mark = [](uint32_t word) {
        kvxsim::XdrWriter w;
        w.U32(word);
        return w.Take();
    };
    auto sendAll = [&](const std::string& bytes) {
        // MSG_NOSIGNAL turns a connection closed by the peer into an error return, where SIGPIPE
        // would end the test program. A short send counts as failure.
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    };
    // Reads the next record and decodes it as the reply to xid. The caller names the call it
    // expects to be answered next, which is how the order is checked.
    auto results = [&](uint32_t xid) -> std::optional<std::string> {
        std::string reply;
        if (kvxsim::ReadRecord(fd, 1 << 20, reply) != kvxsim::RecordStatus::Ok)
            return std::nullopt;
        auto r = kvxsim::DecodeRpcReply(reply, xid);
        return r ? std::optional<std::string>(std::string(*r)) : std::nullopt;
    };

    // create_link in two fragments, the second mark split across sends.
    kvxsim::XdrWriter linkArgs;
    linkArgs.I32(1);
    linkArgs.Bool(false);
    linkArgs.U32(0);
    linkArgs.Opaque("inst0");
    std::string call = kvxsim::EncodeRpcCall(7, kCore, 1, 10, linkArgs.Data());
    std::string stream =
        mark(20) + call.substr(0, 20) + mark(0x80000000u | (call.size() - 20)) + call.substr(20);
    // The first mark takes bytes 0 to 3 and its fragment bytes 4 to 23, so the second mark starts
    // at 24 and a cut at 26 falls in its middle.
    ASSERT_TRUE(sendAll(stream.substr(0, 26)));
    ASSERT_TRUE(sendAll(stream.substr(26)));
    auto link = results(7);
    ASSERT_TRUE(link);
    kvxsim::XdrReader linkReply(*link);
    EXPECT_EQ(linkReply.I32(), 0);
    int32_t lid = linkReply.I32();

    // device_write and device_read in one send: both answered, in order.
    kvxsim::XdrWriter writeArgs;
    writeArgs.I32(lid);
    writeArgs.U32(2000);
    writeArgs.U32(0);
    writeArgs.I32(kFlagEnd);
    writeArgs.Opaque("*IDN?\n");
    kvxsim::XdrWriter readArgs;
    readArgs.I32(lid);
    readArgs.U32(4096);
    readArgs.U32(2000);
    readArgs.U32(0);
    readArgs.I32(0);
    readArgs.U32('\n');
    std::string write = kvxsim::EncodeRpcCall(8, kCore, 1, 11, writeArgs.Data());
    std::string read = kvxsim::EncodeRpcCall(9, kCore, 1, 12, readArgs.Data());
    // Both records arrive together, so the simulator must keep the bytes that follow the first one
    // and treat them as the next call.
    ASSERT_TRUE(
        sendAll(mark(0x80000000u | write.size()) + write + mark(0x80000000u | read.size()) + read));
    auto written = results(8);
    ASSERT_TRUE(written);
    kvxsim::XdrReader writeReply(*written);
    EXPECT_EQ(writeReply.I32(), 0);
    // The size counts the line feed: "*IDN?\n" is 6 bytes.
    EXPECT_EQ(writeReply.U32(), 6u);
    auto response = results(9);
    ASSERT_TRUE(response);
    kvxsim::XdrReader readReply(*response);
    EXPECT_EQ(readReply.I32(), 0);
    // END alone, as the identity is shorter than the 4096 bytes requested and no term char flag
    // was set.
    EXPECT_EQ(readReply.I32(), kReasonEnd);
    EXPECT_EQ(std::string(readReply.Opaque(4096)).rfind(kIdentityPrefix, 0), 0u);
    ::close(fd);
}

TEST_F(Vxi11FrontEnd, HungQueryTimesOutAndAbortEndsTheWait) {
    Start({"--hang-queries"});
    Vxi11Client client(corePort_);
    CreateLinkResult link = client.CreateLink();
    // The write succeeds although the query will never be answered. Only the read is affected by
    // the hang.
    ASSERT_EQ(client.Write(link.lid, "*IDN?").first, 0);
    EXPECT_EQ(client.Read(link.lid, 4096, 200).error, kIoTimeout);
    // The I/O timeout of 60 s is far longer than the loop below, 500 waits of 20 ms or about 10 s,
    // so the simulator does not end this read with kIoTimeout first.
    auto read =
        std::async(std::launch::async, [&] { return client.Read(link.lid, 4096, 60000).error; });
    // Abort until the read in progress has seen it (an abort before it started is ignored).
    for (int i = 0; i < 500 && read.wait_for(20ms) != std::future_status::ready; ++i)
        EXPECT_EQ(DeviceAbort(int(link.abortPort), link.lid), 0);
    // wait_for(0s) only looks at the state. It comes before get(), which would block for as long
    // as the read does.
    ASSERT_EQ(read.wait_for(0s), std::future_status::ready);
    EXPECT_EQ(read.get(), kAbort);
    // The abort channel checks the link id as well, even when nothing is in progress.
    EXPECT_EQ(DeviceAbort(int(link.abortPort), 424242), kInvalidLink);
}

TEST_F(Vxi11FrontEnd, DelayedResponseWaitsAndDropEndsTheConnection) {
    Start({"--reply-delay-ms", "300", "--drop-after", "2"});
    Vxi11Client client(corePort_);
    int32_t lid = Link(client);
    ASSERT_EQ(client.Write(lid, "*IDN?").first, 0);
    // Not yet due: a short read times out, and the response stays for the next.
    EXPECT_EQ(client.Read(lid, 4096, 20).error, kIoTimeout);
    // 5000 ms is well beyond the 300 ms delay, so a slow machine does not make this read time out.
    ReadResult late = client.Read(lid, 4096, 5000);
    EXPECT_EQ(late.error, 0);
    EXPECT_EQ(late.data.rfind(kIdentityPrefix, 0), 0u);
    // Second message after "*IDN?", and so the last that --drop-after 2 lets through.
    EXPECT_EQ(client.Write(lid, "*CLS").first, 0);
    // The third message drops the connection: no reply to its write.
    EXPECT_EQ(client.Write(lid, "*CLS").first, -1);
    // Only the connection was dropped: the process still accepts a new one and gives it a link.
    Vxi11Client next(corePort_);
    EXPECT_EQ(next.CreateLink().error, 0);
}

TEST_F(Vxi11FrontEnd, ClientLeavingMidMessageChangesNothing) {
    Start();
    Vxi11Client stays(corePort_);
    int32_t lid = Link(stays);
    {
        Vxi11Client leaves(corePort_);
        int32_t gone = Link(leaves);
        // Sent without END and cut off in the middle of "*RS". The part before the semicolon is a
        // complete command, yet it must not run either.
        ASSERT_EQ(leaves.Write(gone, "SOUR:FREQ 777;*RS", 0).first, 0);
    }
    EXPECT_EQ(stays.Query(lid, "*IDN?").value_or("").rfind(kIdentityPrefix, 0), 0u);
    // Ending the simulator first means the log is final when it is read. The assertion asks only
    // that it ended in time, not for a particular exit status.
    ASSERT_TRUE(sim_.Terminate());
    EXPECT_EQ(ReadLines(log_), std::vector<std::string>{"*IDN?"});
}

TEST_F(Vxi11FrontEnd, SharesOneInstrumentWithTheRawSocket) {
    Start();
    Vxi11Client client(corePort_);
    int32_t lid = Link(client);
    // Set through VXI-11 and read back through the raw socket below, which works only if both
    // front ends act on the same instrument state.
    ASSERT_EQ(client.Write(lid, "SOUR:FREQ 6500").first, 0);
    std::vector<std::string> rawArgs = {"lxi",       "scpi",      "--address",
                                        "127.0.0.1", "--port",    std::to_string(sim_.Port()),
                                        "--raw",     "SOUR:FREQ?"};
    ProgramResult raw = RunProgram(rawArgs, 20s);
    // The output holds standard error too, and LeadingNumber needs the number at the very start,
    // so an error message printed in its place fails the comparison.
    EXPECT_EQ(LeadingNumber(raw.output), 6500.0) << raw.output;
}

} // namespace
