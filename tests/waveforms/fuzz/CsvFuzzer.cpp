// Bytes through the text-table reader. Whatever it accepts is text, with
// columns of equal length holding finite numbers only, and each column, written as
// Export writes it, reads back as the same points.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "waveforms/WaveformFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const TextTable t = ParseTextTable(bytes);
    if (!t.ok) {
        if (t.error.empty() || !t.columns.empty())
            std::abort();
        return 0;
    }
    if (t.columns.empty() || t.names.size() != t.columns.size())
        std::abort();
    // Accepted text holds no control byte but tab, CR and LF (the reader
    // checks eight bytes at a time; this checks one at a time).
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F)
            std::abort();
    }
    for (const auto& column : t.columns) {
        if (column.size() != t.columns[0].size() || column.empty())
            std::abort();
        for (double v : column)
            if (!std::isfinite(v))
                std::abort();
        const TextTable back = ParseTextTable(ExportCsvText(column));
        if (!back.ok || back.columns.size() != 1 || back.columns[0] != column)
            std::abort();
    }
    return 0;
}
