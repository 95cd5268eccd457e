// The import window's arithmetic on points: the shapes it builds, scaling
// to a peak-to-peak voltage and offset with clipping at the instrument's
// limit, linear resampling, and the length rules of a segment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

enum class WaveShape {
    Sine,
    Square,
    Triangle,
    RampUp,
    RampDown,
    Sinc,
    Gaussian,
    ExponentialRise,
    ExponentialDecay,
    Dc,
    Noise,
};

// Every shape, in the order the window offers them.
inline constexpr WaveShape kWaveShapes[] = {
    WaveShape::Sine,     WaveShape::Square,          WaveShape::Triangle,
    WaveShape::RampUp,   WaveShape::RampDown,        WaveShape::Sinc,
    WaveShape::Gaussian, WaveShape::ExponentialRise, WaveShape::ExponentialDecay,
    WaveShape::Dc,       WaveShape::Noise,
};

// The shape's name as the window shows it.
const char* WaveShapeName(WaveShape shape);

struct ShapeRequest {
    WaveShape shape = WaveShape::Sine;
    std::size_t points = 1000;
    double cycles = 1;      // how many times the shape repeats over the points
    double duty = 0.5;      // square: the part of each cycle at +1 (0..1)
    std::uint64_t seed = 1; // noise
};

// `points` values of the shape. Point i lies at x = frac(cycles * i /
// points) of its cycle, and the shapes are, over one cycle:
//   sine sin(2 pi x); square +1 while x < duty, else -1; triangle 0 at x = 0,
//   +1 at 1/4, -1 at 3/4; ramp up -1 + 2x; ramp down 1 - 2x; sinc
//   sin(pi u)/(pi u) with u = 10 (x - 1/2) (1 at the middle, five zero
//   crossings each side); Gaussian exp(-((x - 1/2)/0.1)^2 / 2);
//   exponential rise 1 - exp(-5x); decay exp(-5x); DC 1.
// Noise is uniform in [-1, 1) from a 64-bit Mersenne Twister seeded with
// `seed`, the same on every machine.
std::vector<double> MakeShape(const ShapeRequest& request);

// ---- Scaling ------------------------------------------------------------

struct ScaleRequest {
    bool toPeakToPeak = true; // false: the values as they are
    double peakToPeak = 1;    // volts
    double offset = 0;        // volts
    // The largest magnitude the instrument takes, when it is known: values
    // beyond it are held to it and counted.
    std::optional<double> limit;
};

struct ScaleResult {
    std::vector<double> points;
    std::size_t clipped = 0;
};

// Peak-to-peak: the lowest value goes to offset - pp/2, the highest to
// offset + pp/2, linearly between; equal values all go to the offset.
ScaleResult ScalePoints(std::span<const double> points, const ScaleRequest& request);

// ---- Length -------------------------------------------------------------

inline constexpr std::size_t kFewestSegmentPoints = 4;
// What the generator holds in all its segments together.
inline constexpr std::size_t kMostSegmentPoints = 262144;

// Linear resampling to `count` points: the first and the last point stay,
// the others are interpolated between their neighbours. A count below 2 or
// no points give the points as they are.
std::vector<double> Resample(std::span<const double> points, std::size_t count);

// Empty when a segment of `count` points is possible, else the reason with
// the figures ("262,144" written with its thousands separator).
std::string SegmentLengthProblem(std::size_t count);

// A count with "," between thousands: 262144 gives "262,144".
std::string GroupedCount(std::size_t count);
