// How much memory a long response takes while it is produced: the engine
// hands it to the front end's buffer, and the two together may hold at most
// twice the response; and how much a full segment's upload takes while it is
// parsed and stored: at most four times the message. Every allocation of
// this executable is counted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "sim/engine/SimInstrument.h"

namespace {
std::atomic<size_t> g_live{0};
std::atomic<size_t> g_peak{0};

void* Counted(size_t size) {
    // The size sits in front of the block, so that delete can count it back.
    void* block = std::malloc(size + 16);
    if (block == nullptr)
        throw std::bad_alloc();
    *static_cast<size_t*>(block) = size;
    size_t live = g_live += size;
    for (size_t peak = g_peak; live > peak && !g_peak.compare_exchange_weak(peak, live);) {
    }
    return static_cast<char*>(block) + 16;
}

void Uncounted(void* p) {
    if (p == nullptr)
        return;
    void* block = static_cast<char*>(p) - 16;
    g_live -= *static_cast<size_t*>(block);
    std::free(block);
}
} // namespace

void* operator new(size_t size) {
    return Counted(size);
}
void* operator new[](size_t size) {
    return Counted(size);
}
void operator delete(void* p) noexcept {
    Uncounted(p);
}
void operator delete[](void* p) noexcept {
    Uncounted(p);
}
void operator delete(void* p, size_t) noexcept {
    Uncounted(p);
}
void operator delete[](void* p, size_t) noexcept {
    Uncounted(p);
}

namespace {

TEST(ResponseMemory, AOneMiBResponseTakesAtMostTwiceItsSize) {
    SimInstrument sim;
    // 65536 points answer in 65536 x 17 bytes, a little over 1 MiB.
    std::string upload = "SOUR:LIST:SEGM:SEL BIG;DEF 65536;VOLT 1";
    for (int i = 1; i < 65536; ++i)
        upload += ",-1.5";
    sim.Execute(upload);
    upload = {};
    ASSERT_EQ(sim.Execute("SYST:ERR?").value_or(""), "0,\"No error\"");

    // The front end's buffer, which takes a long piece over as the front
    // ends do.
    std::string output;
    size_t before = g_live;
    g_peak = before;
    SimReply reply = sim.Execute("SOUR:LIST:SEGM:VOLT?", [&](std::string& piece) {
        if (output.empty())
            output.swap(piece);
        else
            output += piece;
    });
    size_t transient = g_peak - before;
    ASSERT_TRUE(reply.responded);
    ASSERT_EQ(output.size(), 65536u * 17 - 1);
    EXPECT_EQ(output.substr(0, 34), "+1.00000000E+000,-1.50000000E+000,");
    EXPECT_LE(transient, 2 * output.size()) << transient << " bytes for " << output.size();
}

TEST(ResponseMemory, AFullSegmentsUploadTakesAtMostFourTimesItsMessage) {
    SimInstrument sim;
    // 262144 points in the comma format, as the largest segment goes out.
    std::string upload = "SOUR:LIST:SEGM:SEL FULL;DEF 262144;VOLT -0.123456789";
    for (int i = 1; i < 262144; ++i)
        upload += ",-0.123456789";
    ASSERT_LE(upload.size(), SimInstrument::kMaxMessageLength);
    size_t before = g_live;
    g_peak = before;
    sim.Execute(upload);
    size_t transient = g_peak - before;
    ASSERT_EQ(sim.Execute("SYST:ERR?").value_or(""), "0,\"No error\"");
    ASSERT_EQ(sim.Execute("SOUR:LIST:SEGM:SEL FULL;VOLT:POIN?").value_or(""), "262144");
    EXPECT_LE(transient, 4 * upload.size()) << transient << " bytes for " << upload.size();
    std::printf("full segment upload: %zu bytes at most for a %zu-byte message (goal 4 x)\n",
                transient, upload.size());
}

} // namespace
