#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace MKesLib {

// The length (2 to 4) of the well-formed UTF-8 sequence of more than one
// byte at `text[at]`, and its character; 0 when the bytes there are none
// (a single byte, an overlong form, a surrogate or a value past Unicode).
std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t& character);

// The length (1 to 4) of the valid UTF-8 sequence that starts at `i`, or 0
// when none does there.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i);

// Appends a character as UTF-8.
void EncodeUtf8(char32_t character, std::string& out);

} // namespace MKesLib
