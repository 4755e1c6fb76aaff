/*
 * Plans and applies undos of journalled changes, and answers two other questions of the journal.
 * PlanUndo builds a Planner, which reads the rows of one change, checks that they form one whole
 * change of a known kind, refuses imports, permission changes, rows from the old journal, damaged
 * undo links and changes already undone, then checks each written field against later writes and
 * against what the store holds now. ApplyUndo plans again and, when nothing is refused, opens an
 * undo change in the journal, writes each old value back and journals it. LastCorrectionOf finds a
 * user's newest correction still in effect, and RecordHistory lists one record's rows.
 */
#include "sage/change_undo.h"

#include "sage/field_values.h"
#include "sage/stock_data.h"
#include "sage/store_fields.h"
#include "sage/undo_links.h"
#include "shared/text_rules.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace Sage {
namespace {

// The order here is the order ReadRow reads by index, 0 to 10; both SELECTs of whole rows use it.
constexpr const char* kRowColumns =
    "JOURNAL_ID, CHANGE_NUMBER, CHANGE_KIND, UNDOES, CHANGED_AT, USER_NAME, TABLE_NAME, "
    "RECORD_KEY, FIELD_NAME, OLD_VALUE, NEW_VALUE";

JournalRow ReadRow(const Sql::Statement& statement) {
    JournalRow row;
    row.Id = statement.Integer(0);
    row.Change = statement.Integer(1);
    row.Kind = statement.Text(2);
    row.Undoes = statement.Integer(3);
    row.ChangedAt = statement.Text(4);
    row.UserName = statement.Text(5);
    row.Table = statement.Text(6);
    row.RecordKey = statement.Text(7);
    row.Field = statement.Text(8);
    row.OldValue = statement.Text(9);
    row.NewValue = statement.Text(10);
    return row;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string Who(const std::string& userName, const std::string& changedAt) {
    return userName + ", " + changedAt;
}

// Where the company keeps its permissions; `allow` journals their changes.
constexpr const char* kSetupTable = "setup";

// Only the product and transaction tables map to field tables; any other name, setup included,
// gives nullptr, which Fields reports as a damaged journal.
const FieldTable* TableNamed(const std::string& name) {
    if (name == ProductFields().TableName())
        return &ProductFields();
    if (name == TransactionFields().TableName())
        return &TransactionFields();
    return nullptr;
}

// The columns a record is found by, which an undo must not rewrite: a product's stock code, a
// transaction's record number or its stock code.
bool IsRecordKey(const FieldTable& table, int column) {
    return &table == &ProductFields()
               ? column == ProductColumn::StockCode
               : column == TranColumn::RecordNumber || column == TranColumn::StockCode;
}

// The value an undo stores for `text`: what the component would store, and
// for a link (which only a repair writes) the whole number.
MKesLib::Result<CheckedValue> UndoValue(const FieldInfo& field, const std::string& text,
                                        int referenceLength) {
    // A link is checked as a record number only: "42" gives 42, while "-1" or "abc" are refused.
    if (field.Kind == FieldKind::Link) {
        const auto number = ParseWholeNumber(text);
        if (!number || *number < 0)
            return MKesLib::Status::Refused(field.Name + " must be a record number, not " +
                                            Quoted(text));
        return CheckedValue{*number, std::to_string(*number)};
    }
    // REFERENCE takes its length from the caller, not from the field's own MaxLength.
    const int maxLength = field.Name == "REFERENCE" ? referenceLength : field.MaxLength;
    return CheckFieldValue(field, text, maxLength);
}

// Whether the stored text is what `written` made it; numbers by value, since
// the journal keeps fifteen digits and the store all of them.
bool Holds(const FieldInfo& field, const std::string& stored, const std::string& written) {
    // Text must match exactly. Numbers compare by value, so "1.50" and "1.5" hold; two values that
    // differ only beyond what NumberToText writes are also taken as equal.
    if (stored == written)
        return true;
    if (field.Kind != FieldKind::Number)
        return false;
    const auto storedNumber = ParseStrictNumber(stored);
    const auto writtenNumber = ParseStrictNumber(written);
    return storedNumber && writtenNumber &&
           (*storedNumber == *writtenNumber ||
            MKesLib::NumberToText(*storedNumber) == MKesLib::NumberToText(*writtenNumber));
}

// Seconds since the epoch of a journal time, "2026-12-13T06:36:26.123Z";
// nothing when it is no such time.
std::optional<long long> JournalSeconds(const std::string& text) {
    // Only the separators up to the seconds are checked; any fraction or zone after the nineteenth
    // character is ignored.
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const auto part = [&](std::size_t at, std::size_t length) {
        return ParseWholeNumber(std::string_view(text).substr(at, length));
    };
    const auto year = part(0, 4), month = part(5, 2), day = part(8, 2);
    const auto hour = part(11, 2), minute = part(14, 2), second = part(17, 2);
    if (!year || !month || !day || !hour || !minute || !second)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(*year)),
                                           std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    // Rejects values such as month 13 or day 31 of a thirty-day month, which ParseWholeNumber
    // alone would accept.
    if (!date.ok())
        return std::nullopt;
    const long long days = std::chrono::sys_days(date).time_since_epoch().count();
    // The day count is scaled to seconds and the clock added: 06:36:26 adds 6*3600 + 36*60 + 26 =
    // 23786 seconds.
    return days * 86400 + *hour * 3600 + *minute * 60 + *second;
}

// Whether two journal times are at one moment of a save, which writes its
// rows within milliseconds; times that cannot be read might be.
bool AtOneMoment(const std::string& one, const std::string& other) {
    constexpr long long kSecondsApart = 2;
    const auto first = JournalSeconds(one);
    const auto second = JournalSeconds(other);
    // Within two seconds either way counts: times 10 and 12 are one moment, 10 and 13 are not. An
    // unreadable time counts as one moment, so FromOldJournal leans towards refusing.
    return !first || !second ||
           (*first - *second <= kSecondsApart && *second - *first <= kSecondsApart);
}

std::string KeyColumn(const FieldTable& table) {
    return &table == &ProductFields() ? "STOCK_CODE" : "RECORD_NUMBER";
}

// A product is keyed by its stock code as text; a transaction key is parsed as a whole number,
// with -1 bound when it is none.
void BindKey(Sql::Statement& statement, int index, const FieldTable& table,
             const std::string& key) {
    if (&table == &ProductFields())
        statement.Bind(index, key);
    else
        statement.Bind(index, ParseWholeNumber(key).value_or(-1));
}

// The text the journal would show for the field as stored now; nothing when
// the record is gone.
std::optional<std::string> StoredNow(Sql::Database& database, const FieldTable& table, int column,
                                     const std::string& key) {
    // The column and table names come from the FieldTable, whose column Fields has matched exactly
    // to the journalled name; the key itself is bound.
    Sql::Statement read(database, "SELECT " + table[column].Name + " FROM " + table.TableName() +
                                      " WHERE " + KeyColumn(table) + " = ?1");
    BindKey(read, 1, table, key);
    if (!read.Step())
        return std::nullopt;
    // Formatted as the journal writes values, so it can be compared with a row's NewValue.
    return JournalText(table[column], read, 0);
}

// Gathers the reasons a change cannot be undone and the writes that would undo it; the undo links
// are read at most once per Planner.
class Planner {
public:
    Planner(Sql::Database& database, int referenceLength)
        : m_database(database), m_referenceLength(referenceLength) {}

    // Ordered by JOURNAL_ID, so Whole can take the first and last rows as the ends of the change's
    // run.
    std::vector<JournalRow> RowsOf(long long change) {
        Sql::Statement rows(m_database, std::string("SELECT ") + kRowColumns +
                                            " FROM journal WHERE CHANGE_NUMBER = ?1 "
                                            "ORDER BY JOURNAL_ID");
        rows.Bind(1, change);
        std::vector<JournalRow> result;
        while (rows.Step())
            result.push_back(ReadRow(rows));
        return result;
    }

    // Whether `change` is a row the upgrade made a change of its own, out
    // of a save that may have written more rows.
    bool FromOldJournal(long long change) {
        // The upgrade's mark in setup: the last change number it made. When present and not
        // negative, any change at or below it is old.
        Sql::Statement marked(m_database, "SELECT value FROM setup WHERE name = ?1");
        marked.Bind(1, kOldJournalLastChangeName);
        if (marked.Step())
            if (const auto last = ParseWholeNumber(marked.Text(0)); last && *last >= 0)
                return change <= *last;
        // Upgraded before the upgrade kept its mark, or a copy of an old
        // store: the old rows are among the first ones, each the change of
        // its own number, up to the first row that no upgrade made.
        Sql::Statement first(m_database,
                             "SELECT JOURNAL_ID, CHANGE_NUMBER FROM journal WHERE CHANGE_NUMBER "
                             "<> JOURNAL_ID OR CHANGE_KIND <> 'save' OR UNDOES <> 0 "
                             "ORDER BY JOURNAL_ID LIMIT 1");
        // Without a mark, old rows run up to just before the first row that breaks their pattern:
        // such a row with id 120 and change 118 gives lastAlone 117. When no row breaks it, every
        // row is taken as old up to the highest id.
        const long long lastAlone =
            first.Step()
                ? std::min(first.Integer(0), first.Integer(1)) - 1
                : m_database.QueryInteger("SELECT coalesce(max(JOURNAL_ID), 0) FROM journal");
        if (change > lastAlone)
            return false;
        // A save of one field made since is such a row too. The rows of an
        // old save were written at one moment by one user, one after the
        // other: a row with such a neighbour in that run may be a part.
        Sql::Statement near(m_database, "SELECT JOURNAL_ID, USER_NAME, CHANGED_AT FROM journal "
                                        "WHERE JOURNAL_ID BETWEEN ?1 AND ?2 ORDER BY JOURNAL_ID");
        // Only the neighbours inside the old run count: change 50 with lastAlone 50 reads ids 49
        // to 50.
        near.Bind(1, change - 1).Bind(2, std::min(change + 1, lastAlone));
        std::vector<JournalRow> rows;
        while (near.Step()) {
            JournalRow row;
            row.Id = near.Integer(0);
            row.UserName = near.Text(1);
            row.ChangedAt = near.Text(2);
            rows.push_back(std::move(row));
        }
        const auto own = std::find_if(rows.begin(), rows.end(),
                                      [&](const JournalRow& row) { return row.Id == change; });
        // A change number with no row of that id (its row is not among the neighbours) is not one
        // of the old rows.
        if (own == rows.end())
            return false;
        // A same-user neighbour written at one moment may be another part of the same old save, so
        // the change is refused.
        return std::any_of(rows.begin(), rows.end(), [&](const JournalRow& row) {
            return row.Id != change && row.UserName == own->UserName &&
                   AtOneMoment(row.ChangedAt, own->ChangedAt);
        });
    }

    // The journal's undo links, read once for all the changes asked about.
    UndoLinks& Links() {
        // Built on first use and kept, so one Plan reads the links once however many checks ask.
        if (!m_links)
            m_links.emplace(m_database);
        return *m_links;
    }

    // Refusals that make later checks meaningless return at once; an undo already in effect does
    // not, so the field checks still add their reasons to the plan.
    UndoPlan Plan(long long change) {
        UndoPlan plan;
        plan.Change = change;
        const std::vector<JournalRow> rows = RowsOf(change);
        if (rows.empty()) {
            plan.Refusals.push_back("There is no change " + std::to_string(change) +
                                    " in the journal");
            return plan;
        }
        // Taken from the first row; Whole then requires every row to agree.
        plan.Kind = rows.front().Kind;
        plan.UserName = rows.front().UserName;
        plan.ChangedAt = rows.front().ChangedAt;
        if (!Whole(change, rows, plan))
            return plan;
        if (plan.Kind == kChangeImport) {
            plan.Refusals.push_back("Change " + std::to_string(change) +
                                    " is the import that made the company; it cannot be undone");
            return plan;
        }
        if (plan.Kind == kChangeAllow ||
            std::any_of(rows.begin(), rows.end(),
                        [](const JournalRow& row) { return row.Table == kSetupTable; })) {
            plan.Refusals.push_back(
                "Change " + std::to_string(change) +
                " changed what the company allows to be corrected, which an undo does not take "
                "back; set it again with tallyrow-company allow");
            return plan;
        }
        if (FromOldJournal(change)) {
            plan.Refusals.push_back(
                "Change " + std::to_string(change) +
                " was journalled before the journal kept the rows of a save together, so it may "
                "be only a part of its save (the period figures a quantity moved are changes of "
                "their own); undoing it alone could leave wrong figures. Correct the record in "
                "edit mode instead");
            return plan;
        }
        // Links that are damaged cannot tell what is in effect, so their damage is the refusal.
        if (!Links().Damage().empty()) {
            plan.Refusals.push_back(Links().Damage());
            return plan;
        }
        // An undo change that the links do not take as an undo names a change that is not in the
        // journal.
        if (plan.Kind == kChangeUndo && !Links().IsUndo(change)) {
            plan.Refusals.push_back("The journal is damaged: change " + std::to_string(change) +
                                    " undid change " + std::to_string(rows.front().Undoes) +
                                    ", which is missing");
            return plan;
        }
        if (const auto undo = Links().InEffectUndo(change))
            plan.Refusals.push_back(
                "Change " + std::to_string(change) + " was already undone by change " +
                std::to_string(undo->Change) + " (" + Who(undo->UserName, undo->ChangedAt) + ")");
        Fields(change, rows, plan);
        // Only when nothing else refused: a change of notes alone leaves no writes.
        if (!plan.Refused() && plan.Writes.empty())
            plan.Refusals.push_back("Change " + std::to_string(change) +
                                    " wrote no field, only notes: there is nothing to undo");
        return plan;
    }

private:
    // One field of one record as the change wrote it: the first row keeps the value before the
    // change, the last the value it left. The pointers point into the rows passed to Fields, which
    // must outlive the Touched.
    struct Touched {
        const FieldTable* Table = nullptr;
        int Column = 0;
        const JournalRow* First = nullptr;
        const JournalRow* Last = nullptr;
    };

    // One change is one unbroken run of rows of one kind and one user; any
    // other row inside the run means its number was given twice.
    bool Whole(long long change, const std::vector<JournalRow>& rows, UndoPlan& plan) {
        // Rows of two changes given one number would differ in kind, user or undo link, or be
        // split by other changes' rows.
        const std::string damaged = "The journal is damaged: the change number " +
                                    std::to_string(change) + " was given twice";
        for (const JournalRow& row : rows)
            if (row.Kind != plan.Kind || row.UserName != plan.UserName ||
                row.Undoes != rows.front().Undoes) {
                plan.Refusals.push_back(damaged + " (its rows name different users or kinds)");
                return false;
            }
        // Counts other changes' rows inside the run: rows 10, 11 and 14 of change 7 with row 12 of
        // change 8 give a count of 1, and the change is refused.
        Sql::Statement between(m_database,
                               "SELECT count(*) FROM journal WHERE JOURNAL_ID BETWEEN ?1 AND ?2 "
                               "AND CHANGE_NUMBER <> ?3");
        between.Bind(1, rows.front().Id).Bind(2, rows.back().Id).Bind(3, change);
        if (between.Step() && between.Integer(0) > 0) {
            plan.Refusals.push_back(damaged + " (other changes' rows lie between its rows)");
            return false;
        }
        // A kind outside these five cannot be planned; an import or allow then meets its own
        // refusal in Plan.
        if (plan.Kind != kChangeSave && plan.Kind != kChangeRepair && plan.Kind != kChangeImport &&
            plan.Kind != kChangeUndo && plan.Kind != kChangeAllow) {
            plan.Refusals.push_back("The journal is damaged: change " + std::to_string(change) +
                                    " is of the unknown kind " + Quoted(plan.Kind));
            return false;
        }
        return true;
    }

    // First groups the rows by table, record and field in the order they first appear, skipping
    // notes; then checks each group and plans one write back per field.
    void Fields(long long change, const std::vector<JournalRow>& rows, UndoPlan& plan) {
        std::vector<std::pair<std::string, Touched>> order;
        std::map<std::string, std::size_t> seen;
        for (const JournalRow& row : rows) {
            if (row.Field == "NOTE")
                continue;
            // The same joined form is built in LaterWrites, so both sides look up one key.
            const std::string id = row.Table + '\n' + row.RecordKey + '\n' + row.Field;
            const auto found = seen.find(id);
            if (found == seen.end()) {
                Touched touched;
                touched.Table = TableNamed(row.Table);
                touched.First = &row;
                touched.Last = &row;
                seen.emplace(id, order.size());
                order.emplace_back(id, touched);
                continue;
            }
            Touched& touched = order[found->second].second;
            // Two writes of one field in one change (a period moved out and
            // in again) follow one another.
            if (row.OldValue != touched.Last->NewValue)
                plan.Refusals.push_back("The journal is damaged: in change " +
                                        std::to_string(change) + " " + Name(row) + " was " +
                                        Quoted(touched.Last->NewValue) + " and then replaced as " +
                                        Quoted(row.OldValue));
            touched.Last = &row;
        }
        std::set<std::string> laterChecked;
        std::set<std::string> writtenLater;
        for (auto& [id, touched] : order) {
            const JournalRow& first = *touched.First;
            const std::string name = Name(first);
            if (!touched.Table) {
                plan.Refusals.push_back("The journal is damaged: " + Quoted(first.Table) +
                                        " is no table of the company");
                continue;
            }
            const auto column = touched.Table->Find(first.Field);
            // The column Find gives must carry exactly the journalled name, and no key column may
            // be rewritten.
            if (!column || (*touched.Table)[*column].Name != first.Field ||
                IsRecordKey(*touched.Table, *column)) {
                plan.Refusals.push_back("The journal is damaged: " + Quoted(first.Field) +
                                        " is no field of " + first.Table + " that can be written");
                continue;
            }
            const FieldInfo& field = (*touched.Table)[*column];
            // Later changes are read once per record, for all of its fields at once.
            if (laterChecked.insert(first.Table + '\n' + first.RecordKey).second)
                LaterWrites(change, first.Table, first.RecordKey, seen, writtenLater, plan);
            // LaterWrites has already refused for this field.
            if (writtenLater.count(id) > 0)
                continue; // said above; what it holds now is that change's
            // The value before the change is what the undo stores, so it must still fit the field
            // as it is defined now.
            const auto fits = UndoValue(field, first.OldValue, m_referenceLength);
            if (!fits.Ok()) {
                std::string refusal = "The old value " + Quoted(first.OldValue);
                refusal.append(" of ").append(name).append(" no longer fits its field: ");
                plan.Refusals.push_back(refusal.append(fits.Reason()));
                continue;
            }
            const auto now = StoredNow(m_database, *touched.Table, *column, first.RecordKey);
            if (!now) {
                plan.Refusals.push_back(name + ": the record is no longer in the company");
                continue;
            }
            // Compared with what the last row of the change left, not the first.
            if (!Holds(field, *now, touched.Last->NewValue)) {
                plan.Refusals.push_back(name + " holds " + Quoted(*now) + ", not " +
                                        Quoted(touched.Last->NewValue) + " as change " +
                                        std::to_string(change) +
                                        " left it: it was changed outside this program");
                continue;
            }
            // Records the value stored now and the value to put back; ApplyUndo journals them as
            // the undo's old and new values.
            plan.Writes.push_back(
                {first.Table, first.RecordKey, first.Field, *now, first.OldValue});
        }
    }

    // Refuses for every field of the change that a later change wrote,
    // naming the first such change.
    void LaterWrites(long long change, const std::string& table, const std::string& key,
                     const std::map<std::string, std::size_t>& fields,
                     std::set<std::string>& writtenLater, UndoPlan& plan) {
        // Ordered by change, so the first later change to write each field is the one named;
        // `named` keeps one refusal per field.
        Sql::Statement later(m_database,
                             "SELECT CHANGE_NUMBER, USER_NAME, CHANGED_AT, FIELD_NAME FROM journal "
                             "WHERE TABLE_NAME = ?1 AND RECORD_KEY = ?2 AND CHANGE_NUMBER > ?3 "
                             "ORDER BY CHANGE_NUMBER, JOURNAL_ID");
        later.Bind(1, table).Bind(2, key).Bind(3, change);
        std::set<std::string> named;
        while (later.Step()) {
            const std::string field = later.Text(3);
            std::string id = table;
            id.append(1, '\n').append(key).append(1, '\n').append(field);
            // Fields this change did not write are no obstacle.
            if (fields.count(id) == 0 || !named.insert(field).second)
                continue;
            writtenLater.insert(id);
            JournalRow row;
            row.Table = table;
            row.RecordKey = key;
            row.Field = field;
            plan.Refusals.push_back(Name(row) + " was written since by change " +
                                    std::to_string(later.Integer(0)) + " (" +
                                    Who(later.Text(1), later.Text(2)) + ")");
        }
    }

    static std::string Name(const JournalRow& row) {
        const bool product = row.Table == ProductFields().TableName();
        return row.Field + " of " + (product ? "product " : "transaction ") + row.RecordKey;
    }

    Sql::Database& m_database;
    int m_referenceLength;
    std::optional<UndoLinks> m_links;
};

} // namespace

// A fresh Planner per call, so the links and rows are read as the store is now.
UndoPlan PlanUndo(Sql::Database& database, long long change, int referenceLength) {
    return Planner(database, referenceLength).Plan(change);
}

// Plans again rather than trusting an earlier plan, since the store may have changed in between.
UndoPlan ApplyUndo(Sql::Database& database, JournalWriter& journal, long long change,
                   int referenceLength) {
    UndoPlan plan = PlanUndo(database, change, referenceLength);
    if (plan.Refused())
        return plan;
    // Ends any change still open, so the undo's writes go into a change of their own linked to
    // `change`.
    journal.EndChange();
    journal.NextChange(kChangeUndo, change);
    for (const UndoWrite& write : plan.Writes) {
        const FieldTable& table = *TableNamed(write.Table);
        const int column = *table.Find(write.Field);
        // Planned above: every value to write back fits its field.
        const auto value = UndoValue(table[column], write.Back, referenceLength);
        Sql::Statement update(database, "UPDATE " + table.TableName() + " SET " +
                                            table[column].Name + " = ?1 WHERE " + KeyColumn(table) +
                                            " = ?2");
        BindValue(update, 1, value.Value());
        BindKey(update, 2, table, write.RecordKey);
        // An update that touches no row throws, so the undo's writes so far are not left standing
        // as if complete.
        if (update.Run() != 1)
            throw Sql::StoreError(Sql::ErrorKind::Other,
                                  "A record to be undone is no longer in the store");
        // The current value is journalled as old and the restored one as new, so the undo can
        // itself be undone.
        journal.Write(write.Table, write.RecordKey, write.Field, write.Now, write.Back);
    }
    // The undo's number is taken before EndChange closes it.
    plan.UndoneAs = journal.CurrentChange();
    journal.EndChange();
    return plan;
}

// Reads the user's rows newest first. The rows of one change lie together, so a change number
// equal to the previous one is skipped; 0 when no correction is in effect.
long long LastCorrectionOf(Sql::Database& database, const std::string& userName) {
    UndoLinks links(database);
    // Nothing in effect can be told from links that cannot be trusted.
    if (!links.Damage().empty())
        throw ComponentError(links.Damage());
    // The journal may name a user in any letter case, as a login accepts the
    // name; lower() folds alike on both backends, as their users tables do.
    Sql::Statement changes(database, "SELECT CHANGE_NUMBER, CHANGE_KIND, UNDOES FROM journal "
                                     "WHERE lower(USER_NAME) = lower(?1) AND FIELD_NAME <> 'NOTE' "
                                     "AND TABLE_NAME <> 'setup' ORDER BY JOURNAL_ID DESC");
    changes.Bind(1, userName);
    long long previous = 0;
    while (changes.Step()) {
        const long long change = changes.Integer(0);
        if (change == previous)
            continue;
        previous = change;
        const std::string kind = changes.Text(1);
        // The import that made the company is no correction.
        if (kind == kChangeImport)
            continue;
        // An undo of a correction is no correction; the undo of an undo
        // puts a correction back, and is one.
        if (kind == kChangeUndo && !links.IsUndo(changes.Integer(2)))
            continue;
        // The first remaining change not undone by a change in effect is the newest correction.
        if (!links.InEffectUndo(change))
            return change;
    }
    return 0;
}

// Every row of one record, notes included, oldest first; the table name and key match as the
// journal keeps them as text.
std::vector<JournalRow> RecordHistory(Sql::Database& database, const std::string& table,
                                      const std::string& recordKey) {
    Sql::Statement rows(database, std::string("SELECT ") + kRowColumns +
                                      " FROM journal WHERE TABLE_NAME = ?1 AND RECORD_KEY = ?2 "
                                      "ORDER BY JOURNAL_ID");
    rows.Bind(1, table).Bind(2, recordKey);
    std::vector<JournalRow> result;
    while (rows.Step())
        result.push_back(ReadRow(rows));
    return result;
}

} // namespace Sage
