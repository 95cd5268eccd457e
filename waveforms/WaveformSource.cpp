/*
 * Turns a file's bytes into a list of points with a description, and turns such points into ones
 * ready to send. Reading tries the WAV signature first, then a text table, and a comma-separated
 * single row may be handed on to the point-list reader. Failures come back as text in the result.
 * The bytes are not kept, so choosing another WAV channel needs them again, while text columns are
 * taken from the stored table.
 */
#include "waveforms/WaveformSource.h"

#include <cstdio>

#include "lists/ListFiles.h"

namespace {

// Six significant digits, so 48000 gives "48000" and 1234567 gives "1.23457e+06".
std::string Rate(double samplesPerSecond) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", samplesPerSecond);
    return text;
}

// Needs a table that parsed successfully, since it reads the first column without a check.
void DescribeText(WaveformFile& f) {
    const TextTable& t = f.table;
    std::string d = "Text: separator " + std::string(SeparatorName(t.separator));
    d += t.decimalComma ? ", decimal comma" : "";
    d += t.header ? ", header line" : "";
    if (t.oneRow)
        d += ", one row of " + GroupedCount(t.columns[0].size()) + " values";
    else
        d += ", " + std::to_string(t.columns.size()) +
             (t.columns.size() == 1 ? " column of " : " columns of ") +
             GroupedCount(t.columns[0].size()) + " values";
    if (t.firstColumnTime)
        d += "; the first column is time: " + Rate(t.sampleRate) + " samples/s";
    f.description = d;
}

} // namespace

WaveformFile ReadWaveformBytes(std::string_view bytes) {
    WaveformFile f;
    if (bytes.empty()) {
        f.error = "The file is empty.";
        return f;
    }
    if (LooksLikeWav(bytes)) {
        f.kind = WaveformFileKind::Wav;
        f.wav = ParseWav(bytes, 0);
        if (!f.wav.ok) {
            f.error = f.wav.error;
            return f;
        }
        for (int c = 0; c < f.wav.channels; ++c)
            f.choices.push_back("Channel " + std::to_string(c + 1));
        f.points = f.wav.points;
        f.description = "WAV: " + std::to_string(f.wav.bitsPerSample) + "-bit " +
                        (f.wav.isFloat ? "float" : "PCM") + ", " + std::to_string(f.wav.channels) +
                        (f.wav.channels == 1 ? " channel, " : " channels, ") +
                        std::to_string(f.wav.sampleRate) + " samples/s, " +
                        GroupedCount(f.wav.frames) + " frames";
        f.ok = true;
        return f;
    }
    f.table = ParseTextTable(bytes);
    if (!f.table.ok) {
        f.error = f.table.error;
        return f;
    }
    // These conditions only nominate a point list; a file that its reader then refuses, or finds
    // too long, falls through and stays a text table.
    if (bytes.find('\n') == std::string_view::npos && bytes.size() <= kListFileBytesRead &&
        !f.table.header && f.table.separator == TextSeparator::Comma && f.table.oneRow &&
        f.table.columns[0].size() <= static_cast<std::size_t>(kListCapacity)) {
        // The Segment List panel's own file, read by its own rules.
        const PointFileContents list = ParsePointFile(bytes);
        if (list.ok && !list.moreThanCapacity) {
            f.kind = WaveformFileKind::PointFile;
            // Replaces the text parse's column so that the table, the single choice and the points
            // agree.
            f.table.columns.assign(1, list.points);
            f.choices = {"Points"};
            f.points = list.points;
            f.description =
                "Segment List point file of " + std::to_string(list.points.size()) + " points";
            f.ok = true;
            return f;
        }
    }
    f.kind = WaveformFileKind::Text;
    f.choices = f.table.names;
    // With a time column first, index 1 is chosen, but time stays in the choices as index 0.
    f.chosen = f.table.firstColumnTime ? 1 : 0;
    f.points = f.table.columns[static_cast<std::size_t>(f.chosen)];
    DescribeText(f);
    f.ok = true;
    return f;
}

void ChooseWaveformColumn(WaveformFile& f, std::string_view bytes, int choice) {
    if (!f.ok || choice < 0 || choice >= static_cast<int>(f.choices.size()) || choice == f.chosen)
        return;
    if (f.kind == WaveformFileKind::Wav) {
        // Parsed into a local so that a failure leaves the current channel, points and choice
        // untouched.
        WavContents w = ParseWav(bytes, choice);
        if (!w.ok)
            return;
        f.wav = std::move(w);
        f.points = f.wav.points;
    } else {
        f.points = f.table.columns[static_cast<std::size_t>(choice)];
    }
    f.chosen = choice;
}

PreparedWaveform PrepareWaveform(std::span<const double> source, const PrepareRequest& r) {
    PreparedWaveform out;
    const std::size_t count = r.resample ? r.count : source.size();
    out.problem = SegmentLengthProblem(count);
    if (!out.problem.empty())
        return out; // nothing is made of a length that cannot be sent
    if (source.size() < 2 && r.resample) {
        out.problem = "Resampling needs at least 2 points.";
        return out;
    }
    std::vector<double> resampled;
    if (r.resample)
        resampled = Resample(source, count);
    // Scaling follows resampling because interpolation can miss a peak: 0, 0, 3, 0, 0 resampled to
    // 4 points gives 0, 1, 1, 0, and the 1 is then what reaches offset + pp/2.
    ScaleResult scaled =
        ScalePoints(r.resample ? std::span<const double>(resampled) : source, r.scale);
    out.points = std::move(scaled.points);
    out.clipped = scaled.clipped;
    return out;
}
