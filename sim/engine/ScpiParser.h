// Splits one IEEE 488.2 program message into program message units, one at a
// time, so that the units before a malformed one are executed first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct ScpiMnemonic {
    std::string name; // upper case, without the numeric suffix
    int suffix = 1;
    bool hasSuffix = false;
};

enum class ScpiParamType : uint8_t { Numeric, Character, String, Block };

// The text of a parameter in 16 bytes, half a std::string: most parameters
// (numbers) have none, and a full segment's upload holds 262144 of them.
class ScpiParamText {
public:
    ScpiParamText() = default;
    ScpiParamText(const ScpiParamText& other) { assign(other.view()); }
    ScpiParamText& operator=(const ScpiParamText& other) {
        if (this != &other)
            assign(other.view());
        return *this;
    }
    ScpiParamText(ScpiParamText&& other) noexcept
        : data_(std::move(other.data_)), size_(other.size_), capacity_(other.capacity_) {
        other.size_ = other.capacity_ = 0;
    }
    ScpiParamText& operator=(ScpiParamText&& other) noexcept {
        data_ = std::move(other.data_);
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.size_ = other.capacity_ = 0;
        return *this;
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {data_.get(), size_}; }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }
    std::string_view substr(size_t pos, size_t n = std::string_view::npos) const {
        return view().substr(pos, n);
    }
    void push_back(char c) {
        if (size_ == capacity_)
            Reserve(capacity_ < 8 ? 8 : size_t{capacity_} * 2);
        data_[size_++] = c;
    }
    void assign(std::string_view text) {
        size_ = 0;
        if (text.size() > capacity_)
            Reserve(text.size());
        if (!text.empty())
            std::memcpy(data_.get(), text.data(), text.size());
        size_ = static_cast<uint32_t>(text.size());
    }
    friend bool operator==(const ScpiParamText& a, std::string_view b) { return a.view() == b; }

private:
    void Reserve(size_t capacity) {
        auto bigger = std::make_unique<char[]>(capacity);
        if (size_ > 0)
            std::memcpy(bigger.get(), data_.get(), size_);
        data_ = std::move(bigger);
        capacity_ = static_cast<uint32_t>(capacity);
    }

    std::unique_ptr<char[]> data_;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
};

struct ScpiParam {
    ScpiParamType type = ScpiParamType::Numeric;
    double number = 0.0; // Numeric
    // Numeric: the unit suffix in upper case (may be empty); Character: the
    // keyword in upper case; String: the contents without quotes; Block: the bytes.
    ScpiParamText text;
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
