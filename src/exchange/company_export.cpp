#include "exchange/company_export.h"

#include "exchange/csv_writer.h"
#include "exchange/held_values.h"
#include "sage/company_opening.h"
#include "sage/field_values.h"
#include "sage/store_connection.h"
#include "sage/store_fields.h"
#include "shared/tran_types.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Exchange {
namespace {

constexpr std::size_t kFlushBytes = 1 << 20;
constexpr std::size_t kProgressEvery = 20000;

using Sage::FieldKind;

// The fields an import takes, in store order: every field but the links.
std::vector<int> ExportedFields(const Sage::FieldTable& table) {
    std::vector<int> fields;
    for (int i = 0; i < table.Size(); ++i)
        if (table[i].Kind != FieldKind::Link)
            fields.push_back(i);
    return fields;
}

std::string ExportText(const Sage::FieldInfo& field, const Sage::Sql::Statement& row, int column) {
    switch (field.Kind) {
    case FieldKind::Number:
        return ExactNumberText(row.Real(column));
    case FieldKind::Type: {
        const std::string text = MKesLib::TranTypeText(row.Integer(column));
        return text == "??" ? std::to_string(row.Integer(column)) : text;
    }
    default:
        return Sage::FieldText(field, row, column);
    }
}

// A value that an export cannot write as it is stored; the text is for the user.
class ExportRefused : public std::runtime_error {
public:
    ExportRefused(const std::string& text, Mending mending)
        : std::runtime_error(text), m_mending(mending) {}
    Mending HowMended() const { return m_mending; }

private:
    Mending m_mending;
};

// What the rows of a table are called in a message, and the column that
// names each.
struct RecordNaming {
    const char* Record;
    int Column;
};

class Exporter {
public:
    Exporter(const ExportSink& sink, const ExportProgress& progress, ExportDamage damage)
        : m_sink(sink), m_progress(progress), m_damage(damage) {}

    // `instead`, when given, names for the row of a record (column 0)
    // another row to write in its place (null: the row itself).
    void Run(Sage::Sql::Statement& rows, const Sage::FieldTable& table, const RecordNaming& naming,
             const std::function<Sage::Sql::Statement*(long long record)>& instead = {}) {
        const std::vector<int> fields = ExportedFields(table);
        std::vector<ColumnHolds> holds;
        std::vector<std::string> texts;
        texts.reserve(fields.size());
        for (const int field : fields) {
            texts.push_back(table[field].Name);
            holds.push_back(HoldsOf(table[field]));
        }
        AppendCsvRecord(m_text, texts);
        std::size_t count = 0;
        while (rows.Step()) {
            Sage::Sql::Statement* other = instead ? instead(rows.Integer(0)) : nullptr;
            const Sage::Sql::Statement& row = other ? *other : rows;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                row.ReadStored(fields[i], m_value, false);
                const auto why = NotHeld(m_value, holds[i]);
                if (!why)
                    texts[i] = ExportText(table[fields[i]], row, fields[i]);
                else if (m_damage == ExportDamage::AsStored)
                    texts[i] = Sage::Sql::StoredValueText(m_value);
                else
                    Refuse(row, naming, table[fields[i]].Name, *why, holds[i]);
            }
            if (other)
                other->Reset();
            AppendCsvRecord(m_text, texts);
            if (m_text.size() >= kFlushBytes)
                Flush();
            if (m_progress && ++count % kProgressEvery == 0)
                m_progress(count);
        }
        Flush();
    }

private:
    void Flush() {
        if (!m_text.empty() && !m_sink(m_text))
            throw Sage::Sql::StoreError(Sage::Sql::ErrorKind::Other,
                                        "The CSV text cannot be written");
        m_text.clear();
    }

    [[noreturn]] void Refuse(const Sage::Sql::Statement& row, const RecordNaming& naming,
                             const std::string& field, const std::string& why, ColumnHolds holds) {
        Sage::StoredValue name;
        row.ReadStored(naming.Column, name, false);
        throw ExportRefused(std::string("The ") + naming.Record + " " + RecordName(name) +
                                " cannot be exported: its " + field + " " + why,
                            MendingOf(holds));
    }

    const ExportSink& m_sink;
    const ExportProgress& m_progress;
    ExportDamage m_damage;
    std::string m_text;
    Sage::StoredValue m_value;
};

// Each product's transactions in the order of its chain. An import links a
// product's transactions in file order, so the file must hold them so. Each
// product keeps the places its transactions have among all the others (in
// record order); only which of them fills each place follows the chain.
// Where a chain breaks, loops or runs into another product, the rest of the
// product's transactions follow in record order, as the check and the
// repair take them.
class ChainOrder {
public:
    explicit ChainOrder(Sage::Sql::Database& database) {
        std::unordered_map<std::string, std::uint32_t> productOf;
        std::vector<long long> firstTran;
        Sage::Sql::Statement products(database,
                                      "SELECT STOCK_CODE, FIRST_TRAN FROM products ORDER BY rowid");
        while (products.Step()) {
            productOf.emplace(products.Text(0), static_cast<std::uint32_t>(firstTran.size()));
            firstTran.push_back(products.Integer(1));
        }
        Sage::Sql::Statement links(database, "SELECT RECORD_NUMBER, STOCK_CODE, NEXT_ITEM FROM "
                                             "transactions ORDER BY RECORD_NUMBER");
        std::vector<std::size_t> counts(firstTran.size() + 1, 0);
        while (links.Step()) {
            const auto owner = productOf.find(std::string(links.TextView(1)));
            m_records.push_back(links.Integer(0));
            m_next.push_back(links.Integer(2));
            m_owner.push_back(owner == productOf.end() ? kNoProduct : owner->second);
            if (owner != productOf.end())
                ++counts[owner->second + 1];
        }
        m_start = counts;
        for (std::size_t p = 0; p < firstTran.size(); ++p)
            m_start[p + 1] += m_start[p];
        m_order.resize(m_start.back());
        m_cursor.assign(m_start.begin(), m_start.end() - 1);
        std::vector<char> placed(m_records.size(), 0);
        std::vector<std::size_t> fill(m_start.begin(), m_start.end() - 1);
        for (std::size_t p = 0; p < firstTran.size(); ++p) {
            for (long long link = firstTran[p]; link != 0;) {
                const std::size_t i = IndexOf(link);
                if (i == kNowhere || m_owner[i] != p || placed[i])
                    break;
                placed[i] = 1;
                m_order[fill[p]++] = i;
                link = m_next[i];
            }
        }
        for (std::size_t i = 0; i < m_records.size(); ++i)
            if (m_owner[i] != kNoProduct && !placed[i])
                m_order[fill[m_owner[i]]++] = i;
        m_next = {};
    }

    // The record to write in the place of record `record`, which the scan
    // in record order has come to.
    long long Take(long long record) {
        const std::size_t i = IndexOf(record);
        if (i == kNowhere || m_owner[i] == kNoProduct)
            return record;
        return m_records[m_order[m_cursor[m_owner[i]]++]];
    }

private:
    static constexpr std::uint32_t kNoProduct = static_cast<std::uint32_t>(-1);
    static constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);

    std::size_t IndexOf(long long record) const {
        // Records run 1, 2, 3 ... in most companies.
        if (record >= 1 && record <= static_cast<long long>(m_records.size()) &&
            m_records[static_cast<std::size_t>(record - 1)] == record)
            return static_cast<std::size_t>(record - 1);
        const auto found = std::lower_bound(m_records.begin(), m_records.end(), record);
        return found != m_records.end() && *found == record
                   ? static_cast<std::size_t>(found - m_records.begin())
                   : kNowhere;
    }

    std::vector<long long> m_records; // in record order
    std::vector<long long> m_next;
    std::vector<std::uint32_t> m_owner;
    // Product p's transactions in chain order: m_order[m_start[p] .. m_start[p + 1]).
    std::vector<std::size_t> m_start;
    std::vector<std::size_t> m_order;
    std::vector<std::size_t> m_cursor;
};

std::string SelectAll(const Sage::FieldTable& table) {
    return "SELECT " + table.ColumnList() + " FROM " + table.TableName();
}

// A value the export cannot write, with what puts it right on a line of its own.
MKesLib::Status Refusal(const ExportRefused& refused, const std::string& dataPath) {
    return MKesLib::Status::Refused(
        refused.what() + ("\n" + MendingAdvice(refused.HowMended(), dataPath, "then export it")));
}

} // namespace

// Opened as the check opens a company: also in a folder this user may only
// read and on a full disk, where the store's shared-memory file cannot be
// made, or with the reason in words.
MKesLib::Status ExportProducts(const std::string& dataPath, const ExportSink& sink,
                               const ExportProgress& progress, ExportDamage damage) {
    auto store = Sage::OpenCompanyForReading(dataPath);
    if (!store.Ok())
        return store.GetStatus();
    try {
        Sage::Sql::Database& database = store.Value().Database;
        Sage::Sql::Statement rows(database, SelectAll(Sage::ProductFields()) + " ORDER BY rowid");
        // Nothing else is read meanwhile, so a million products come as
        // the server sends them instead of all at once.
        rows.Stream();
        Exporter(sink, progress, damage)
            .Run(rows, Sage::ProductFields(), {"product", Sage::ProductColumn::StockCode});
        return {};
    } catch (const ExportRefused& refused) {
        return Refusal(refused, dataPath);
    } catch (const Sage::Sql::StoreError& failure) {
        return MKesLib::Status::Other(failure.what());
    }
}

MKesLib::Status ExportTransactions(const std::string& dataPath,
                                   const std::optional<std::string>& stockCode,
                                   const ExportSink& sink, const ExportProgress& progress,
                                   ExportDamage damage) {
    auto store = Sage::OpenCompanyForReading(dataPath);
    if (!store.Ok())
        return store.GetStatus();
    Sage::Sql::Database& database = store.Value().Database;
    // One snapshot: the product's check and its rows see the same company
    // (a read transaction, which ends when the connection closes). On a
    // server a plain BEGIN would give each statement a snapshot of its own.
    if (MKesLib::Status reading = Sage::BeginReading(database); !reading.Ok())
        return reading;
    try {
        const Sage::FieldTable& table = Sage::TransactionFields();
        ChainOrder order(database);
        Sage::Sql::Statement byRecord(database,
                                      SelectAll(table) + " WHERE RECORD_NUMBER = ?1 LIMIT 1");
        // Most chains follow record numbers: a row is looked up only when
        // another one takes its place.
        const auto instead = [&](long long record) -> Sage::Sql::Statement* {
            const long long wanted = order.Take(record);
            if (wanted == record)
                return nullptr;
            byRecord.Bind(1, wanted);
            if (!byRecord.Step())
                throw Sage::Sql::StoreError(Sage::Sql::ErrorKind::Other,
                                            "Record " + std::to_string(wanted) +
                                                " went missing while it was exported");
            return &byRecord;
        };
        Sage::Sql::Statement rows;
        if (stockCode) {
            Sage::Sql::Statement product(database, "SELECT 1 FROM products WHERE STOCK_CODE = ?1");
            product.Bind(1, *stockCode);
            if (!product.Step())
                return MKesLib::Status::NotFound("No product \"" + *stockCode + "\" in " +
                                                 dataPath);
            rows =
                Sage::Sql::Statement(database, SelectAll(table) + " WHERE STOCK_CODE = ?1 ORDER BY "
                                                                  "RECORD_NUMBER");
            rows.Bind(1, *stockCode);
        } else {
            rows = Sage::Sql::Statement(database, SelectAll(table) + " ORDER BY RECORD_NUMBER");
        }
        Exporter(sink, progress, damage)
            .Run(rows, table, {"transaction", Sage::TranColumn::RecordNumber}, instead);
        return {};
    } catch (const ExportRefused& refused) {
        return Refusal(refused, dataPath);
    } catch (const Sage::Sql::StoreError& failure) {
        return MKesLib::Status::Other(failure.what());
    }
}

} // namespace Exchange
