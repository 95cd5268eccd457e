// Splits one IEEE 488.2 program message into program message units, one at a
// time, so that the units before a malformed one are executed first.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct ScpiMnemonic {
    std::string name; // upper case, without the numeric suffix
    int suffix = 1;
    bool hasSuffix = false;
};

enum class ScpiParamType { Numeric, Character, String, Block };

struct ScpiParam {
    ScpiParamType type = ScpiParamType::Numeric;
    double number = 0.0; // Numeric
    // Numeric: the unit suffix in upper case (may be empty); Character: the
    // keyword in upper case; String: the contents without quotes; Block: the bytes.
    std::string text;
};

struct ScpiUnit {
    bool common = false; // a common command such as *IDN?
    bool rooted = false; // the header began with ":"
    bool query = false;
    std::vector<ScpiMnemonic> header;
    std::vector<ScpiParam> params;
};

class ScpiParser {
public:
    static constexpr size_t kMaxMnemonicLength = 12;
    static constexpr size_t kMaxParams = 1 << 18;
    static constexpr size_t kMaxHeaderDepth = 16; // deeper than any header there is

    explicit ScpiParser(std::string_view message) : s_(message) {}

    // Reads the next unit into `unit`; false when the message is used up.
    // Malformed input throws scpi::Error; the rest of the message is then
    // not parsed.
    bool Next(ScpiUnit& unit);

private:
    void SkipBlanks();
    bool AtUnitEnd() const { return pos_ >= s_.size() || s_[pos_] == ';'; }
    ScpiMnemonic ReadMnemonic();
    ScpiParam ReadParam();
    ScpiParam ReadDecimal();
    ScpiParam ReadNonDecimal();
    ScpiParam ReadBlock();
    ScpiParam ReadString();
    ScpiParam ReadCharacter();

    std::string_view s_;
    size_t pos_ = 0;
};
