#include "sage/setup_values.h"

#include "sage/store_fields.h"
#include "shared/text_rules.h"

namespace Sage {

SetupValues::SetupValues(Sql::Database& database, ReadHold& hold, JournalWriter& journal)
    : m_database(database), m_hold(hold), m_journal(journal) {}

void SetupValues::Prepare() {
    m_read = Sql::Statement(m_database, "SELECT name, value FROM setup");
}

void SetupValues::Drop() {
    m_read = {};
}

void SetupValues::Reload() {
    m_hold.End();
    // The version first: a change committed while the values are read makes
    // the next check read them again rather than miss it.
    const long long version = m_database.DataVersion();
    std::map<std::string, std::string> values;
    Sql::ResetOnExit reset(m_read);
    while (m_read.Step())
        values[m_read.Text(0)] = m_read.Text(1);
    m_values = std::move(values);
    m_dataVersion = version;
}

std::optional<std::string> SetupValues::Value(const std::string& name) {
    std::string key = name;
    if (m_values.find(key) == m_values.end())
        key = MKesLib::UpperAscii(name);
    if (key == "FINANCIAL_YEAR" || key == "START_MONTH") {
        // Inside a read transaction the data version stands still: another
        // program's year end would go unseen until the walk ended.
        m_hold.End();
        if (m_database.DataVersion() != m_dataVersion)
            Reload();
    }
    const auto found = m_values.find(key);
    if (found == m_values.end())
        return std::nullopt;
    return found->second;
}

MKesLib::Status SetupValues::Write(const std::string& name, const std::string& value) {
    m_hold.End();
    if (name.empty())
        return MKesLib::Status::Refused("A setup value needs a name");
    Sql::Transaction transaction(m_database, m_hold.WriteKind());
    ChangeScope change(m_journal, !m_hold.InGroup());
    // What the company allows is no correction of its records: a change of
    // its own kind, which the window's Undo Last Correction passes over.
    if (!m_hold.InGroup())
        m_journal.NextChange(kChangeAllow);
    std::optional<std::string> oldText;
    {
        Sql::Statement read(m_database, "SELECT value FROM setup WHERE name = ?1");
        read.Bind(1, name);
        if (read.Step())
            oldText = read.StoredText(0);
    }
    if (oldText == value)
        return {};
    Sql::Statement write(m_database, "INSERT INTO setup(name, value) VALUES(?1, ?2) "
                                     "ON CONFLICT(name) DO UPDATE SET value = excluded.value");
    write.Bind(1, name).Bind(2, value);
    write.Run();
    m_journal.Write("setup", name, "value", oldText.value_or(""), value);
    transaction.Commit();
    Reload();
    return {};
}

} // namespace Sage
