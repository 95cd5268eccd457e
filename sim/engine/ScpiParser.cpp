/*
 * Reads a program message one unit at a time: each call of Next moves pos_ through s_ past one
 * header, its parameters and the ";" that ends them. The Read methods start on the first character
 * of their item and leave pos_ just behind it, so Next can look at the separator that follows.
 * Keywords, header words and unit suffixes are folded to upper case here, which lets the command
 * tree and the argument helpers compare text exactly. An error is thrown where it is found, and
 * nothing here skips ahead to the next unit.
 */
#include "sim/engine/ScpiParser.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "sim/engine/ScpiError.h"

namespace {

// Control characters such as tab and newline count as blanks, but NUL does not. The cast keeps
// bytes above 0x7F, negative where char is signed, from passing as blanks.
bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 0x20 && c != '\0';
}
bool IsAlpha(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsWordChar(char c) {
    return IsAlpha(c) || IsDigit(c) || c == '_';
}
char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

} // namespace

void ScpiParser::SkipBlanks() {
    while (pos_ < s_.size() && IsBlank(s_[pos_]))
        ++pos_;
}

bool ScpiParser::Next(ScpiUnit& unit) {
    // Clears what an earlier call left, so the caller can reuse one object.
    unit = ScpiUnit{};
    // Empty units (";;", a trailing ";") are passed over.
    for (;;) {
        SkipBlanks();
        if (pos_ >= s_.size())
            return false;
        if (s_[pos_] != ';')
            break;
        ++pos_;
    }

    if (s_[pos_] == ':') {
        unit.rooted = true;
        ++pos_;
    }
    if (pos_ < s_.size() && s_[pos_] == '*') {
        ++pos_;
        unit.common = true;
        ScpiMnemonic m = ReadMnemonic();
        // The asterisk is put back after reading, since ReadMnemonic accepts only a letter at the
        // start: "*RST" is stored under that whole name. It therefore does not count towards the
        // length limit.
        m.name.insert(m.name.begin(), '*');
        if (m.hasSuffix)
            throw scpi::Error(scpi::kUndefinedHeader);
        unit.header.push_back(std::move(m));
    } else {
        for (;;) {
            if (unit.header.size() >= kMaxHeaderDepth)
                throw scpi::Error(scpi::kUndefinedHeader);
            // A colon must be followed by another mnemonic; "FREQ:" at the end of the message
            // fails inside this call with a syntax error.
            unit.header.push_back(ReadMnemonic());
            if (pos_ < s_.size() && s_[pos_] == ':') {
                ++pos_;
                continue;
            }
            break;
        }
    }
    if (pos_ < s_.size() && s_[pos_] == '?') {
        unit.query = true;
        ++pos_;
    }

    // The separator is consumed before returning, so the next call starts on the following unit.
    if (AtUnitEnd()) {
        if (pos_ < s_.size())
            ++pos_;
        return true;
    }
    // Header and parameters need a blank between them: "FREQ,1" is a syntax error.
    if (!IsBlank(s_[pos_]))
        throw scpi::Error(scpi::kSyntaxError);
    SkipBlanks();
    if (AtUnitEnd()) {
        if (pos_ < s_.size())
            ++pos_;
        return true;
    }
    {
        // Room for every parameter at once (as the commas up to the next ";"
        // count them, a hint only): a list of a quarter of a million points
        // then takes no copies of itself as it grows.
        size_t end = s_.find(';', pos_);
        // Commas inside a quoted string are counted too, and a ";" inside one cuts the count
        // short. Either way only the capacity is affected, and kMaxParams caps it.
        std::string_view rest = s_.substr(pos_, end == std::string_view::npos ? end : end - pos_);
        size_t commas = static_cast<size_t>(std::count(rest.begin(), rest.end(), ','));
        unit.params.reserve(std::min<size_t>(commas + 1, kMaxParams));
    }
    for (;;) {
        SkipBlanks();
        if (AtUnitEnd())
            throw scpi::Error(scpi::kSyntaxError); // a "," with nothing after it
        // Tested before reading, so exactly kMaxParams parameters are accepted and one more is
        // refused.
        if (unit.params.size() >= kMaxParams)
            throw scpi::Error(scpi::kTooMuchData);
        unit.params.push_back(ReadParam());
        SkipBlanks();
        if (AtUnitEnd())
            break;
        // Two values parted only by a blank, as in "1 2", end here.
        if (s_[pos_] != ',')
            throw scpi::Error(scpi::kSyntaxError);
        ++pos_;
    }
    if (pos_ < s_.size())
        ++pos_;
    return true;
}

ScpiMnemonic ScpiParser::ReadMnemonic() {
    if (pos_ >= s_.size())
        throw scpi::Error(scpi::kSyntaxError);
    // Blanks and known punctuation in the wrong place are syntax errors; other characters, a digit
    // for instance, are invalid characters.
    if (!IsAlpha(s_[pos_]))
        throw scpi::Error(IsBlank(s_[pos_]) || s_[pos_] == ':' || s_[pos_] == '?' ||
                                  s_[pos_] == ',' || s_[pos_] == ';'
                              ? scpi::kSyntaxError
                              : scpi::kInvalidCharacter);
    size_t start = pos_;
    while (pos_ < s_.size() && IsWordChar(s_[pos_]))
        ++pos_;
    std::string_view word = s_.substr(start, pos_ - start);
    // Digits are counted from the end, so only the last run is the suffix: "CH1A2" is name CH1A
    // with suffix 2. The name cannot be empty, because the word starts with a letter.
    size_t digits = 0;
    while (digits < word.size() && IsDigit(word[word.size() - 1 - digits]))
        ++digits;
    ScpiMnemonic m;
    std::string_view name = word.substr(0, word.size() - digits);
    if (name.size() > kMaxMnemonicLength)
        throw scpi::Error(scpi::kProgramMnemonicTooLong);
    for (char c : name)
        m.name.push_back(Upper(c));
    if (digits > 0) {
        // Six digits keep the suffix at 999999 or less, so the sum below cannot overflow a 32-bit
        // int.
        if (digits > 6)
            throw scpi::Error(scpi::kHeaderSuffixOutOfRange);
        m.hasSuffix = true;
        m.suffix = 0;
        for (char c : word.substr(word.size() - digits))
            m.suffix = m.suffix * 10 + (c - '0');
    }
    return m;
}

ScpiParam ScpiParser::ReadParam() {
    char c = s_[pos_];
    if (IsDigit(c) || c == '+' || c == '-' || c == '.')
        return ReadDecimal();
    // The character after "#" decides: "#15HELLO" is a block, "#HFF" a hexadecimal number.
    if (c == '#') {
        if (pos_ + 1 < s_.size() && IsDigit(s_[pos_ + 1]))
            return ReadBlock();
        return ReadNonDecimal();
    }
    if (c == '\'' || c == '"')
        return ReadString();
    if (IsAlpha(c))
        return ReadCharacter();
    throw scpi::Error(IsBlank(c) ? scpi::kSyntaxError : scpi::kInvalidCharacter);
}

ScpiParam ScpiParser::ReadDecimal() {
    size_t start = pos_;
    if (s_[pos_] == '+' || s_[pos_] == '-')
        ++pos_;
    // Digits on both sides of the point are counted together, so "5." and ".5" are numbers while
    // "." and "+" are not.
    size_t mantissaDigits = 0;
    while (pos_ < s_.size() && IsDigit(s_[pos_])) {
        ++pos_;
        ++mantissaDigits;
    }
    if (pos_ < s_.size() && s_[pos_] == '.') {
        ++pos_;
        while (pos_ < s_.size() && IsDigit(s_[pos_])) {
            ++pos_;
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        throw scpi::Error(scpi::kNumericDataError);
    // An exponent: "E" followed by an optional sign and digits. An "E" that is
    // not followed by them belongs to a unit suffix.
    size_t end = pos_;
    if (pos_ < s_.size() && (s_[pos_] == 'E' || s_[pos_] == 'e')) {
        // Looks ahead with its own index and moves pos_ only once a digit is found. In "5EXHZ" no
        // digit follows the E, so it stays in place for the unit.
        size_t p = pos_ + 1;
        while (p < s_.size() && IsBlank(s_[p]))
            ++p;
        if (p < s_.size() && (s_[p] == '+' || s_[p] == '-'))
            ++p;
        if (p < s_.size() && IsDigit(s_[p])) {
            size_t expDigits = 0;
            while (p < s_.size() && IsDigit(s_[p])) {
                ++p;
                ++expDigits;
            }
            if (expDigits > 6)
                throw scpi::Error(scpi::kNumericDataError);
            pos_ = p;
            end = p;
        }
    }
    // from_chars accepts no leading plus and no blanks, so the text is copied without them: "+1.5E
    // +3" becomes "1.5E3".
    std::string number;
    for (size_t i = start; i < end; ++i)
        if (!IsBlank(s_[i]) && s_[i] != '+')
            number.push_back(s_[i]);
    if (!number.empty() && number[0] == '.')
        number.insert(number.begin(), '0');
    if (number.size() > 1 && number[0] == '-' && number[1] == '.')
        number.insert(number.begin() + 1, '0');
    ScpiParam p;
    p.type = ScpiParamType::Numeric;
    auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), p.number);
    // A well-formed number too large for a double, such as 1E999, is reported as out of range, not
    // as malformed.
    if (ec == std::errc::result_out_of_range)
        throw scpi::Error(scpi::kDataOutOfRange);
    if (ec != std::errc() || ptr != number.data() + number.size() || !std::isfinite(p.number))
        throw scpi::Error(scpi::kNumericDataError);

    // A unit suffix, perhaps after blanks.
    size_t p2 = pos_;
    while (p2 < s_.size() && IsBlank(s_[p2]))
        ++p2;
    // Without a letter after the blanks, pos_ stays in front of them and the caller skips them.
    if (p2 < s_.size() && IsAlpha(s_[p2])) {
        pos_ = p2;
        while (pos_ < s_.size() && IsAlpha(s_[pos_])) {
            if (p.text.size() >= kMaxMnemonicLength)
                throw scpi::Error(scpi::kInvalidSuffix);
            p.text.push_back(Upper(s_[pos_++]));
        }
        // A unit is letters only, so "5V2" is an invalid suffix.
        if (pos_ < s_.size() && IsWordChar(s_[pos_]))
            throw scpi::Error(scpi::kInvalidSuffix);
    }
    return p;
}

ScpiParam ScpiParser::ReadNonDecimal() {
    ++pos_; // '#'
    if (pos_ >= s_.size())
        throw scpi::Error(scpi::kNumericDataError);
    int base = 0;
    switch (Upper(s_[pos_])) {
    case 'H':
        base = 16;
        break;
    case 'Q':
        base = 8;
        break;
    case 'B':
        base = 2;
        break;
    default:
        throw scpi::Error(scpi::kNumericDataError);
    }
    ++pos_;
    size_t start = pos_;
    // Hexadecimal digits are collected whatever the base. In "#B12" the conversion then stops at
    // the 2, and the check on ptr below refuses the number instead of leaving the rest unread.
    while (pos_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[pos_])))
        ++pos_;
    if (pos_ == start || pos_ - start > 32)
        throw scpi::Error(scpi::kNumericDataError);
    unsigned long long value = 0;
    auto [ptr, ec] = std::from_chars(s_.data() + start, s_.data() + pos_, value, base);
    if (ec != std::errc() || ptr != s_.data() + pos_)
        throw scpi::Error(scpi::kNumericDataError);
    ScpiParam p;
    p.type = ScpiParamType::Numeric;
    // Values above 2^53 may be rounded, as a double has no more exact integers.
    p.number = static_cast<double>(value);
    return p;
}

ScpiParam ScpiParser::ReadBlock() {
    ++pos_; // '#'
    // This digit says how many digits the length has: in "#15HELLO" the 1 announces one digit, the
    // 5 is the length and HELLO the contents. The contents are not scanned, so ";" and "," in them
    // are plain data.
    int lengthDigits = s_[pos_++] - '0';
    ScpiParam p;
    p.type = ScpiParamType::Block;
    if (lengthDigits == 0) {
        // Indefinite length: the block runs to the end of the message.
        p.text.assign(s_.substr(pos_));
        // No further unit can follow, since any ";" went into the block.
        pos_ = s_.size();
        return p;
    }
    if (pos_ + static_cast<size_t>(lengthDigits) > s_.size())
        throw scpi::Error(scpi::kBlockDataError);
    size_t length = 0;
    for (int i = 0; i < lengthDigits; ++i) {
        char c = s_[pos_++];
        if (!IsDigit(c))
            throw scpi::Error(scpi::kBlockDataError);
        length = length * 10 + static_cast<size_t>(c - '0');
    }
    // Compares with what is left instead of adding to pos_, so a large length cannot wrap around.
    if (length > s_.size() - pos_)
        throw scpi::Error(scpi::kBlockDataError);
    p.text.assign(s_.substr(pos_, length));
    pos_ += length;
    return p;
}

ScpiParam ScpiParser::ReadString() {
    char quote = s_[pos_++];
    ScpiParam p;
    p.type = ScpiParamType::String;
    for (;;) {
        if (pos_ >= s_.size())
            throw scpi::Error(scpi::kInvalidStringData);
        char c = s_[pos_++];
        if (c == quote) {
            // A doubled quote stands for one: 'it''s' reads as it's. The other kind of quote is an
            // ordinary character and needs no doubling.
            if (pos_ < s_.size() && s_[pos_] == quote) {
                p.text.push_back(quote);
                ++pos_;
                continue;
            }
            return p;
        }
        p.text.push_back(c);
    }
}

ScpiParam ScpiParser::ReadCharacter() {
    ScpiParam p;
    p.type = ScpiParamType::Character;
    while (pos_ < s_.size() && IsWordChar(s_[pos_])) {
        // A word of exactly kMaxMnemonicLength characters passes. Unlike in a header, trailing
        // digits count and stay in the text, so "int1" becomes "INT1" for KeywordMatches.
        if (p.text.size() >= kMaxMnemonicLength)
            throw scpi::Error(scpi::kCharacterDataTooLong);
        p.text.push_back(Upper(s_[pos_++]));
    }
    return p;
}
