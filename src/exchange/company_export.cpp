#include "exchange/company_export.h"

#include "exchange/csv_writer.h"
#include "sage/field_values.h"
#include "sage/sqlite_handle.h"
#include "sage/store_fields.h"
#include "shared/files.h"
#include "shared/paths.h"
#include "shared/tran_types.h"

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

Sage::Sql::Database OpenForReading(const std::string& dataPath) {
    const std::string path = MKesLib::JoinPath(dataPath, Sage::kStoreFileName);
    if (!MKesLib::FileExists(path))
        throw Sage::Sql::SqliteError(0, dataPath + " is not a company folder: it holds no " +
                                            Sage::kStoreFileName);
    Sage::Sql::Database database(path, Sage::Sql::Database::Mode::ReadOnly);
    database.SetBusyTimeout(5000);
    // An older store is read as it is; only a login that may write upgrades it.
    const long long version = database.QueryInteger("PRAGMA user_version");
    if (version < Sage::kOldestReadableSchemaVersion || version > Sage::kStoreSchemaVersion)
        throw Sage::Sql::SqliteError(
            0, path + " is not a company store of the version this program reads");
    return database;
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

class Exporter {
public:
    Exporter(const ExportSink& sink, const ExportProgress& progress)
        : m_sink(sink), m_progress(progress) {}

    void Run(Sage::Sql::Statement& rows, const Sage::FieldTable& table) {
        const std::vector<int> fields = ExportedFields(table);
        std::vector<std::string> texts;
        for (const int field : fields)
            texts.push_back(table[field].Name);
        AppendCsvRecord(m_text, texts);
        std::size_t count = 0;
        while (rows.Step()) {
            for (std::size_t i = 0; i < fields.size(); ++i)
                texts[i] = ExportText(table[fields[i]], rows, fields[i]);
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
            throw Sage::Sql::SqliteError(0, "The CSV text cannot be written");
        m_text.clear();
    }

    const ExportSink& m_sink;
    const ExportProgress& m_progress;
    std::string m_text;
};

std::string SelectAll(const Sage::FieldTable& table) {
    return "SELECT " + table.ColumnList() + " FROM " + table.TableName();
}

} // namespace

bool ExportProducts(const std::string& dataPath, const ExportSink& sink, std::string& error,
                    const ExportProgress& progress) {
    try {
        Sage::Sql::Database database = OpenForReading(dataPath);
        Sage::Sql::Statement rows(database, SelectAll(Sage::ProductFields()) + " ORDER BY rowid");
        Exporter(sink, progress).Run(rows, Sage::ProductFields());
        return true;
    } catch (const Sage::Sql::SqliteError& failure) {
        error = failure.what();
    }
    return false;
}

bool ExportTransactions(const std::string& dataPath, const std::optional<std::string>& stockCode,
                        const ExportSink& sink, std::string& error,
                        const ExportProgress& progress) {
    try {
        Sage::Sql::Database database = OpenForReading(dataPath);
        // One snapshot: the product's check and its rows see the same company.
        // (a read transaction, which ends when the connection closes).
        database.Execute("BEGIN");
        const Sage::FieldTable& table = Sage::TransactionFields();
        Sage::Sql::Statement rows;
        if (stockCode) {
            Sage::Sql::Statement product(database, "SELECT 1 FROM products WHERE STOCK_CODE = ?1");
            product.Bind(1, *stockCode);
            if (!product.Step()) {
                error = "No product \"" + *stockCode + "\" in " + dataPath;
                return false;
            }
            rows =
                Sage::Sql::Statement(database, SelectAll(table) + " WHERE STOCK_CODE = ?1 ORDER BY "
                                                                  "RECORD_NUMBER");
            rows.Bind(1, *stockCode);
        } else {
            rows = Sage::Sql::Statement(database, SelectAll(table) + " ORDER BY RECORD_NUMBER");
        }
        Exporter(sink, progress).Run(rows, table);
        return true;
    } catch (const Sage::Sql::SqliteError& failure) {
        error = failure.what();
    }
    return false;
}

} // namespace Exchange
