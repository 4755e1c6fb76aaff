/*
 * Reads a data folder's setup file and parses its KEY=value lines into a map, from which the
 * company name and version are looked up. ReadSetupFile joins the folder with the file name and
 * reads the file within a size limit. An empty path or a failed read gives nothing, which each
 * getter turns into an empty string. SetupText writes the two keys the getters look for.
 */
#include "shared/setup_file.h"

#include "shared/files.h"
#include "shared/paths.h"

namespace MKesLib {
namespace {

// Also drops a trailing carriage return, so a CR LF line keeps no CR in its value.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::map<std::string, std::string> ParseSetupText(std::string_view text) {
    std::map<std::string, std::string> values;
    // A byte-order mark from a Windows editor is not part of the first key.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line needs no line feed: without one, the rest of the text is this line and the
        // loop ends after it.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Only the first '=' splits the line, so " a = b=c " gives key "A" and value "b=c".
        auto equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::string key(Trim(line.substr(0, equals)));
        if (key.empty())
            continue;
        // Only ASCII letters are upper-cased, so "company_name=" in a file still matches the
        // lookup of "COMPANY_NAME".
        for (char& c : key)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 32);
        // Assigning rather than inserting lets a later duplicate key replace the earlier value.
        values[key] = std::string(Trim(line.substr(equals + 1)));
    }
    return values;
}

std::string SetupText(const std::string& companyName, const std::string& version) {
    // The keys are already upper-case, so ParseSetupText finds them as written. Blanks at either
    // end of a value are trimmed when it is read back.
    return "COMPANY_NAME=" + companyName + "\nVERSION=" + version + "\n";
}

Result<std::string> ReadSetupText(const std::string& dataPath) {
    return ReadTextFile(JoinPath(dataPath, kSetupFileName), kMostSetupFileBytes);
}

std::optional<std::map<std::string, std::string>> ReadSetupFile(const std::string& dataPath) {
    // An empty path is turned away before any file is touched.
    if (dataPath.empty())
        return std::nullopt;
    const Result<std::string> content = ReadSetupText(dataPath);
    if (!content.Ok())
        return std::nullopt;
    return ParseSetupText(content.Value());
}

std::string GetCompanyName(const std::string& dataPath) {
    auto setup = ReadSetupFile(dataPath);
    if (!setup)
        return {};
    // A file without this key gives an empty name, just as a missing file does.
    auto it = setup->find("COMPANY_NAME");
    return it == setup->end() ? std::string() : it->second;
}

std::string GetCompanyVersion(const std::string& dataPath) {
    auto setup = ReadSetupFile(dataPath);
    if (!setup)
        return {};
    auto it = setup->find("VERSION");
    return it == setup->end() ? std::string() : it->second;
}

} // namespace MKesLib
