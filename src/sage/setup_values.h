#pragma once

#include "sage/journal_writer.h"
#include "sage/read_hold.h"
#include "sage/store_connection.h"
#include "shared/status.h"

#include <map>
#include <optional>
#include <string>

namespace Sage {

// The company's setup values, read at login and answered from memory, read
// again when the financial year may have moved underneath; and the write of
// one of them, journalled with the value it replaces.
class SetupValues {
public:
    SetupValues(Sql::Database& database, ReadHold& hold, JournalWriter& journal);
    SetupValues(const SetupValues&) = delete;
    SetupValues& operator=(const SetupValues&) = delete;

    void Prepare();
    // The connection goes away: its statements go first.
    void Drop();

    std::optional<std::string> Value(const std::string& name);
    void Reload();
    // Stores a value of the company's own setup (a permission the company
    // keeps), journalled with the value it replaces ("" when there was none);
    // a value that is already there is neither written nor journalled.
    MKesLib::Status Write(const std::string& name, const std::string& value);

private:
    Sql::Database& m_database;
    ReadHold& m_hold;
    JournalWriter& m_journal;

    std::map<std::string, std::string> m_values;
    long long m_dataVersion = 0;
    Sql::Statement m_read;
};

} // namespace Sage
