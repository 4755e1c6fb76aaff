#pragma once

#include <string>
#include <string_view>

namespace Sage::Sql {

// SQL text written once for both backends, in the server's own words:
// parameters ?N become $N and a bare ? the number after the highest one
// so far, as SQLite numbers it. Literals, quoted names and comments are
// left as they stand.
struct ServerSql {
    std::string Text;
    int ParameterCount = 0; // the highest parameter number used
};

// Throws StoreError (Misuse) for a parameter numbered 0 or beyond the
// highest number SQLite allows.
ServerSql TranslateParameters(std::string_view sql);

} // namespace Sage::Sql
