/*
 * Models a waveform generator as one settings record plus named lists of segments, sequences and
 * frequencies. A setter first tests its value against limits computed on the spot from the
 * function, range, reference, load and running flag, and stores it only if nothing threw. Setters
 * that move a limit then call ApplyLimits, which pulls the dependent settings back inside.
 * Amplitude is held in volts peak whatever unit it arrives in, so the unit conversions sit between
 * callers and the record. Playback needs a sequence or segment to exist and be filled before
 * Initiate, and what is playing cannot be redefined or deleted until the run ends.
 */
#include "sim/engine/GeneratorModel.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "sim/engine/ScpiError.h"
#include "sim/engine/ScpiNumeric.h"

namespace {

// Relative slack for comparisons of values that went through unit conversions.
bool Above(double value, double limit) {
    // The slack is 1e-9 of the limit, but at least 1e-9 absolute so that a limit of zero still has
    // some. For a 10 MHz limit that is 0.01 Hz.
    return value > limit + 1e-9 * std::max(1.0, std::fabs(limit));
}
bool Below(double value, double limit) {
    return value < limit - 1e-9 * std::max(1.0, std::fabs(limit));
}

// Callers place these checks before their first assignment, so a refused value leaves the old
// setting intact.
void ThrowIf(bool condition, int code) {
    if (condition)
        throw scpi::Error(code);
}

} // namespace

// The user function name is part of Settings and is cleared here, while the selected segment and
// sequence names live outside it and survive.
void GeneratorModel::Reset() {
    s = Settings{};
    running = false;
}

double GeneratorModel::ReferenceFrequency() const {
    switch (s.referenceSource) {
    case kInt1:
        return kInt1Reference;
    case kInt2:
        return kInt2Reference;
    case kClk10:
        return kClk10Reference;
    // The external source and both ECL trigger sources share the one external reference figure.
    default:
        return s.externalReference;
    }
}

// With the 40 MHz reference, a square reaches 100 kHz in the low range and 10 MHz in the high one,
// a triangle or ramp 25 kHz and 2.5 MHz. The range has no effect on the other functions, which
// reach 10 MHz.
double GeneratorModel::FrequencyMax() const {
    double ref = ReferenceFrequency();
    switch (s.function) {
    case kSquare:
        return s.frequencyRange ? ref / 4.0 : ref / 400.0;
    case kTriangle:
    case kRamp:
        return s.frequencyRange ? ref / 16.0 : ref / 1600.0;
    default:
        return ref / 4.0; // DC, sine, arbitrary
    }
}

double GeneratorModel::MaxAmplitudeVpk() const {
    // Without load compensation the open-circuit voltage is twice the matched one.
    return s.outputLoad >= ScpiNumeric::kInfinity ? 2.0 * kMaxAmplitudeMatched
                                                  : kMaxAmplitudeMatched;
}

// The infinite load stands for no load compensation and would make every power come out as
// practically zero, so power then refers to the output impedance instead.
double GeneratorModel::LoadForPower() const {
    return s.outputLoad >= ScpiNumeric::kInfinity ? s.outputImpedance : s.outputLoad;
}

// Ratio of peak to RMS voltage, used in both directions by VpkToUnit and UnitToVpk; the two stay
// inverse only while they share it.
double GeneratorModel::CrestFactor() const {
    switch (s.function) {
    case kDc:
    case kSquare:
        return 1.0;
    case kTriangle:
    case kRamp:
        return std::sqrt(3.0);
    default:
        return std::sqrt(2.0); // sine; arbitrary waveforms are taken as a sine
    }
}

double GeneratorModel::VpkToUnit(double vpk, int unit) const {
    bool dc = s.function == kDc;
    // The absolute value drops the sign, so a negative DC level keeps its sign in the voltage
    // units but not in watts or dBm.
    double rms = std::fabs(vpk) / CrestFactor();
    switch (unit) {
    case kVpp:
        return dc ? vpk : 2.0 * vpk;
    case kVrms:
        return dc ? vpk : rms;
    case kWatt:
        return rms * rms / LoadForPower();
    case kDbm: {
        // The 1e-300 floor keeps the logarithm finite at zero volts. The default 0.3162 Vpk sine
        // gives 0.05 V² mean square, over 50 ohms 1 mW, hence 0 dBm.
        double dbm = 10.0 * std::log10(std::max(rms * rms / LoadForPower(), 1e-300) / 1e-3);
        return std::fabs(dbm) < 1e-9 ? 0.0 : dbm; // 0 dBm reads as 0, not -1E-16
    }
    default:
        return vpk; // V, VPK
    }
}

// Depends on the function and load in force at the time of the call, so these must be set before
// an amplitude given in RMS or power units. 10 dBm as a sine into 50 ohms is 0.01 W, 0.7071 Vrms
// and so 1 Vpk.
double GeneratorModel::UnitToVpk(double value, int unit) const {
    bool dc = s.function == kDc;
    switch (unit) {
    case kVpp:
        return dc ? value : value / 2.0;
    case kVrms:
        return dc ? value : value * CrestFactor();
    case kWatt:
        // A negative power would put a negative number under the square root.
        ThrowIf(value < 0.0, scpi::kDataOutOfRange);
        return std::sqrt(value * LoadForPower()) * CrestFactor();
    case kDbm: {
        // Bounding the exponent keeps the power of ten finite; the real amplitude limit is applied
        // later by SetAmplitude.
        ThrowIf(value > 1e3 || value < -1e3, scpi::kDataOutOfRange);
        double watts = 1e-3 * std::pow(10.0, value / 10.0);
        return std::sqrt(watts * LoadForPower()) * CrestFactor();
    }
    default:
        return value;
    }
}

double GeneratorModel::AmplitudeMinIn(int unit) const {
    bool linear = unit != kDbm && unit != kWatt;
    // DC may go negative, so its minimum mirrors its maximum. Watts and dBm cannot express a sign
    // and fall through to the smallest AC step even for DC.
    if (s.function == kDc && linear)
        return -AmplitudeMaxIn(unit);
    return VpkToUnit(kMinAcAmplitude, unit);
}

double GeneratorModel::AmplitudeMaxIn(int unit) const {
    // Offset and amplitude share one peak voltage budget: at 5.12 V with an offset of -2 V, 3.12
    // Vpk remain.
    double vpk = std::max(MaxAmplitudeVpk() - std::fabs(s.offset), kMinAcAmplitude);
    return VpkToUnit(vpk, unit);
}

double GeneratorModel::OffsetMax() const {
    // The offset limit scales with the load, 5 V matched and 10 V open. The amplitude can lower it
    // further: 3 Vpk into a matched load leaves 2.12 V.
    double absolute = kMaxOffsetMatched * (MaxAmplitudeVpk() / kMaxAmplitudeMatched);
    return std::max(0.0, std::min(absolute, MaxAmplitudeVpk() - std::fabs(s.amplitudeVpk)));
}

void GeneratorModel::RequireStopped() const {
    ThrowIf(running, scpi::kSettingsConflict);
}

void GeneratorModel::CheckFrequency(double f) const {
    ThrowIf(Below(f, 0.0) || Above(f, FrequencyMax()), scpi::kDataOutOfRange);
}

// Called after a change of function, range, reference or load. It corrects values instead of
// throwing, because the change that moved the limit has already been stored. The offset is settled
// before the amplitude, which gets only what the offset leaves.
void GeneratorModel::ApplyLimits() {
    bool adjusted = false;
    auto clip = [&](double& v, double lo, double hi) {
        if (v < lo || v > hi) {
            v = std::clamp(v, lo, hi);
            adjusted = true;
        }
    };
    double fmax = FrequencyMax();
    clip(s.frequency, 0.0, fmax);
    clip(s.fsk1, 0.0, fmax);
    clip(s.fsk2, 0.0, fmax);
    // Only the end frequencies are clipped, and center and span are derived again so both pairs
    // agree. With a 100 kHz limit, 1 kHz to 200 kHz becomes 1 kHz to 100 kHz, center 50.5 kHz,
    // span 99 kHz.
    double start = s.start, stop = s.stop;
    clip(start, 0.0, fmax);
    clip(stop, 0.0, fmax);
    s.start = start;
    s.stop = stop;
    s.center = (start + stop) / 2.0;
    s.span = stop - start;
    for (double& f : frequencyList)
        clip(f, 0.0, fmax);
    double vmax = MaxAmplitudeVpk();
    // Going from an open output to a matched load with 8 V offset and 2 Vpk cuts the offset to 5
    // V, which leaves 0.12 V for the amplitude below.
    if (std::fabs(s.offset) > vmax * kMaxOffsetMatched / kMaxAmplitudeMatched) {
        s.offset = std::copysign(vmax * kMaxOffsetMatched / kMaxAmplitudeMatched, s.offset);
        adjusted = true;
    }
    double room = vmax - std::fabs(s.offset);
    if (std::fabs(s.amplitudeVpk) > room) {
        // Copying the sign keeps a negative DC level negative.
        s.amplitudeVpk = std::copysign(std::max(room, kMinAcAmplitude), s.amplitudeVpk);
        adjusted = true;
    }
    // Leaving DC can bring along a negative or zero level, which no AC function accepts: -2 V
    // becomes 2 Vpk, and 0 becomes the smallest step.
    if (s.function != kDc && s.amplitudeVpk < kMinAcAmplitude) {
        s.amplitudeVpk = std::max(std::fabs(s.amplitudeVpk), kMinAcAmplitude);
        adjusted = true;
    }
    // One warning covers the whole pass, however many settings moved. An empty callback is
    // skipped, since calling it would throw.
    if (adjusted && warn_)
        warn_(scpi::kSettingsConflict);
}

// The peak voltage is kept, so the same signal reads differently in RMS, watts or dBm once the
// crest factor changes.
void GeneratorModel::SetFunction(int f) {
    RequireStopped();
    s.function = f;
    ApplyLimits();
}

void GeneratorModel::SetFrequencyMode(int m) {
    RequireStopped();
    s.frequencyMode = m;
}

// Unlike the sweep settings, this one may change while the signal runs.
void GeneratorModel::SetFrequency(double f) {
    CheckFrequency(f);
    s.frequency = f;
}

// Start and stop form one pair, center and span the other: setting one
// quantity keeps the other of its pair and recomputes the second pair.
void GeneratorModel::SetStart(double f) {
    RequireStopped();
    CheckFrequency(f);
    s.start = f;
    s.center = (s.start + s.stop) / 2.0;
    s.span = s.stop - s.start;
}

void GeneratorModel::SetStop(double f) {
    RequireStopped();
    CheckFrequency(f);
    s.stop = f;
    s.center = (s.start + s.stop) / 2.0;
    s.span = s.stop - s.start;
}

void GeneratorModel::SetCenter(double f) {
    RequireStopped();
    CheckFrequency(f);
    double start = f - s.span / 2.0, stop = f + s.span / 2.0;
    // The span may be negative, with start above stop, so the lower and higher end are picked out
    // before testing. Center 400 Hz with a 1000 Hz span would start at -100 Hz and is refused as a
    // conflict, although 400 Hz itself is in range.
    ThrowIf(Below(std::min(start, stop), 0.0) || Above(std::max(start, stop), FrequencyMax()),
            scpi::kSettingsConflict);
    s.center = f;
    // Removes the tiny negative value that the comparison slack lets through.
    s.start = std::max(start, 0.0);
    s.stop = std::max(stop, 0.0);
}

void GeneratorModel::SetSpan(double f) {
    RequireStopped();
    double fmax = FrequencyMax();
    // The span alone is tested first, as out of range; a span that fits but runs past a limit
    // around the present center is a conflict.
    ThrowIf(Below(f, -fmax) || Above(f, fmax), scpi::kDataOutOfRange);
    double start = s.center - f / 2.0, stop = s.center + f / 2.0;
    ThrowIf(Below(std::min(start, stop), 0.0) || Above(std::max(start, stop), fmax),
            scpi::kSettingsConflict);
    s.span = f;
    s.start = std::max(start, 0.0);
    s.stop = std::max(stop, 0.0);
}

void GeneratorModel::SetFrequencyRange(int r) {
    RequireStopped();
    s.frequencyRange = r;
    ApplyLimits();
}

void GeneratorModel::SetSweepTime(double t) {
    RequireStopped();
    ThrowIf(Below(t, kSweepTimeMin) || Above(t, kSweepTimeMax), scpi::kDataOutOfRange);
    s.sweepTime = t;
}

void GeneratorModel::SetReferenceSource(int r) {
    RequireStopped();
    s.referenceSource = r;
    ApplyLimits();
}

// The value is stored whichever source is selected, but it moves the frequency limit only while an
// external source is in use.
void GeneratorModel::SetExternalReference(double f) {
    RequireStopped();
    ThrowIf(Below(f, kExternalReferenceMin) || Above(f, kExternalReferenceMax),
            scpi::kDataOutOfRange);
    s.externalReference = f;
    ApplyLimits();
}

// Both frequencies are tested before either is stored, so the pair changes together or not at all.
void GeneratorModel::SetFsk(double f1, double f2) {
    CheckFrequency(f1);
    CheckFrequency(f2);
    s.fsk1 = f1;
    s.fsk2 = f2;
}

void GeneratorModel::SetAmplitude(double value, int unit) {
    double vpk = UnitToVpk(value, unit);
    double vmax = MaxAmplitudeVpk();
    double vmin = s.function == kDc ? -vmax : kMinAcAmplitude;
    // The finite test is needed because NaN compares false with both limits and would get through.
    ThrowIf(!std::isfinite(vpk) || Below(vpk, vmin) || Above(vpk, vmax), scpi::kDataOutOfRange);
    // An amplitude that is fine alone but too large together with the offset gets a different
    // error: 4 Vpk with 2 V offset exceeds 5.12 V.
    ThrowIf(Above(std::fabs(vpk) + std::fabs(s.offset), vmax), scpi::kSettingsConflict);
    s.amplitudeVpk = std::clamp(vpk, vmin, vmax - std::fabs(s.offset));
}

void GeneratorModel::SetOffset(double v) {
    double absolute = kMaxOffsetMatched * (MaxAmplitudeVpk() / kMaxAmplitudeMatched);
    ThrowIf(Above(std::fabs(v), absolute), scpi::kDataOutOfRange);
    ThrowIf(Above(std::fabs(v) + std::fabs(s.amplitudeVpk), MaxAmplitudeVpk()),
            scpi::kSettingsConflict);
    s.offset = std::clamp(v, -absolute, absolute);
}

// Changes only how the amplitude is reported, since it is stored in volts peak.
void GeneratorModel::SetVoltageUnit(int u) {
    s.voltageUnit = u;
}

void GeneratorModel::SetOutputLoad(double ohms) {
    s.outputLoad = ohms;
    ApplyLimits();
}

bool GeneratorModel::SequencePlaying(const std::string& name) const {
    return running && s.function == kUser && s.userFunction == name;
}

// A segment plays either directly as the user function or as an entry of the sequence that is the
// user function; both block changes to it.
bool GeneratorModel::SegmentPlaying(const std::string& name) const {
    if (!running || s.function != kUser)
        return false;
    if (s.userFunction == name)
        return true;
    for (const Sequence& q : sequences)
        if (q.name == s.userFunction)
            return std::find(q.segments.begin(), q.segments.end(), name) != q.segments.end();
    return false;
}

void GeneratorModel::SetUserFunction(const std::string& name) {
    std::string n = CheckName(name);
    ThrowIf(FindSequence(n) == nullptr && FindSegment(n) == nullptr, scpi::kIllegalParameterValue);
    // During user playback, setting the name already playing is accepted and only a different one
    // is refused.
    ThrowIf(running && s.function == kUser && n != s.userFunction, scpi::kSettingsConflict);
    s.userFunction = n;
}

void GeneratorModel::Initiate() {
    ThrowIf(running, scpi::kInitIgnored);
    if (s.function == kUser) {
        bool playable = false;
        // Sequences are looked up first, so a sequence hides a segment of the same name. Reserving
        // a length alone does not make either playable.
        if (const Sequence* q = FindSequence(s.userFunction))
            playable = !q->segments.empty();
        else if (const Segment* g = FindSegment(s.userFunction))
            playable = !g->points.empty();
        ThrowIf(!playable, scpi::kSettingsConflict);
    }
    ThrowIf(s.frequencyMode == kList && frequencyList.empty(), scpi::kSettingsConflict);
    running = true;
}

std::string GeneratorModel::CheckName(const std::string& name) {
    // The casts to unsigned char matter because the character functions are undefined for negative
    // values.
    ThrowIf(name.empty() || name.size() > 12 || !std::isalpha(static_cast<unsigned char>(name[0])),
            scpi::kIllegalParameterValue);
    std::string upper;
    for (char c : name) {
        ThrowIf(!std::isalnum(static_cast<unsigned char>(c)) && c != '_',
                scpi::kIllegalParameterValue);
        upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    ThrowIf(upper == "NONE", scpi::kIllegalParameterValue);
    return upper;
}

// The comparison is exact, so names must have gone through CheckName, which stores them in upper
// case. The pointer refers into the vector and is invalidated when a segment is added or erased.
GeneratorModel::Segment* GeneratorModel::FindSegment(const std::string& name) {
    for (Segment& g : segments)
        if (g.name == name)
            return &g;
    return nullptr;
}

GeneratorModel::Sequence* GeneratorModel::FindSequence(const std::string& name) {
    for (Sequence& q : sequences)
        if (q.name == name)
            return &q;
    return nullptr;
}

size_t GeneratorModel::TotalPoints() const {
    size_t n = 0;
    for (const Segment& g : segments)
        n += std::max(g.points.size(), g.reserved);
    return n;
}

GeneratorModel::Segment& GeneratorModel::SelectedSegment() {
    Segment* g = FindSegment(selectedSegment);
    ThrowIf(g == nullptr, scpi::kSettingsConflict);
    return *g;
}

GeneratorModel::Sequence& GeneratorModel::SelectedSequence() {
    Sequence* q = FindSequence(selectedSequence);
    ThrowIf(q == nullptr, scpi::kSettingsConflict);
    return *q;
}

// Selecting an unknown name creates an empty segment with nothing reserved, which then takes any
// length the total allows.
void GeneratorModel::SelectSegment(const std::string& name) {
    std::string n = CheckName(name);
    if (FindSegment(n) == nullptr) {
        ThrowIf(segments.size() >= kMaxSegments, scpi::kOutOfMemory);
        segments.push_back({n, 0, {}});
    }
    selectedSegment = n;
}

void GeneratorModel::DefineSegment(long length) {
    Segment& g = SelectedSegment();
    ThrowIf(SegmentPlaying(g.name), scpi::kSettingsConflict);
    // Testing for less than 1 first keeps a negative length from being converted to a huge
    // unsigned one.
    ThrowIf(length < 1 || static_cast<size_t>(length) > kMaxTotalPoints, scpi::kDataOutOfRange);
    // The segment's own share is taken out of the total, because the new length replaces it.
    size_t others = TotalPoints() - std::max(g.points.size(), g.reserved);
    ThrowIf(others + static_cast<size_t>(length) > kMaxTotalPoints, scpi::kOutOfMemory);
    g.reserved = static_cast<size_t>(length);
    g.points.clear();
}

void GeneratorModel::SetSegmentVoltages(std::vector<double> points) {
    Segment& g = SelectedSegment();
    ThrowIf(SegmentPlaying(g.name), scpi::kSettingsConflict);
    ThrowIf(points.empty(), scpi::kMissingParameter);
    ThrowIf(g.reserved > 0 && points.size() > g.reserved, scpi::kSettingsConflict);
    size_t others = TotalPoints() - std::max(g.points.size(), g.reserved);
    ThrowIf(others + points.size() > kMaxTotalPoints, scpi::kOutOfMemory);
    double vmax = MaxAmplitudeVpk();
    for (double v : points)
        ThrowIf(Above(std::fabs(v), vmax), scpi::kDataOutOfRange);
    g.points = std::move(points);
}

void GeneratorModel::DeleteSelectedSegment() {
    Segment& g = SelectedSegment();
    ThrowIf(SegmentPlaying(g.name), scpi::kSettingsConflict);
    // A sequence may name only segments that exist.
    for (const Sequence& q : sequences)
        ThrowIf(std::find(q.segments.begin(), q.segments.end(), g.name) != q.segments.end(),
                scpi::kSettingsConflict);
    if (s.userFunction == g.name)
        s.userFunction.clear();
    // The name is copied because the reference points into the vector that the erase rearranges.
    std::string name = g.name;
    segments.erase(std::remove_if(segments.begin(), segments.end(),
                                  [&](const Segment& x) { return x.name == name; }),
                   segments.end());
    selectedSegment.clear();
}

void GeneratorModel::DeleteAllSegments() {
    // Sequences must be emptied or deleted before the segments, or their entries would name
    // segments that no longer exist.
    for (const Sequence& q : sequences)
        ThrowIf(!q.segments.empty(), scpi::kSettingsConflict);
    for (const Segment& g : segments)
        ThrowIf(SegmentPlaying(g.name), scpi::kSettingsConflict);
    if (FindSegment(s.userFunction) != nullptr)
        s.userFunction.clear();
    segments.clear();
    selectedSegment.clear();
}

void GeneratorModel::SelectSequence(const std::string& name) {
    std::string n = CheckName(name);
    if (FindSequence(n) == nullptr) {
        ThrowIf(sequences.size() >= kMaxSequences, scpi::kOutOfMemory);
        sequences.push_back({n, 0, {}, {}});
    }
    selectedSequence = n;
}

void GeneratorModel::DefineSequence(long length) {
    Sequence& q = SelectedSequence();
    ThrowIf(SequencePlaying(q.name), scpi::kSettingsConflict);
    ThrowIf(length < 1 || static_cast<size_t>(length) > kMaxSequenceEntries, scpi::kDataOutOfRange);
    q.reserved = static_cast<size_t>(length);
    q.segments.clear();
    q.dwell.clear();
}

void GeneratorModel::SetSequenceSegments(const std::vector<std::string>& names) {
    Sequence& q = SelectedSequence();
    ThrowIf(SequencePlaying(q.name), scpi::kSettingsConflict);
    ThrowIf(names.size() > kMaxSequenceEntries, scpi::kTooMuchData);
    ThrowIf(q.reserved > 0 && names.size() > q.reserved, scpi::kSettingsConflict);
    // Names are collected apart from the sequence, so an unknown one halfway through the list
    // leaves the old entries in place.
    std::vector<std::string> checked;
    for (const std::string& name : names) {
        std::string n = CheckName(name);
        ThrowIf(FindSegment(n) == nullptr, scpi::kIllegalParameterValue);
        checked.push_back(n);
    }
    q.segments = std::move(checked);
}

void GeneratorModel::SetSequenceDwell(const std::vector<long>& counts) {
    Sequence& q = SelectedSequence();
    ThrowIf(SequencePlaying(q.name), scpi::kSettingsConflict);
    ThrowIf(counts.size() > kMaxSequenceEntries, scpi::kTooMuchData);
    ThrowIf(q.reserved > 0 && counts.size() > q.reserved, scpi::kSettingsConflict);
    // This range also guarantees that the conversion from long to int below loses nothing.
    for (long c : counts)
        ThrowIf(c < 1 || c > kMaxDwellCount, scpi::kDataOutOfRange);
    q.dwell.assign(counts.begin(), counts.end());
}

void GeneratorModel::DeleteSelectedSequence() {
    Sequence& q = SelectedSequence();
    ThrowIf(SequencePlaying(q.name), scpi::kSettingsConflict);
    if (s.userFunction == q.name)
        s.userFunction.clear();
    std::string name = q.name;
    sequences.erase(std::remove_if(sequences.begin(), sequences.end(),
                                   [&](const Sequence& x) { return x.name == name; }),
                    sequences.end());
    selectedSequence.clear();
}

void GeneratorModel::DeleteAllSequences() {
    for (const Sequence& q : sequences)
        ThrowIf(SequencePlaying(q.name), scpi::kSettingsConflict);
    if (FindSequence(s.userFunction) != nullptr)
        s.userFunction.clear();
    sequences.clear();
    selectedSequence.clear();
}

void GeneratorModel::SetFrequencyList(const std::vector<double>& points) {
    // Only a run in list mode locks the list; in the other modes it may be replaced while the
    // signal runs.
    ThrowIf(running && s.frequencyMode == kList, scpi::kSettingsConflict);
    ThrowIf(points.empty(), scpi::kMissingParameter);
    ThrowIf(points.size() > kMaxFrequencyListPoints, scpi::kTooMuchData);
    for (double f : points)
        CheckFrequency(f);
    frequencyList = points;
}
