/*
 * Escapes a text for terminal output while walking it once. Bytes from 0x80 up are taken as UTF-8
 * sequences: a C1 control or a stray byte becomes a hex code, and every other sequence is copied
 * whole. Backslash and ASCII controls get short escapes.
 */
#include "shared/printable_text.h"

#include "shared/hex_digits.h"
#include "shared/utf8.h"

namespace MKesLib {
namespace {

void AppendCode(std::string& out, const char* prefix, int digits, unsigned int code) {
    out += prefix;
    AppendHex(out, code, digits, true);
}

} // namespace

std::string PrintableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t length = Utf8SequenceLength(text, i);
            // A length of 0 marks a byte that starts no sequence. Escaping just that byte lets the
            // scan pick up again at the next one.
            if (length == 0) {
                AppendCode(out, "\\x", 2, c);
                ++i;
                continue;
            }
            // U+0080..U+009F: C2 80..C2 9F.
            const auto second = static_cast<unsigned char>(text[i + 1]);
            if (c == 0xC2 && second <= 0x9F)
                AppendCode(out, "\\u", 4, second);
            else
                out.append(text.substr(i, length));
            i += length;
            continue;
        }
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            // ESC (0x1B) and DEL (0x7F) become "\x" codes. Space through tilde pass unchanged.
            if (c < 0x20 || c == 0x7F)
                AppendCode(out, "\\x", 2, c);
            else
                out.push_back(static_cast<char>(c));
        }
        ++i;
    }
    return out;
}

} // namespace MKesLib
