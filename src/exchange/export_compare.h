#pragma once

#include "shared/status.h"

#include <string>

namespace Exchange {

// Whether the products and the transactions of the company in `copy`
// export byte for byte as those of `original` do. The original's export is
// kept in a file of this user in `scratchFolder` while the copy's is
// compared with it (a large company's does not fit in memory twice), and
// removed after. Otherwise which export differs and from which line
// (damaged), or why one could not be made.
MKesLib::Status ExportsAgree(const std::string& original, const std::string& copy,
                             const std::string& scratchFolder);

} // namespace Exchange
