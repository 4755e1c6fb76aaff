#include "sage/change_undo.h"

#include "sage/field_values.h"
#include "sage/store_fields.h"
#include "shared/text_rules.h"

#include <map>
#include <optional>
#include <set>
#include <utility>

namespace Sage {
namespace {

constexpr const char* kRowColumns =
    "JOURNAL_ID, CHANGE_NUMBER, CHANGE_KIND, UNDOES, CHANGED_AT, USER_NAME, TABLE_NAME, "
    "RECORD_KEY, FIELD_NAME, OLD_VALUE, NEW_VALUE";

// A chain of undos of undos is walked no deeper than this: a journal edited
// by hand into a loop ends the walk rather than the program.
constexpr int kDeepestUndoChain = 10000;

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

const FieldTable* TableNamed(const std::string& name) {
    if (name == ProductFields().TableName())
        return &ProductFields();
    if (name == TransactionFields().TableName())
        return &TransactionFields();
    return nullptr;
}

bool IsRecordKey(const FieldTable& table, int column) {
    return &table == &ProductFields()
               ? column == ProductColumn::StockCode
               : column == TranColumn::RecordNumber || column == TranColumn::StockCode;
}

// The value an undo stores for `text`: what the component would store, and
// for a link (which only a repair writes) the whole number.
std::optional<CheckedValue> UndoValue(const FieldInfo& field, const std::string& text,
                                      int referenceLength, std::string& reason) {
    if (field.Kind == FieldKind::Link) {
        const auto number = ParseWholeNumber(text);
        if (!number || *number < 0) {
            reason = field.Name + " must be a record number, not " + Quoted(text);
            return std::nullopt;
        }
        return CheckedValue{*number, std::to_string(*number)};
    }
    const int maxLength = field.Name == "REFERENCE" ? referenceLength : field.MaxLength;
    return CheckFieldValue(field, text, maxLength, reason);
}

// Whether the stored text is what `written` made it; numbers by value, since
// the journal keeps fifteen digits and the store all of them.
bool Holds(const FieldInfo& field, const std::string& stored, const std::string& written) {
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

std::string KeyColumn(const FieldTable& table) {
    return &table == &ProductFields() ? "STOCK_CODE" : "RECORD_NUMBER";
}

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
    Sql::Statement read(database, "SELECT " + table[column].Name + " FROM " + table.TableName() +
                                      " WHERE " + KeyColumn(table) + " = ?1");
    BindKey(read, 1, table, key);
    if (!read.Step())
        return std::nullopt;
    return JournalText(table[column], read, 0);
}

class Planner {
public:
    Planner(Sql::Database& database, int referenceLength)
        : m_database(database), m_referenceLength(referenceLength) {}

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

    // The undo of `change` that is in effect, if any: one that has not
    // itself been undone.
    std::optional<JournalRow> UndoneBy(long long change, int depth = 0) {
        if (depth > kDeepestUndoChain)
            return std::nullopt;
        // One row a change, with its user and its first moment: a column
        // outside the grouping must be an aggregate on the server.
        Sql::Statement undos(
            m_database, "SELECT CHANGE_NUMBER, min(USER_NAME), min(CHANGED_AT) FROM journal WHERE "
                        "UNDOES = ?1 AND UNDOES <> 0 AND CHANGE_KIND = 'undo' "
                        "GROUP BY CHANGE_NUMBER ORDER BY CHANGE_NUMBER");
        undos.Bind(1, change);
        std::vector<JournalRow> found;
        while (undos.Step()) {
            JournalRow row;
            row.Change = undos.Integer(0);
            row.UserName = undos.Text(1);
            row.ChangedAt = undos.Text(2);
            found.push_back(std::move(row));
        }
        for (const JournalRow& undo : found)
            if (!UndoneBy(undo.Change, depth + 1))
                return undo;
        return std::nullopt;
    }

    UndoPlan Plan(long long change) {
        UndoPlan plan;
        plan.Change = change;
        const std::vector<JournalRow> rows = RowsOf(change);
        if (rows.empty()) {
            plan.Refusals.push_back("There is no change " + std::to_string(change) +
                                    " in the journal");
            return plan;
        }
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
        if (plan.Kind == kChangeUndo) {
            const long long target = rows.front().Undoes;
            if (RowsOf(target).empty())
                plan.Refusals.push_back("The journal is damaged: change " + std::to_string(change) +
                                        " undid change " + std::to_string(target) +
                                        ", which is missing");
        }
        if (const auto undo = UndoneBy(change))
            plan.Refusals.push_back(
                "Change " + std::to_string(change) + " was already undone by change " +
                std::to_string(undo->Change) + " (" + Who(undo->UserName, undo->ChangedAt) + ")");
        Fields(change, rows, plan);
        if (!plan.Refused() && plan.Writes.empty())
            plan.Refusals.push_back("Change " + std::to_string(change) +
                                    " wrote no field, only notes: there is nothing to undo");
        return plan;
    }

private:
    struct Touched {
        const FieldTable* Table = nullptr;
        int Column = 0;
        const JournalRow* First = nullptr;
        const JournalRow* Last = nullptr;
    };

    // One change is one unbroken run of rows of one kind and one user; any
    // other row inside the run means its number was given twice.
    bool Whole(long long change, const std::vector<JournalRow>& rows, UndoPlan& plan) {
        const std::string damaged = "The journal is damaged: the change number " +
                                    std::to_string(change) + " was given twice";
        for (const JournalRow& row : rows)
            if (row.Kind != plan.Kind || row.UserName != plan.UserName ||
                row.Undoes != rows.front().Undoes) {
                plan.Refusals.push_back(damaged + " (its rows name different users or kinds)");
                return false;
            }
        Sql::Statement between(m_database,
                               "SELECT count(*) FROM journal WHERE JOURNAL_ID BETWEEN ?1 AND ?2 "
                               "AND CHANGE_NUMBER <> ?3");
        between.Bind(1, rows.front().Id).Bind(2, rows.back().Id).Bind(3, change);
        if (between.Step() && between.Integer(0) > 0) {
            plan.Refusals.push_back(damaged + " (other changes' rows lie between its rows)");
            return false;
        }
        if (plan.Kind != kChangeSave && plan.Kind != kChangeRepair && plan.Kind != kChangeImport &&
            plan.Kind != kChangeUndo) {
            plan.Refusals.push_back("The journal is damaged: change " + std::to_string(change) +
                                    " is of the unknown kind " + Quoted(plan.Kind));
            return false;
        }
        return true;
    }

    void Fields(long long change, const std::vector<JournalRow>& rows, UndoPlan& plan) {
        std::vector<std::pair<std::string, Touched>> order;
        std::map<std::string, std::size_t> seen;
        for (const JournalRow& row : rows) {
            if (row.Field == "NOTE")
                continue;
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
            if (!column || (*touched.Table)[*column].Name != first.Field ||
                IsRecordKey(*touched.Table, *column)) {
                plan.Refusals.push_back("The journal is damaged: " + Quoted(first.Field) +
                                        " is no field of " + first.Table + " that can be written");
                continue;
            }
            const FieldInfo& field = (*touched.Table)[*column];
            if (laterChecked.insert(first.Table + '\n' + first.RecordKey).second)
                LaterWrites(change, first.Table, first.RecordKey, seen, writtenLater, plan);
            if (writtenLater.count(id) > 0)
                continue; // said above; what it holds now is that change's
            std::string reason;
            if (!UndoValue(field, first.OldValue, m_referenceLength, reason)) {
                std::string refusal = "The old value " + Quoted(first.OldValue);
                refusal.append(" of ").append(name).append(" no longer fits its field: ");
                plan.Refusals.push_back(refusal.append(reason));
                continue;
            }
            const auto now = StoredNow(m_database, *touched.Table, *column, first.RecordKey);
            if (!now) {
                plan.Refusals.push_back(name + ": the record is no longer in the company");
                continue;
            }
            if (!Holds(field, *now, touched.Last->NewValue)) {
                plan.Refusals.push_back(name + " holds " + Quoted(*now) + ", not " +
                                        Quoted(touched.Last->NewValue) + " as change " +
                                        std::to_string(change) +
                                        " left it: it was changed outside this program");
                continue;
            }
            plan.Writes.push_back(
                {first.Table, first.RecordKey, first.Field, *now, first.OldValue});
        }
    }

    // Refuses for every field of the change that a later change wrote,
    // naming the first such change.
    void LaterWrites(long long change, const std::string& table, const std::string& key,
                     const std::map<std::string, std::size_t>& fields,
                     std::set<std::string>& writtenLater, UndoPlan& plan) {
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
};

} // namespace

UndoPlan PlanUndo(Sql::Database& database, long long change, int referenceLength) {
    return Planner(database, referenceLength).Plan(change);
}

UndoPlan ApplyUndo(Sql::Database& database, JournalWriter& journal, long long change,
                   int referenceLength) {
    UndoPlan plan = PlanUndo(database, change, referenceLength);
    if (plan.Refused())
        return plan;
    journal.EndChange();
    journal.NextChange(kChangeUndo, change);
    for (const UndoWrite& write : plan.Writes) {
        const FieldTable& table = *TableNamed(write.Table);
        const int column = *table.Find(write.Field);
        std::string reason;
        const auto value = UndoValue(table[column], write.Back, referenceLength, reason);
        Sql::Statement update(database, "UPDATE " + table.TableName() + " SET " +
                                            table[column].Name + " = ?1 WHERE " + KeyColumn(table) +
                                            " = ?2");
        BindValue(update, 1, *value);
        BindKey(update, 2, table, write.RecordKey);
        if (update.Run() != 1)
            throw Sql::StoreError(Sql::ErrorKind::Other,
                                  "A record to be undone is no longer in the store");
        journal.Write(write.Table, write.RecordKey, write.Field, write.Now, write.Back);
    }
    plan.UndoneAs = journal.CurrentChange();
    journal.EndChange();
    return plan;
}

long long LastCorrectionOf(Sql::Database& database, const std::string& userName) {
    Planner planner(database, 0);
    Sql::Statement changes(
        database, "SELECT CHANGE_NUMBER, CHANGE_KIND, UNDOES FROM journal "
                  "WHERE USER_NAME = ?1 AND FIELD_NAME <> 'NOTE' ORDER BY JOURNAL_ID DESC");
    changes.Bind(1, userName);
    long long previous = 0;
    while (changes.Step()) {
        const long long change = changes.Integer(0);
        if (change == previous)
            continue;
        previous = change;
        const std::string kind = changes.Text(1);
        if (kind == kChangeImport)
            continue;
        // An undo of a correction is no correction; the undo of an undo
        // puts a correction back, and is one.
        if (kind == kChangeUndo) {
            const auto target = planner.RowsOf(changes.Integer(2));
            if (target.empty() || target.front().Kind != kChangeUndo)
                continue;
        }
        if (!planner.UndoneBy(change))
            return change;
    }
    return 0;
}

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
