// TCPIP INSTR sessions of the real liblanvisa.so against a scripted VXI-11
// device, for the protocol cases the simulator cannot be made to show.

#include "FakeVxi11Server.h"
#include "TempConfigDir.h"
#include "VisaLibrary.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// VXI-11 core procedure numbers. They serve as keys for planting errors in the fake and as the
// expected entries of its call log.
constexpr std::uint32_t kCreateLink = 10, kDeviceWrite = 11, kDeviceRead = 12, kDeviceReadStb = 13,
                        kDeviceClear = 15, kDestroyLink = 23;
// The END bit in the flags of a device_write.
constexpr std::uint32_t kEnd = 0x08;

// The members are built before SetUp opens the resource manager, so the private configuration
// folder is already in force by then. The portmapper port is set only later, just before viOpen,
// so these tests rely on the library not reading it before that.
class Vxi11FakeTest : public VisaTest {
protected:
    // Points the library at the fake's portmapper.
    void usePortmapper() {
        port_ = std::make_unique<ScopedEnv>("KVX7720_PORTMAPPER_PORT",
                                            std::to_string(fake.portmapperPort()));
    }
    ViSession openFake(const char* name = "TCPIP0::127.0.0.1::INSTR") {
        usePortmapper();
        return openOk(name);
    }
    // Closes the resource manager first, so its sessions end while the fake is still running and
    // the port variable is still set. Members are destroyed only after this returns.
    void TearDown() override {
        VisaTest::TearDown();
        port_.reset();
    }

    TempConfigDir config_;
    FakeVxi11Server fake;
    std::unique_ptr<ScopedEnv> port_;
};

// sizes and ends run in parallel, with one entry for each device_write the fake should see.
struct ChunkCase {
    const char* name;
    std::uint32_t maxRecvSize;
    std::size_t length;
    bool sendEnd;
    std::vector<std::size_t> sizes;
    std::vector<bool> ends;
};
void PrintTo(const ChunkCase& c, std::ostream* os) {
    *os << c.name;
}

class Vxi11Chunks : public Vxi11FakeTest, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(Vxi11Chunks, WritesAreChunkedToMaxRecvSizeWithEndOnTheLastOnly) {
    const ChunkCase& cc = GetParam();
    // Must be set before the session opens, because a VXI-11 device announces this limit in its
    // create_link reply.
    fake.maxRecvSize = cc.maxRecvSize;
    ViSession vi = openFake();
    ASSERT_EQ(visa.setAttribute(vi, VI_ATTR_SEND_END_EN, cc.sendEnd), VI_SUCCESS);
    std::string message;
    // The letters repeat every 26 bytes, so with 16-byte chunks the second starts at 'q', and a
    // swapped or repeated chunk shows up in the joined text.
    for (std::size_t i = 0; i < cc.length; ++i)
        message += static_cast<char>('a' + i % 26);
    ViUInt32 n = 0;
    ASSERT_EQ(visa.write(vi, reinterpret_cast<ViConstBuf>(message.data()),
                         static_cast<ViUInt32>(message.size()), &n),
              VI_SUCCESS);
    EXPECT_EQ(n, message.size());
    std::vector<FakeVxi11Server::Write> writes = fake.writes();
    std::string joined;
    std::vector<std::size_t> sizes;
    std::vector<bool> ends;
    for (const auto& w : writes) {
        joined += w.data;
        sizes.push_back(w.data.size());
        // Looks at the END bit alone; other flags do not affect the result.
        ends.push_back((w.flags & kEnd) != 0);
    }
    EXPECT_EQ(joined, message);
    EXPECT_EQ(sizes, cc.sizes);
    EXPECT_EQ(ends, cc.ends);
}

// 40 bytes at a limit of 16 go out as 16, 16 and 8. ExactMultiple checks that 32 bytes take two
// writes, with END on the second and no empty write after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Vxi11Chunks,
    ::testing::Values(ChunkCase{"ThreeChunks", 16, 40, true, {16, 16, 8}, {false, false, true}},
                      ChunkCase{"ExactMultiple", 16, 32, true, {16, 16}, {false, true}},
                      ChunkCase{"WithoutEnd", 16, 40, false, {16, 16, 8}, {false, false, false}},
                      ChunkCase{"OneChunk", 1024, 10, true, {10}, {true}}),
    [](const auto& info) { return std::string(info.param.name); });

// The echoed reply is 20 characters plus "=ok\n", 24 bytes in all, so a full read has to join six
// pieces of four.
TEST_F(Vxi11FakeTest, ReadsLoopOnTheReasonBitsUntilTheEnd) {
    fake.readPiece = 4; // the device hands out four bytes per device_read
    ViSession vi = openFake();
    std::string reply;
    ASSERT_EQ(visa.puts(vi, "0123456789ABCDEFGHIJ\n"), VI_SUCCESS);
    EXPECT_EQ(visa.gets(vi, &reply), VI_SUCCESS);
    EXPECT_EQ(reply, "0123456789ABCDEFGHIJ=ok\n");

    ASSERT_EQ(visa.puts(vi, "0123456789ABCDEFGHIJ\n"), VI_SUCCESS);
    // Ten bytes end in the middle of the third piece. The count fills before the end of the reply,
    // and the rest has to stay available for the reads below.
    EXPECT_EQ(visa.gets(vi, &reply, 10), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(reply, "0123456789");
    ASSERT_EQ(visa.setAttribute(vi, VI_ATTR_TERMCHAR, 'F'), VI_SUCCESS);
    ASSERT_EQ(visa.setAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    EXPECT_EQ(visa.gets(vi, &reply), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(reply, "ABCDEF");
    // The termination character is still enabled, but no 'F' is left, so the end of the reply
    // finishes this read with plain VI_SUCCESS.
    EXPECT_EQ(visa.gets(vi, &reply), VI_SUCCESS);
    EXPECT_EQ(reply, "GHIJ=ok\n");
}

TEST_F(Vxi11FakeTest, LargeReplyArrivesWhole) {
    // The values run from 0 to 250 and repeat every 251 bytes, so lost or shifted data does not
    // match. Byte 10 occurs many times and must not end the read.
    std::string big(1 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 131 % 251); // any byte value, line feeds included
    fake.reply = big;
    ViSession vi = openFake();
    ASSERT_EQ(visa.setAttribute(vi, VI_ATTR_TMO_VALUE, 10000), VI_SUCCESS);
    ASSERT_EQ(visa.puts(vi, "CURVE?\n"), VI_SUCCESS);
    std::string reply;
    // The 16 spare bytes keep the count from filling, so VI_SUCCESS can only come from the end of
    // the reply.
    EXPECT_EQ(visa.gets(vi, &reply, static_cast<ViUInt32>(big.size() + 16)), VI_SUCCESS);
    EXPECT_EQ(reply.size(), big.size());
    EXPECT_TRUE(reply == big) << "reply differs from what the device sent";
}

// procedure selects both the call that the fake fails and the VISA function the test uses to reach
// it.
struct ErrorCase {
    const char* name;
    std::uint32_t procedure;
    std::int32_t deviceError;
    ViStatus expected;
};
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class Vxi11DeviceErrors : public Vxi11FakeTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(Vxi11DeviceErrors, DeviceErrorsBecomeStatuses) {
    const ErrorCase& ec = GetParam();
    // Planted before any session opens, since create_link already runs inside viOpen.
    fake.errors[ec.procedure] = ec.deviceError;
    if (ec.procedure == kCreateLink) {
        usePortmapper();
        // Starts nonzero so the check below proves that a failed open resets the handle. openFake
        // is no use here because it expects success.
        ViSession vi = 777;
        EXPECT_EQ(visa.open(rm, "TCPIP0::127.0.0.1::inst0::INSTR", VI_NO_LOCK, 0, &vi),
                  ec.expected);
        EXPECT_EQ(vi, static_cast<ViSession>(VI_NULL));
        return;
    }
    ViSession vi = openFake();
    ViStatus st = VI_SUCCESS;
    std::string reply;
    ViUInt16 stb = 0;
    // A procedure without a case here leaves st at VI_SUCCESS, so a new row expecting an error
    // fails until its call is added.
    switch (ec.procedure) {
    case kDeviceWrite:
        st = visa.puts(vi, "X\n");
        break;
    case kDeviceRead:
        ASSERT_EQ(visa.puts(vi, "X\n"), VI_SUCCESS);
        st = visa.gets(vi, &reply);
        break;
    case kDeviceReadStb:
        st = visa.readSTB(vi, &stb);
        break;
    case kDeviceClear:
        st = visa.clear(vi);
        break;
    }
    EXPECT_EQ(st, ec.expected);
}

// One device error gives the same status whichever call meets it: 15 becomes VI_ERROR_TMO for
// write and read, 11 becomes VI_ERROR_RSRC_LOCKED for link and read.
INSTANTIATE_TEST_SUITE_P(
    Cases, Vxi11DeviceErrors,
    ::testing::Values(ErrorCase{"LinkDeviceNotAccessible", kCreateLink, 3, VI_ERROR_RSRC_NFOUND},
                      ErrorCase{"LinkOutOfResources", kCreateLink, 9, VI_ERROR_ALLOC},
                      ErrorCase{"LinkLocked", kCreateLink, 11, VI_ERROR_RSRC_LOCKED},
                      ErrorCase{"WriteIoError", kDeviceWrite, 17, VI_ERROR_IO},
                      ErrorCase{"WriteTimeout", kDeviceWrite, 15, VI_ERROR_TMO},
                      ErrorCase{"ReadTimeout", kDeviceRead, 15, VI_ERROR_TMO},
                      ErrorCase{"ReadLocked", kDeviceRead, 11, VI_ERROR_RSRC_LOCKED},
                      ErrorCase{"ReadStbInvalidLink", kDeviceReadStb, 4, VI_ERROR_IO},
                      ErrorCase{"ClearNotSupported", kDeviceClear, 8, VI_ERROR_NSUP_OPER}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike a raw socket session, where the late answer is the next thing read, here it must not
// reach the caller. VXI-11 runs over ONC RPC, whose replies carry the transaction id of their
// call, so a stale one can be told apart.
TEST_F(Vxi11FakeTest, ReplyToAnAbandonedReadIsSkipped) {
    fake.holdFirstRead = true;
    ViSession vi = openFake();
    ASSERT_EQ(visa.setAttribute(vi, VI_ATTR_TMO_VALUE, 200), VI_SUCCESS);
    std::string reply;
    ASSERT_EQ(visa.puts(vi, "FIRST?\n"), VI_SUCCESS);
    ASSERT_EQ(visa.gets(vi, &reply), VI_ERROR_TMO);
    // The device now answers the abandoned read, then takes the next query.
    fake.release();
    ASSERT_EQ(visa.setAttribute(vi, VI_ATTR_TMO_VALUE, 5000), VI_SUCCESS);
    ASSERT_EQ(visa.puts(vi, "SECOND?\n"), VI_SUCCESS);
    EXPECT_EQ(visa.gets(vi, &reply), VI_SUCCESS);
    EXPECT_EQ(reply, "SECOND?=ok\n");
}

// The log is compared whole, so an extra call fails the test. It also shows that the status byte
// comes from device_readstb, with no query written, and that viClose destroys the link.
TEST_F(Vxi11FakeTest, LinkLifecycleAndStatusByte) {
    ViSession vi = openFake("TCPIP0::127.0.0.1::inst3::INSTR");
    EXPECT_EQ(fake.deviceName(), "inst3");
    ViUInt16 stb = 0;
    EXPECT_EQ(visa.readSTB(vi, &stb), VI_SUCCESS);
    EXPECT_EQ(stb, 0x42);
    EXPECT_EQ(visa.clear(vi), VI_SUCCESS);
    EXPECT_EQ(visa.close(vi), VI_SUCCESS);
    EXPECT_EQ(fake.procedures(), (std::vector<std::uint32_t>{kCreateLink, kDeviceReadStb,
                                                             kDeviceClear, kDestroyLink}));
}

// A reply longer than one record may carry, into a buffer that holds it:
// each device_read asks for at most 16 MiB, and the reply arrives whole.
TEST_F(Vxi11FakeTest, ReadIntoAHugeBufferAsksInRecordSizedPieces) {
    // 20 MiB plus one byte: more than one 16 MiB request can fetch, less than two.
    fake.reply = std::string(20u << 20, 'r') + "\n";
    ViSession vi = openFake();
    ASSERT_EQ(visa.setAttribute(vi, VI_ATTR_TMO_VALUE, 20000), VI_SUCCESS);
    ASSERT_EQ(visa.puts(vi, "DATA?\n"), VI_SUCCESS);
    std::string reply;
    EXPECT_EQ(visa.gets(vi, &reply, 40u << 20), VI_SUCCESS);
    EXPECT_EQ(reply.size(), fake.reply.size());
    EXPECT_TRUE(reply == fake.reply);
    // After the first piece 24 MiB of the buffer are free, so the second request is capped at 16
    // MiB as well. It brings the remaining 4 MiB and one byte, and the end of the reply prevents a
    // third.
    EXPECT_EQ(fake.readRequests(), (std::vector<std::uint32_t>{16u << 20, 16u << 20}));
}

} // namespace
