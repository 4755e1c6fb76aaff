#pragma once

#include <string>

namespace MKesLib {

// Appends the last `digits` hexadecimal digits of `value`, leading zeros
// included. Written out rather than through snprintf, whose result every
// caller would have to check although a fixed width cannot fall short.
inline void AppendHex(std::string& out, unsigned long long value, int digits,
                      bool upperCase = false) {
    const char* set = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out.push_back(set[(value >> shift) & 0xFU]);
}

// The value of one hexadecimal digit, either case; -1 for any other character.
inline int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace MKesLib
