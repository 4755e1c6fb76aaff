/*
 * Writes and reads the text a running instance announces about itself. AnnouncementText escapes
 * each value so that it stays on its own line. ParseAnnouncementText drops the final line end,
 * splits the rest into lines, and reads back each value's five escapes with Unescaped. It accepts
 * the text only whole: each of the three keys exactly once, a data path starting with '/', and a
 * process number of digits only.
 */
#include "sage/announcement_text.h"

#include "shared/hex_digits.h"

namespace Sage {
namespace {

bool IsControl(unsigned char c) {
    // DEL counts as a control character, like the bytes below space. Bytes of 0x80 and above do
    // not, so UTF-8 text passes unescaped.
    return c < 0x20 || c == 0x7f;
}

std::string Escaped(const std::string& value) {
    std::string text;
    text.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\')
            text += "\\\\";
        else if (c == '\n')
            text += "\\n";
        else if (c == '\r')
            text += "\\r";
        else if (c == '\t')
            text += "\\t";
        else if (IsControl(byte)) {
            // Example: byte 0x01 becomes \x01, always with two hex digits.
            text += "\\x";
            MKesLib::AppendHex(text, byte, 2);
        } else
            text += c;
    }
    return text;
}

std::optional<std::string> Unescaped(std::string_view text) {
    std::string value;
    value.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A raw control byte cannot come from Escaped, so the whole value is refused.
        if (IsControl(static_cast<unsigned char>(c)))
            return std::nullopt;
        if (c != '\\') {
            value += c;
            continue;
        }
        // A backslash at the very end has nothing left to escape.
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
        case '\\':
            value += '\\';
            break;
        case 'n':
            value += '\n';
            break;
        case 'r':
            value += '\r';
            break;
        case 't':
            value += '\t';
            break;
        case 'x': {
            // With i at the x, both hex digits must lie inside the text, so i + 2 must be below
            // its size.
            if (i + 2 >= text.size())
                return std::nullopt;
            const int high = MKesLib::HexDigitValue(text[i + 1]);
            const int low = MKesLib::HexDigitValue(text[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            value += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return value;
}

} // namespace

std::string AnnouncementText(const RunningInstanceInfo& info) {
    return "DataPath=" + Escaped(info.DataPath) + "\nUserName=" + Escaped(info.UserName) +
           "\nPid=" + std::to_string(info.ProcessId) + "\n";
}

std::optional<RunningInstanceInfo> ParseAnnouncementText(std::string_view text) {
    // A text over the limit, an empty text, or one not ending in a line end is refused before any
    // parsing. Dropping that final line end leaves the lines separated by single line ends.
    if (text.size() > kMostAnnouncementBytes || text.empty() || text.back() != '\n')
        return std::nullopt;
    std::optional<std::string> dataPath;
    std::optional<std::string> userName;
    std::optional<std::string> pid;
    text.remove_suffix(1);
    for (;;) {
        const auto end = text.find('\n');
        // On the last line find gives npos, and substr then takes the rest of the text.
        const std::string_view line = text.substr(0, end);
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            return std::nullopt;
        const std::string_view key = line.substr(0, equals);
        // An unknown key leaves slot null, and a repeated key finds its slot already filled;
        // either refuses the whole text.
        std::optional<std::string>* slot = key == "DataPath"   ? &dataPath
                                           : key == "UserName" ? &userName
                                           : key == "Pid"      ? &pid
                                                               : nullptr;
        if (!slot || slot->has_value())
            return std::nullopt;
        *slot = Unescaped(line.substr(equals + 1));
        if (!slot->has_value())
            return std::nullopt;
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    // At most 18 digits and no sign, so stoll cannot overflow, since 18 nines is below the largest
    // long long. An empty UserName is accepted.
    if (!dataPath || !userName || !pid || dataPath->empty() || dataPath->front() != '/' ||
        pid->empty() || pid->size() > 18 ||
        pid->find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    RunningInstanceInfo info;
    info.DataPath = std::move(*dataPath);
    info.UserName = std::move(*userName);
    info.ProcessId = std::stoll(*pid);
    return info;
}

} // namespace Sage
