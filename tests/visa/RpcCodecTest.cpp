// The ONC RPC pieces of liblanvisa on their own: XDR, record marking, call
// encoding and reply checks, with byte strings written out by hand.

#include "RpcMessage.h"
#include "XdrReader.h"
#include "XdrWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace lanvisa;

namespace {

// Checks the encoder, the decoder and the record assembler against byte strings spelled out by
// hand, so that an error made alike in writing and reading still shows. Here bytes() turns plain
// integers into such strings, and reply() puts a reply header before a body. The XDR and RPC
// message tests compare one whole buffer or status at a time. The assembler tests cut a stream
// into pieces, feed each piece in and drain the finished records before feeding the next.
std::vector<std::uint8_t> bytes(std::initializer_list<int> list) {
    std::vector<std::uint8_t> v;
    for (int b : list)
        v.push_back(static_cast<std::uint8_t>(b));
    return v;
}

TEST(XdrTest, EncodesBigEndianAndPadsOpaqueData) {
    XdrWriter w;
    w.putUint32(0x0607AF);
    w.putInt32(-2);
    w.putBool(true);
    w.putString("inst0");
    w.putOpaque("", 0);
    // The string takes its length 5, five characters and three zero bytes to reach a multiple of
    // four. The empty opaque after it is a bare zero length, which makes 28 bytes in all.
    EXPECT_EQ(w.bytes(), bytes({0, 6, 7,   0xAF, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 1, 0, 0,
                                0, 5, 'i', 'n',  's',  't',  '0',  0,    0, 0, 0, 0, 0, 0}));

    XdrReader r(w.bytes().data(), w.bytes().size());
    EXPECT_EQ(r.getUint32(), 0x0607AFu);
    EXPECT_EQ(r.getInt32(), -2);
    EXPECT_TRUE(r.getBool());
    std::size_t n = 0;
    const std::uint8_t* p = r.getOpaque(&n);
    // Checked with ASSERT because p and n are used next and mean nothing after a failed read.
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), n), "inst0");
    r.getOpaque(&n);
    EXPECT_TRUE(r.ok());
    // Nothing may be left over: a reader that forgot the three padding bytes of "inst0" would
    // still have some here.
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(XdrTest, ReaderFailsOnTruncatedOrOversizedData) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        std::size_t maxSize;
    };
    // Each case breaks one rule. Length 9 has only four bytes behind it, length 3 lacks its one
    // padding byte, and length 4 is complete but above the limit of 3. The last case lifts the
    // limit, so only the data size can refuse it; rounding 0xFFFFFFFF up to a multiple of four in
    // 32 bits would wrap to 0 and let it pass.
    for (const Case& c :
         {Case{"short integer", bytes({0, 0, 1}), 100},
          Case{"opaque longer than the data", bytes({0, 0, 0, 9, 'a', 'b', 'c', 0}), 100},
          Case{"padding missing", bytes({0, 0, 0, 3, 'a', 'b', 'c'}), 100},
          Case{"over the limit", bytes({0, 0, 0, 4, 'a', 'b', 'c', 'd'}), 3},
          Case{"huge length", bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}), SIZE_MAX}}) {
        XdrReader r(c.data.data(), c.data.size());
        std::size_t n = 0;
        // Only the three-byte case is too short to hold a length word, so it tests the integer
        // read instead.
        if (c.data.size() < 4)
            r.getUint32();
        else
            r.getOpaque(&n, c.maxSize);
        EXPECT_FALSE(r.ok()) << c.name;
        r.getUint32();
        EXPECT_FALSE(r.ok()) << c.name << ": a failed reader stays failed";
    }
}

TEST(RpcMessageTest, CallCarriesOneLastFragmentMarkAndTheHeader) {
    std::vector<std::uint8_t> args = bytes({0, 0, 0, 7});
    std::vector<std::uint8_t> call = RpcMessage::encodeCall(0x11223344, 100000, 2, 3, args);
    // The mark is 0x80000000 for the last fragment plus the length, which leaves out the mark
    // itself: ten header words make 40 bytes, and the argument word makes 44.
    EXPECT_EQ(call, bytes({0x80, 0,    0,    44,               // last fragment, 44 bytes
                           0x11, 0x22, 0x33, 0x44,             // xid
                           0,    0,    0,    0,                // CALL
                           0,    0,    0,    2,                // RPC version
                           0,    1,    0x86, 0xA0,             // program 100000
                           0,    0,    0,    2,    0, 0, 0, 3, // version, procedure
                           0,    0,    0,    0,    0, 0, 0, 0, // AUTH_NONE credentials
                           0,    0,    0,    0,    0, 0, 0, 0, // AUTH_NONE verifier
                           0,    0,    0,    7}));
}

// A reply header: xid, REPLY, then what follows.
std::vector<std::uint8_t> reply(std::uint32_t xid, std::vector<std::uint8_t> rest) {
    // No record mark is written, since decodeReply() takes a record that has already been joined.
    // The rest is appended as it stands, so callers pass whole four-byte words.
    XdrWriter w;
    w.putUint32(xid);
    w.putUint32(1);
    std::vector<std::uint8_t> out = w.bytes();
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

TEST(RpcMessageTest, RepliesAreCheckedBeforeTheirResultsAreUsed) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> record;
        RpcReplyStatus status;
    };
    // The two cases built without reply() spell this number out as bytes, so they must change with
    // it.
    const std::uint32_t xid = 42;
    // accepted, verifier AUTH_NONE with a 4-byte body, SUCCESS, result 9
    std::vector<std::uint8_t> success =
        bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 9});
    // In the accepted replies the words after REPLY are 0 for accepted, the verifier's flavour and
    // length, then the accept status: 1, 3 and 4 give the three errors. The denied reply has 1 in
    // the first place. A record that ends after its xid counts as no reply, just like one whose
    // type word says CALL.
    for (const Case& c :
         {Case{"success", reply(xid, success), RpcReplyStatus::Success},
          Case{"other xid", reply(xid - 1, success), RpcReplyStatus::WrongXid},
          Case{"a call", bytes({0, 0, 0, 42, 0, 0, 0, 0}), RpcReplyStatus::NotAReply},
          Case{"truncated", bytes({0, 0, 0, 42}), RpcReplyStatus::NotAReply},
          Case{"denied", reply(xid, bytes({0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 2})),
               RpcReplyStatus::Denied},
          Case{"program unavailable",
               reply(xid, bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})),
               RpcReplyStatus::ProgUnavail},
          Case{"procedure unavailable",
               reply(xid, bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3})),
               RpcReplyStatus::ProcUnavail},
          Case{"garbage arguments",
               reply(xid, bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4})),
               RpcReplyStatus::GarbageArgs}}) {
        XdrReader results;
        EXPECT_EQ(RpcMessage::decodeReply(c.record.data(), c.record.size(), xid, &results),
                  c.status)
            << c.name;
        if (c.status == RpcReplyStatus::Success) {
            // Reading 9 shows that the results start after the verifier body and the status word;
            // a decoder that ignored the verifier's length of 4 would go wrong here.
            EXPECT_EQ(results.getUint32(), 9u);
        }
    }
}

TEST(RecordAssemblerTest, JoinsFragmentsArrivingInAnyPieces) {
    // Two records: "abcd" + "ef" (two fragments), then "xyz!".
    std::vector<std::uint8_t> stream = bytes({0,   0,   0,    4, 'a', 'b', 'c', 'd', 0x80, 0,  0, 2,
                                              'e', 'f', 0x80, 0, 0,   4,   'x', 'y', 'z',  '!'});
    // The stream is 22 bytes long. One-byte pieces split every mark, 3 and 5 cut marks and data at
    // shifting places, and the full size delivers both records at once.
    for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(5), stream.size()}) {
        RecordAssembler a;
        std::vector<std::string> records;
        std::vector<std::uint8_t> record;
        bool overflow = false;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            a.append(stream.data() + at, std::min(piece, stream.size() - at));
            // One append may complete several records, so they are drained until none is left. The
            // same vector is passed each time, and must hold only the new record afterwards.
            while (a.takeRecord(&record, &overflow))
                records.emplace_back(record.begin(), record.end());
            EXPECT_FALSE(overflow);
        }
        EXPECT_EQ(records, (std::vector<std::string>{"abcdef", "xyz!"})) << "pieces of " << piece;
    }
}

TEST(RecordAssemblerTest, ReceivesInPlaceRecordsLargerThanItsBuffer) {
    // A small record, a 200 kB record in three fragments, a small record:
    // received through space()/commit() in pieces that straddle them, so the
    // buffer both moves pending bytes to its front and grows.
    std::vector<std::uint8_t> stream;
    auto fragment = [&](std::size_t size, bool last, std::uint8_t seed) {
        // The top bit tells the last fragment and the other bits hold the size; the loop below
        // sends the mark high byte first.
        std::uint32_t mark = static_cast<std::uint32_t>(size) | (last ? 0x80000000u : 0u);
        for (int shift = 24; shift >= 0; shift -= 8)
            stream.push_back(static_cast<std::uint8_t>(mark >> shift));
        for (std::size_t i = 0; i < size; ++i)
            stream.push_back(static_cast<std::uint8_t>(seed + i * 7));
    };
    fragment(10, true, 1);
    fragment(70000, false, 2);
    fragment(60000, false, 3);
    fragment(70000, true, 4);
    fragment(3, true, 5);
    std::vector<std::uint8_t> big;
    // This repeats the byte pattern of the three middle fragments without their marks. The seeds
    // differ, so fragments that are swapped or joined at the wrong place do not compare equal.
    for (auto [size, seed] : {std::pair<std::size_t, int>{70000, 2}, {60000, 3}, {70000, 4}})
        for (std::size_t i = 0; i < size; ++i)
            big.push_back(static_cast<std::uint8_t>(seed + i * 7));

    RecordAssembler a;
    std::vector<std::vector<std::uint8_t>> records;
    std::size_t at = 0;
    while (at < stream.size()) {
        std::size_t room = 0;
        std::uint8_t* to = a.space(&room);
        // At most 9000 bytes go in at a time, so the first piece already holds the 10-byte record
        // and the start of the big one. space() must offer at least one byte on each round, or the
        // loop would not advance.
        std::size_t n = std::min({room, stream.size() - at, std::size_t(9000)});
        std::copy_n(stream.data() + at, n, to);
        a.commit(n);
        at += n;
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        bool overflow = false;
        // The record is handed out as a pointer and a size, and is copied at once, before the next
        // space() call can move the buffer's contents.
        while (a.nextRecord(&data, &size, &overflow))
            records.emplace_back(data, data + size);
        ASSERT_FALSE(overflow);
    }
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].size(), 10u);
    EXPECT_EQ(records[1], big);
    EXPECT_EQ(records[2], bytes({5, 12, 19}));
}

// Fragments of length zero carry nothing but still cost their marks: a
// record made of them is joined like any other, and one that never ends
// overflows the record limit instead of growing for ever.
TEST(RecordAssemblerTest, EmptyFragmentsJoinAndCountAgainstTheLimit) {
    auto mark = [](std::vector<std::uint8_t>& out, std::uint32_t m) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(m >> shift));
    };
    // The first record is 1000 empty fragments, "ab", 1000 more empty ones and a last "cd".
    std::vector<std::uint8_t> stream;
    for (int i = 0; i < 1000; ++i)
        mark(stream, 0);
    mark(stream, 2);
    stream.push_back('a');
    stream.push_back('b');
    for (int i = 0; i < 1000; ++i)
        mark(stream, 0);
    mark(stream, 0x80000002u);
    stream.push_back('c');
    stream.push_back('d');
    mark(stream, 0x80000000u); // an empty record of one empty last fragment
    {
        RecordAssembler a;
        std::vector<std::string> records;
        std::vector<std::uint8_t> record;
        bool overflow = false;
        // Seven is no multiple of the four-byte mark, so the cuts fall at a different place in the
        // marks from one piece to the next.
        for (std::size_t at = 0; at < stream.size(); at += 7) {
            a.append(stream.data() + at, std::min<std::size_t>(7, stream.size() - at));
            while (a.takeRecord(&record, &overflow))
                records.emplace_back(record.begin(), record.end());
            ASSERT_FALSE(overflow);
        }
        EXPECT_EQ(records, (std::vector<std::string>{"abcd", ""}));
    }

    // Empty fragments without end, 64 KiB at a time.
    std::vector<std::uint8_t> empties(65536, 0);
    RecordAssembler a;
    bool overflow = false;
    std::size_t fed = 0;
    std::vector<std::uint8_t> record;
    // The second condition ends the loop after twice the limit, so that an assembler that never
    // reports overflow fails the test instead of hanging it.
    while (!overflow && fed <= 2 * RecordAssembler::kMaxRecord) {
        std::size_t room = 0;
        std::uint8_t* to = a.space(&room);
        std::size_t n = std::min(room, empties.size());
        std::copy_n(empties.data(), n, to);
        a.commit(n);
        fed += n;
        EXPECT_FALSE(a.takeRecord(&record, &overflow));
    }
    EXPECT_TRUE(overflow);
    // Overflow must come no later than the piece that crosses the limit, hence the allowance of
    // one piece.
    EXPECT_LE(fed, RecordAssembler::kMaxRecord + empties.size());
}

TEST(RecordAssemblerTest, RefusesARecordLargerThanTheLimit) {
    RecordAssembler a;
    std::vector<std::uint8_t> mark = bytes({0x84, 0, 0, 1}); // 64 MiB + 1
    a.append(mark.data(), mark.size());
    std::vector<std::uint8_t> record;
    bool overflow = false;
    // Only the mark has arrived, so the refusal has to come from the announced size, before any
    // data is stored. A false return alone could also mean an incomplete record; the overflow flag
    // tells the two apart.
    EXPECT_FALSE(a.takeRecord(&record, &overflow));
    EXPECT_TRUE(overflow);
}

} // namespace
