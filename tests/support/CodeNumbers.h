// Tests speak of codes by their numbers, the positions of the keywords in the
// instrument's lists, as the wire does; these turn a number into any code
// type (or a plain 16-bit value) and back.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

#include "settings/Codes.h"

// A code number that becomes whichever code type it is given to:
// inst.SetFunction(Code(5), 1) sets code 5 (USER).
struct Code {
    constexpr explicit Code(int number) : number(static_cast<int16_t>(number)) {}
    template <InstrumentCode C> constexpr operator C() const { return CodeFromNumber<C>(number); }
    constexpr operator int16_t() const { return number; }
    int16_t number;
};

// A code or plain value as a number.
template <class T> constexpr int16_t Number(T value) {
    if constexpr (std::is_enum_v<T>)
        return CodeNumber(value);
    else
        return static_cast<int16_t>(value);
}

// The value of type T with the given number.
template <class T> constexpr T FromNumber(int number) {
    if constexpr (std::is_enum_v<T>)
        return CodeFromNumber<T>(number);
    else
        return static_cast<T>(number);
}

// Hands a 16-bit number to an operation that writes a code of any type, and
// writes the code's number back when the call's full expression ends:
// int16_t n = 9; inst.GetFunction(Out(&n));
class Out {
public:
    explicit Out(int16_t* number) : number(number) {}
    ~Out() {
        if (read)
            *number = read(storage);
    }
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;

    template <InstrumentCode C> operator C*() {
        C* code = ::new (static_cast<void*>(storage)) C(CodeFromNumber<C>(*number));
        read = [](const unsigned char* s) {
            return CodeNumber(*std::launder(reinterpret_cast<const C*>(s)));
        };
        return code;
    }
    operator int16_t*() { return number; }

private:
    int16_t* number;
    alignas(int16_t) unsigned char storage[sizeof(int16_t)];
    int16_t (*read)(const unsigned char*) = nullptr;
};
