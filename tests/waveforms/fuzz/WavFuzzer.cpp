// Bytes through the WAV reader, for the first and second channel. What it
// accepts is one finite point a frame, integer PCM within -1..1, and the
// points, written as Export writes them, read back as the same points.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "waveforms/WaveformFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (int channel : {0, 1}) {
        const WavContents w = ParseWav(bytes, channel);
        if (!w.ok) {
            if (w.error.empty() || !w.points.empty())
                std::abort();
            continue;
        }
        if (w.points.size() != w.frames || w.frames == 0 || channel >= w.channels)
            std::abort();
        for (double v : w.points)
            if (!std::isfinite(v) || (!w.isFloat && (v < -1 || v >= 1)))
                std::abort();
        const TextTable back = ParseTextTable(ExportCsvText(w.points));
        if (!back.ok || back.columns.size() != 1 || back.columns[0] != w.points)
            std::abort();
    }
    return 0;
}
