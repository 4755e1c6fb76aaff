#pragma once

#include "sage/store_connection.h"

#include <string>
#include <string_view>

namespace Sage {

// Long enough to ride out another program's commit, short enough that a
// stuck writer shows up as an error rather than a frozen window.
inline constexpr int kStoreBusyMilliseconds = 5000;

// What went wrong in the store, in words for the user ("the disk that holds
// the company store is full (...)"): a part of a sentence.
std::string StoreErrorText(const Sql::StoreError& error);
// The whole sentence: what was being done, in which company, and what went
// wrong ("Reading the next product failed in the company ...: ...").
std::string StoreFailureText(std::string_view action, const std::string& company,
                             const Sql::StoreError& error);

} // namespace Sage
