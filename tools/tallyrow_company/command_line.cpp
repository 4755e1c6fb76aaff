/*
 * Parses a command's arguments in one pass into switches, option values and positionals, and
 * provides the helpers every command shares: a checked whole number, a password read from standard
 * input, and the usage refusal. Parse stops at the first unknown option or missing value and keeps
 * whatever it stored before that point.
 */
#include "command_line.h"

#include <charconv>
#include <iostream>

namespace CompanyTool {

MKesLib::Status CommandLine::Parse(const std::vector<std::string>& arguments,
                                   const std::set<std::string>& valueOptions,
                                   const std::set<std::string>& switches) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Anything without two leading dashes, a lone "-", and a bare "--" are positional. Parsing
        // goes on after "--", so later arguments that start with "--" are still read as options.
        if (argument.size() < 2 || argument.compare(0, 2, "--") != 0 || argument == "--") {
            m_positional.push_back(argument);
            continue;
        }
        std::string name = argument;
        std::optional<std::string> value;
        if (const auto equals = argument.find('='); equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        // A switch given with "=value" is not taken as a switch; unless it is also a value option,
        // it is refused as unknown.
        if (switches.count(name) > 0 && !value) {
            m_switches.insert(name);
        } else if (valueOptions.count(name) > 0) {
            if (!value) {
                if (i + 1 >= arguments.size())
                    return MKesLib::Status::Refused(name + " needs a value");
                // The next argument is taken as the value even if it starts with "--", so "--user
                // --help" sets the user to "--help".
                value = arguments[++i];
            }
            // A repeated option keeps its last value.
            m_values[name] = *value;
        } else {
            return MKesLib::Status::Refused("unknown option " + argument);
        }
    }
    return {};
}

bool CommandLine::Has(const std::string& name) const {
    return m_switches.count(name) > 0 || m_values.count(name) > 0;
}

std::optional<std::string> CommandLine::Value(const std::string& name) const {
    const auto found = m_values.find(name);
    if (found == m_values.end())
        return std::nullopt;
    return found->second;
}

std::optional<long long> WholeNumber(const std::string& text, long long low, long long high) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Refuses empty text, trailing characters ("12x"), values outside [low, high], and numbers too
    // large for long long. from_chars takes no leading spaces and no "+".
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
        value > high)
        return std::nullopt;
    return value;
}

std::string ReadPasswordLine() {
    std::string line;
    std::getline(std::cin, line);
    // Drops a trailing carriage return, so a password piped from a file with CRLF line ends comes
    // out the same.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

int RefuseUsage(const std::string& command, const std::string& error, const char* usage) {
    std::cerr << "tallyrow-company " << command << ": " << error << "\n\n" << usage;
    return kExitUsage;
}

} // namespace CompanyTool
