/*
 * Decodes and encodes UTF-8 one character at a time: DecodeUtf8 checks a multi-byte sequence
 * against a lead-byte table, Utf8SequenceLength lets a single ASCII byte through before asking it,
 * and EncodeUtf8 writes the shortest form.
 */
#include "shared/utf8.h"

namespace MKesLib {

std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t& character) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    // Sequence length, the lead byte's bits and the least character of that
    // length (a longer form than needed is no UTF-8).
    struct Form {
        unsigned char First, Last, Mask;
        std::size_t Length;
        char32_t Lowest;
    };
    // Lead bytes 0x80 to 0xC1 and 0xF5 upwards match no row and give 0; 0xC0 and 0xC1 could only
    // start overlong two-byte forms.
    constexpr Form kForms[] = {
        {0xC2, 0xDF, 0x1F, 2, 0x80}, {0xE0, 0xEF, 0x0F, 3, 0x800}, {0xF0, 0xF4, 0x07, 4, 0x10000}};
    const Form* form = nullptr;
    for (const Form& candidate : kForms)
        if (lead >= candidate.First && lead <= candidate.Last)
            form = &candidate;
    if (!form)
        return 0;
    const std::size_t length = form->Length;
    const char32_t lowest = form->Lowest;
    char32_t value = lead & form->Mask;
    // Checked before any continuation byte is read, so a sequence cut off by the end of the text
    // gives 0 instead of reading past it.
    if (at + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (byte(k) & 0x3F);
    }
    // Example: E0 80 80 decodes to 0, below the three-byte least 0x800, so it is overlong; ED A0
    // 80 decodes to 0xD800, a surrogate.
    if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    character = value;
    return length;
}

void EncodeUtf8(char32_t character, std::string& out) {
    if (character < 0x80) {
        out.push_back(static_cast<char>(character));
    } else if (character < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (character >> 6)));
        out.push_back(static_cast<char>(0x80 | (character & 0x3F)));
    } else if (character < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (character >> 12)));
        out.push_back(static_cast<char>(0x80 | ((character >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (character & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (character >> 18)));
        out.push_back(static_cast<char>(0x80 | ((character >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((character >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (character & 0x3F)));
    }
}

std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
    // A byte below 0x80 is a whole character; DecodeUtf8 takes only longer sequences and would
    // give 0 for it.
    if (static_cast<unsigned char>(text[i]) < 0x80)
        return 1;
    char32_t character = 0;
    return DecodeUtf8(text, i, character);
}

} // namespace MKesLib
