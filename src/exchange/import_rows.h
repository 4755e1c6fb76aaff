#pragma once

#include "demo/company_builder.h"
#include "shared/dates.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Exchange {

// What one CSV file's header row says: for each column of the file, the
// store field it names. Columns an import cannot take are problems.
class ImportColumns {
public:
    enum class Table { Products, Transactions };

    // `problems` gets "COLUMN: reason" for each column that is unknown,
    // given twice, or missing although required.
    ImportColumns(Table table, std::span<const std::string> header,
                  std::vector<std::string>& problems);

    std::size_t Count() const { return m_fieldOfColumn.size(); }
    // The store field of a column (index into the table's FieldTable).
    int FieldOfColumn(std::size_t column) const { return m_fieldOfColumn[column]; }
    const std::string& Name(std::size_t column) const { return m_names[column]; }
    bool HasField(int field) const;
    // The column that names a store field; Count() when none does.
    std::size_t ColumnOf(int field) const;

private:
    std::vector<int> m_fieldOfColumn;
    std::vector<std::string> m_names;
};

struct TranValues {
    std::string Code;
    MKesLib::Date ParsedDate;
    int Type = 0;
    std::string Reference;
    std::string Details;
    double Quantity = 0;
    double QtyUsed = 0;
    double CostPrice = 0;
    double SalesPrice = 0;
};

// The values of one record, each passed through the checks a write through
// the stock data component makes. Nothing (false), and "COLUMN: reason"
// lines in `problems`, when any value cannot be taken. A transaction's values
// go into `tran`, which a caller may pass again for every line.
std::optional<Sage::ProductEntry> ProductFromRecord(const ImportColumns& columns,
                                                    std::span<const std::string> fields,
                                                    std::vector<std::string>& problems);
bool TranFromRecord(const ImportColumns& columns, std::span<const std::string> fields,
                    int referenceLength, TranValues& tran, std::vector<std::string>& problems);

} // namespace Exchange
