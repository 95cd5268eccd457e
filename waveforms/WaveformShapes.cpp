/*
 * Computes waveform points from a formula or a seeded random generator, and fits existing points
 * to a level range or a new length. MakeShape turns each index into a position within a cycle and
 * has OneCycle evaluate it, except for noise, which it draws itself. Scaling and resampling take
 * any points and return new vectors, leaving their input untouched. The functions keep no state
 * between calls.
 */
#include "waveforms/WaveformShapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

const char* WaveShapeName(WaveShape shape) {
    switch (shape) {
    case WaveShape::Sine:
        return "Sine";
    case WaveShape::Square:
        return "Square";
    case WaveShape::Triangle:
        return "Triangle";
    case WaveShape::RampUp:
        return "Ramp up";
    case WaveShape::RampDown:
        return "Ramp down";
    case WaveShape::Sinc:
        return "Sinc";
    case WaveShape::Gaussian:
        return "Gaussian pulse";
    case WaveShape::ExponentialRise:
        return "Exponential rise";
    case WaveShape::ExponentialDecay:
        return "Exponential decay";
    case WaveShape::Dc:
        return "DC";
    case WaveShape::Noise:
        return "Noise";
    }
    return "";
}

namespace {

// Expects x in [0, 1). Dc yields the constant 1, and Noise must be handled by the caller, since
// here it would give the same 1.
double OneCycle(WaveShape shape, double x, double duty) {
    constexpr double pi = std::numbers::pi;
    switch (shape) {
    case WaveShape::Sine:
        return std::sin(2 * pi * x);
    case WaveShape::Square:
        return x < duty ? 1.0 : -1.0;
    // The three pieces meet at the peaks: x = 0.25 gives 2 - 1 = 1, and x = 0.75 gives 3 - 4 = -1.
    case WaveShape::Triangle:
        if (x < 0.25)
            return 4 * x;
        if (x < 0.75)
            return 2 - 4 * x;
        return 4 * x - 4;
    case WaveShape::RampUp:
        return -1 + 2 * x;
    case WaveShape::RampDown:
        return 1 - 2 * x;
    case WaveShape::Sinc: {
        const double u = 10 * (x - 0.5);
        // At the centre u is 0 and the quotient would be 0/0, so its limit, 1, is returned.
        return u == 0 ? 1.0 : std::sin(pi * u) / (pi * u);
    }
    case WaveShape::Gaussian: {
        const double z = (x - 0.5) / 0.1;
        return std::exp(-0.5 * z * z);
    }
    case WaveShape::ExponentialRise:
        return 1 - std::exp(-5 * x);
    case WaveShape::ExponentialDecay:
        return std::exp(-5 * x);
    case WaveShape::Dc:
    case WaveShape::Noise:
        break;
    }
    return 1.0;
}

} // namespace

std::vector<double> MakeShape(const ShapeRequest& r) {
    std::vector<double> out(r.points);
    if (r.shape == WaveShape::Noise) {
        std::mt19937_64 generator(r.seed);
        // 53 random bits make the double, so the values do not depend on the
        // library's distributions.
        for (double& v : out)
            v = static_cast<double>(generator() >> 11) * 0x1.0p-52 - 1.0;
        return out;
    }
    const double duty = std::clamp(r.duty, 0.0, 1.0);
    for (std::size_t i = 0; i < r.points; ++i) {
        // Dividing by the point count, not count - 1, leaves out the cycle's end, so a repeated
        // whole cycle has no doubled point: 4 points of one cycle fall at 0, 0.25, 0.5 and 0.75.
        const double t = r.cycles * static_cast<double>(i) / static_cast<double>(r.points);
        double x = t - std::floor(t);
        // For a tiny negative t, t + 1 can round to exactly 1, which belongs to the next cycle's
        // start.
        if (x >= 1)
            x = 0;
        out[i] = OneCycle(r.shape, x, duty);
    }
    return out;
}

ScaleResult ScalePoints(std::span<const double> points, const ScaleRequest& r) {
    ScaleResult out;
    out.points.assign(points.begin(), points.end());
    if (r.toPeakToPeak && !points.empty()) {
        const auto [lo, hi] = std::minmax_element(points.begin(), points.end());
        const double low = *lo;
        const double span = *hi - low;
        // The lowest value lands half of peakToPeak below offset and the highest half above: 0 to
        // 4 with peakToPeak 2 and offset 1 becomes 0 to 2. Flat input has no span to divide by and
        // becomes offset.
        for (double& v : out.points)
            v = span > 0 ? r.offset + r.peakToPeak * ((v - low) / span - 0.5) : r.offset;
    }
    // Runs after scaling, so it bounds the final values; those exactly at the limit are not
    // counted as clipped.
    if (r.limit) {
        const double limit = std::fabs(*r.limit);
        for (double& v : out.points) {
            if (v > limit) {
                v = limit;
                ++out.clipped;
            } else if (v < -limit) {
                v = -limit;
                ++out.clipped;
            }
        }
    }
    return out;
}

std::vector<double> Resample(std::span<const double> points, std::size_t count) {
    // These cases return a plain copy, so the result can differ in length from count.
    if (count < 2 || points.size() < 2 || count == points.size())
        return {points.begin(), points.end()};
    std::vector<double> out(count);
    const double step = static_cast<double>(points.size() - 1) / static_cast<double>(count - 1);
    for (std::size_t i = 0; i < count; ++i) {
        const double p = static_cast<double>(i) * step;
        auto k = static_cast<std::size_t>(p);
        // Keeps points[k + 1] inside the input when p reaches the last index.
        if (k >= points.size() - 1) {
            out[i] = points.back();
            continue;
        }
        const double f = p - static_cast<double>(k);
        out[i] = points[k] + (points[k + 1] - points[k]) * f;
    }
    out.back() = points.back();
    return out;
}

std::string GroupedCount(std::size_t count) {
    std::string digits = std::to_string(count);
    // Working from the right keeps the remaining positions valid: 1234567 becomes 1234,567, then
    // 1,234,567. The signed index lets short numbers end the loop at once.
    for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<std::size_t>(i), ",");
    return digits;
}

// Returns an empty string when count is within both limits, which are themselves allowed.
std::string SegmentLengthProblem(std::size_t count) {
    if (count < kFewestSegmentPoints)
        return "A segment needs at least " + std::to_string(kFewestSegmentPoints) +
               " points; this one has " + GroupedCount(count) + ".";
    if (count > kMostSegmentPoints)
        return "The generator holds at most " + GroupedCount(kMostSegmentPoints) +
               " points in all its segments together; this segment has " + GroupedCount(count) +
               ".";
    return {};
}
