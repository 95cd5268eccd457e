// What the import window starts from and what it prepares: a file's bytes
// told apart as a WAV file, a Segment List point file or a text table, the
// points of the chosen column or channel, and the points made ready to send
// (resampled, scaled, clipped, length checked).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "waveforms/WaveformFiles.h"
#include "waveforms/WaveformShapes.h"

enum class WaveformFileKind { Text, Wav, PointFile };

struct WaveformFile {
    bool ok = false;
    std::string error;
    WaveformFileKind kind = WaveformFileKind::Text;
    TextTable table;                  // Text and PointFile (one column)
    WavContents wav;                  // Wav: the chosen channel
    std::vector<std::string> choices; // the columns or channels to choose from
    int chosen = 0;                   // the one chosen (0-based)
    std::vector<double> points;       // its points
    std::string description;          // what was found, for the window
};

// Reads the bytes. A single line with no line end that reads as one row of
// at most a full list's numbers is the Segment List panel's point file and
// is read by that panel's reader; "RIFF....WAVE" is a WAV file; anything else
// a text table. The first column that is not time is chosen.
WaveformFile ReadWaveformBytes(std::string_view bytes);

// Chooses another column (text) or channel (WAV; `bytes` are the file's
// again). Out-of-range choices change nothing.
void ChooseWaveformColumn(WaveformFile& file, std::string_view bytes, int choice);

struct PrepareRequest {
    bool resample = false;
    std::size_t count = 0; // when resampling
    ScaleRequest scale;
};

struct PreparedWaveform {
    std::vector<double> points;
    std::size_t clipped = 0;
    std::string problem; // empty when the points can be sent
};

PreparedWaveform PrepareWaveform(std::span<const double> source, const PrepareRequest& request);
