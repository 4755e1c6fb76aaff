#pragma once

#include "shared/status.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace CompanyTool {

// The exit status of every command. A company that cannot be read shares
// the status of wrong usage: either way the command did nothing.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitUnreadable = 2;

// The arguments of one command: "--name VALUE" or "--name=VALUE" for options
// that take a value, "--flag" for switches, the rest positional.
class CommandLine {
public:
    // Refused, saying why, for an unknown option or an option without its value.
    MKesLib::Status Parse(const std::vector<std::string>& arguments,
                          const std::set<std::string>& valueOptions,
                          const std::set<std::string>& switches);

    bool Has(const std::string& name) const;
    std::optional<std::string> Value(const std::string& name) const;
    const std::vector<std::string>& Positional() const { return m_positional; }

private:
    std::map<std::string, std::string> m_values;
    std::set<std::string> m_switches;
    std::vector<std::string> m_positional;
};

// A whole number in range, or nothing.
std::optional<long long> WholeNumber(const std::string& text, long long low, long long high);

// Refuses a command's arguments on standard error: what was wrong, then how
// the command is used. Answers kExitUsage.
int RefuseUsage(const std::string& command, const std::string& error, const char* usage);

// The first line of standard input, without its line end.
std::string ReadPasswordLine();

int AllowCommand(const std::vector<std::string>& arguments);
int CopyCommand(const std::vector<std::string>& arguments);
int CreateCommand(const std::vector<std::string>& arguments);
int OpenCommand(const std::vector<std::string>& arguments);
int PathCommand(const std::vector<std::string>& arguments);
int CheckCommand(const std::vector<std::string>& arguments);
int JournalCommand(const std::vector<std::string>& arguments);
int RepairCommand(const std::vector<std::string>& arguments);
int ImportCommand(const std::vector<std::string>& arguments);
int ExportCommand(const std::vector<std::string>& arguments);
int UndoCommand(const std::vector<std::string>& arguments);

} // namespace CompanyTool
