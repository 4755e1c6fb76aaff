#pragma once

#include <functional>
#include <string>

namespace MKesLib {

// A failure that no part of the program expected ends the program with this
// exit status (EX_SOFTWARE), distinct from every answer a command documents.
inline constexpr int kExitUnexpectedFailure = 70;

// Words for the exception being handled: its text, "out of memory" for a
// failed allocation. Call only inside a catch block.
std::string CurrentExceptionText();

// The program's last line of defence: any exception that nobody catches (on
// any thread, or one that crosses a noexcept function) ends the program with
// "PROGRAM: stopped by an unexpected failure: ..." on standard error and
// kExitUnexpectedFailure, never with an abort and its core dump.
void InstallLastResort(const char* program);

// Where a window can show the failure to its user before the program ends;
// empty for none. It must not throw; it runs at most once.
void SetLastResortDisplay(std::function<void(const std::string& text)> display);

// Ends the program at once after an unexpected failure: shown through the
// display (when one is set and this is not a failure of showing it), written
// to standard error, exit status kExitUnexpectedFailure. Nothing else runs:
// after a failure nobody expected, carrying on could write a wrong figure.
[[noreturn]] void EndAfterUnexpectedFailure(const std::string& what);

// Runs `body` and answers its exit status; an exception from it ends the
// program as above.
int RunGuarded(const std::function<int()>& body);

} // namespace MKesLib
