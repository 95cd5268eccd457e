// The text of a segment's points as SOUR:LIST:SEGM:VOLT carries them, byte
// for byte what FixedNumberList(points, n, " ") gives (six decimals, ","
// between points, a blank after the last), written straight into one
// buffer: a full segment of 262,144 points formats in a few milliseconds.
#pragma once

#include <span>
#include <string>

std::string SegmentVoltageText(std::span<const double> points);
