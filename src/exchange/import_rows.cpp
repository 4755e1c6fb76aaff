/*
 * Turns the rows of an import CSV into store values, using the same checks a write through the
 * stock data component makes. An ImportColumns is built once from the header row. It maps each
 * file column to a field index of the products or transactions FieldTable, or to -1 when the
 * column is refused. ProductFromRecord and TranFromRecord then take one record at a time against
 * that mapping. Every refusal is appended to a shared `problems` list as "COLUMN: reason", and
 * each record function judges its own record only by the lines it added, so one list can gather
 * the problems of a whole file.
 */
#include "exchange/import_rows.h"

#include "sage/field_values.h"
#include "sage/store_fields.h"
#include "shared/text_rules.h"
#include "shared/tran_types.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string_view>

namespace Exchange {
namespace {

using Sage::FieldKind;

// The same Table value picks the field table here and the required fields below, so both describe
// the same store table.
const Sage::FieldTable& FieldsOf(ImportColumns::Table table) {
    return table == ImportColumns::Table::Products ? Sage::ProductFields()
                                                   : Sage::TransactionFields();
}

// These are field indexes of that table; the constructor reports each one that no header column
// names, as that field's name followed by ": the column is missing".
std::vector<int> RequiredFields(ImportColumns::Table table) {
    if (table == ImportColumns::Table::Products)
        return {Sage::ProductColumn::StockCode, Sage::ProductColumn::Description};
    return {Sage::TranColumn::StockCode, Sage::TranColumn::Date, Sage::TranColumn::Type,
            Sage::TranColumn::Quantity};
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// The component's reasons begin with the field's name, which the report
// already gives as the column.
std::string WithoutFieldName(const std::string& reason, const std::string& field) {
    // Only a name followed by a space is cut: for field NAME the reason "NAME is \"lots\", which
    // is not a number" becomes "is \"lots\", which is not a number". A reason that starts any
    // other way is kept whole, so a field whose name merely begins the first word is left alone.
    if (reason.starts_with(field + " "))
        return reason.substr(field.size() + 1);
    return reason;
}

// A date in the company's form dd/mm/yyyy, or in yyyy-mm-dd, the other form
// an import takes.
std::optional<MKesLib::Date> ParseImportDate(std::string_view text) {
    // Only the dashes are tested here. A yyyy-mm-dd text is rebuilt byte by byte into dd/mm/yyyy
    // (characters 8-9, then 5-6, then 0-3), so both forms go through the one store-date parser.
    // Any other text, whatever its length, goes to that parser as it stands.
    if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
        const std::array<char, 10> storeForm = {text[8], text[9], '/',     text[5], text[6],
                                                '/',     text[0], text[1], text[2], text[3]};
        return MKesLib::ParseStoreDate(std::string_view(storeForm.data(), storeForm.size()));
    }
    return MKesLib::ParseStoreDate(text);
}

// The value of one column through the component's own check of a write.
std::optional<Sage::CheckedValue> Check(const Sage::FieldInfo& field, const std::string& name,
                                        std::string_view text, int maxLength,
                                        std::vector<std::string>& problems) {
    // The length limit is passed apart from field.MaxLength so a caller can give the company's
    // reference length, or 0 for a number field.
    auto checked = Sage::CheckFieldValue(field, text, maxLength);
    if (!checked.Ok()) {
        // The reason is prefixed with the column's name as the header wrote it, so the message
        // points at what the user wrote in the file.
        problems.push_back(name + ": " + WithoutFieldName(checked.Reason(), field.Name));
        return std::nullopt;
    }
    return std::move(checked).Value();
}

// A number column: the check's own number rule first, which is all it
// takes a number by; the whole check only to say why one is refused. A
// million transactions need not have each number written back as text.
std::optional<double> CheckNumber(const Sage::FieldInfo& field, const std::string& name,
                                  std::string_view text, std::vector<std::string>& problems) {
    // A successful strict parse is the common case and builds no text. On failure the full check
    // runs only for its reason, with length 0, and its result is dropped.
    if (const auto number = Sage::ParseStrictNumber(text))
        return number;
    Check(field, name, text, 0, problems);
    return std::nullopt;
}

// Sage::CodePointCount, which a text of ASCII alone, as most are, needs not
// decode: each of its bytes is one code point.
std::optional<std::size_t> TextLength(std::string_view text) {
    // "abc" is three bytes and three code points, counted without decoding. A single byte of 0x80
    // or above sends the whole text to CodePointCount, and an empty answer from it makes the
    // caller run the full check for a reason.
    const auto ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? std::optional<std::size_t>(text.size()) : Sage::CodePointCount(text);
}

bool CheckRecordLength(const ImportColumns& columns, std::span<const std::string> fields,
                       std::vector<std::string>& problems) {
    // A short line names the first column it lacks: three fields under a five-column header report
    // the fourth column's name with "(3 of 5 fields)". Either way the record goes no further,
    // because columns and fields must pair one to one by position.
    if (fields.size() < columns.Count()) {
        problems.push_back(columns.Name(fields.size()) + ": the line ends before this column (" +
                           std::to_string(fields.size()) + " of " +
                           std::to_string(columns.Count()) + " fields)");
        return false;
    }
    // An extra field has no header name, so it is numbered from one: six fields under five columns
    // report "column 6".
    if (fields.size() > columns.Count()) {
        problems.push_back("column " + std::to_string(columns.Count() + 1) +
                           ": the line has more fields than the header names (" +
                           std::to_string(fields.size()) + " for " +
                           std::to_string(columns.Count()) + ")");
        return false;
    }
    return true;
}

} // namespace

// Every header column gets an entry in both vectors, -1 where the column is refused, so
// FieldOfColumn(column) and Name(column) line up with a record's field positions.
ImportColumns::ImportColumns(Table table, std::span<const std::string> header,
                             std::vector<std::string>& problems) {
    const Sage::FieldTable& fields = FieldsOf(table);
    for (std::size_t column = 0; column < header.size(); ++column) {
        const std::string name = MKesLib::TrimSpaces(header[column]);
        // A blank header cell is named by its 1-based position ("column 3" for the third), so its
        // problem line still names something.
        m_names.push_back(name.empty() ? "column " + std::to_string(column + 1) : name);
        const auto field = fields.Find(name);
        int index = -1;
        // Unknown names, Link fields and repeats are refused in that order. When a field is
        // repeated, the first column keeps it and each later one gets -1 and "named twice".
        if (!field) {
            problems.push_back(m_names.back() + ": not a column of the " + fields.TableName() +
                               " (a field name of the store is needed)");
        } else if (fields[*field].Kind == FieldKind::Link) {
            problems.push_back(
                m_names.back() + ": cannot be imported: it is worked out from " +
                (table == Table::Products ? "the transactions" : "the file's order"));
        } else if (std::find(m_fieldOfColumn.begin(), m_fieldOfColumn.end(), *field) !=
                   m_fieldOfColumn.end()) {
            problems.push_back(m_names.back() + ": the column is named twice");
        } else {
            index = *field;
        }
        m_fieldOfColumn.push_back(index);
    }
    // Required fields are checked only after the whole header has been read, so each missing one
    // is reported once, whatever order the columns come in.
    for (const int required : RequiredFields(table))
        if (!HasField(required))
            problems.push_back(fields[required].Name + ": the column is missing");
}

std::size_t ImportColumns::ColumnOf(int field) const {
    const auto found = std::find(m_fieldOfColumn.begin(), m_fieldOfColumn.end(), field);
    // When no column names the field, find returns end and the distance is Count(), the "none"
    // answer the header describes.
    return static_cast<std::size_t>(found - m_fieldOfColumn.begin());
}

bool ImportColumns::HasField(int field) const {
    return std::find(m_fieldOfColumn.begin(), m_fieldOfColumn.end(), field) !=
           m_fieldOfColumn.end();
}

std::optional<Sage::ProductEntry> ProductFromRecord(const ImportColumns& columns,
                                                    std::span<const std::string> fields,
                                                    std::vector<std::string>& problems) {
    namespace Column = Sage::ProductColumn;
    // The length check comes first because every later step indexes fields and columns by the same
    // position.
    if (!CheckRecordLength(columns, fields, problems))
        return std::nullopt;
    // Only problems added after this point count against this record, so a list that already holds
    // earlier records' lines does not refuse it.
    const std::size_t before = problems.size();
    Sage::ProductEntry product;
    // Value-initialised, so a record that names only some period figure columns leaves the rest at
    // 0.
    Sage::PeriodFigures figures{};
    bool figuresGiven = false;
    for (std::size_t column = 0; column < fields.size(); ++column) {
        const int index = columns.FieldOfColumn(column);
        const Sage::FieldInfo& field = Sage::ProductFields()[index];
        if (field.Kind == FieldKind::Number) {
            const auto number = CheckNumber(field, columns.Name(column), fields[column], problems);
            if (!number)
                continue;
            // Any number field other than these three is taken as a period figure and placed by
            // its distance from FirstPeriodFigure: field FirstPeriodFigure + 2 lands in
            // figures[2].
            if (index == Column::LastPurchasePrice)
                product.LastPurchasePrice = *number;
            else if (index == Column::AverageCostPrice)
                product.AverageCostPrice = *number;
            else if (index == Column::LastCostDiscount)
                product.LastCostDiscount = *number;
            else {
                figures[static_cast<std::size_t>(index - Column::FirstPeriodFigure)] = *number;
                figuresGiven = true;
            }
            continue;
        }
        const auto value =
            Check(field, columns.Name(column), fields[column], field.MaxLength, problems);
        if (!value)
            continue;
        // Only the stock code and description are kept from text columns; any other text column is
        // checked and then dropped. An empty code that the field check let through is refused
        // here.
        if (index == Column::StockCode) {
            product.Code = value->Text;
            if (product.Code.empty())
                problems.push_back(columns.Name(column) + ": the stock code is empty");
        } else if (index == Column::Description) {
            product.Description = value->Text;
        }
    }
    // A record with any problem gives nothing, even when most of its columns were read.
    if (problems.size() != before)
        return std::nullopt;
    // Figures stays unset when the file has no period figure column, which can be told apart from
    // a record whose figures are all zero.
    if (figuresGiven)
        product.Figures = figures;
    return product;
}

bool TranFromRecord(const ImportColumns& columns, std::span<const std::string> fields,
                    int referenceLength, TranValues& tran, std::vector<std::string>& problems) {
    namespace Column = Sage::TranColumn;
    if (!CheckRecordLength(columns, fields, problems))
        return false;
    const std::size_t before = problems.size();
    // Cleared, not made anew: the texts keep their room from line to line.
    tran.Code.clear();
    // Every field is reset, so a column that is absent, or refused on this line, never carries a
    // value over from the previous record.
    tran.ParsedDate = {};
    tran.Type = 0;
    tran.Reference.clear();
    tran.Details.clear();
    tran.Quantity = tran.QtyUsed = tran.CostPrice = tran.SalesPrice = 0;
    for (std::size_t column = 0; column < fields.size(); ++column) {
        const int index = columns.FieldOfColumn(column);
        const Sage::FieldInfo& field = Sage::TransactionFields()[index];
        const std::string& name = columns.Name(column);
        const std::string& text = fields[column];
        if (index == Column::Date) {
            // The check of a DATE is the company's own date form; its text is
            // the date itself, so the parsed date is all that is kept.
            const auto date = ParseImportDate(text);
            if (!date) {
                problems.push_back(name +
                                   ": must be a date written dd/mm/yyyy or yyyy-mm-dd, not " +
                                   Quoted(text));
                continue;
            }
            tran.ParsedDate = *date;
            continue;
        }
        if (index == Column::Type) {
            // The type may be a mnemonic in any case ("go" reads as "GO") or a number. A known
            // mnemonic becomes its number text first, and anything else goes to the check
            // unchanged, so a number and its mnemonic are judged alike.
            const auto number = MKesLib::TranTypeNumber(MKesLib::UpperAscii(text));
            const auto value =
                Sage::CheckFieldValue(field, number ? std::to_string(*number) : text, 0);
            if (!value.Ok()) {
                problems.push_back(name +
                                   ": must be a stock transaction type (AI, AO, GI, GO, MI, "
                                   "MO, GR, DI, DO, WO or its number), not " +
                                   Quoted(text));
                continue;
            }
            // An accepted type is held by the check as a whole number; it is read here as long
            // long and narrowed to int.
            tran.Type = static_cast<int>(std::get<long long>(value.Value().Stored));
            continue;
        }
        if (field.Kind == FieldKind::Number) {
            const auto number = CheckNumber(field, name, text, problems);
            if (!number)
                continue;
            // A number field other than these four is parsed and checked but not kept.
            if (index == Column::Quantity)
                tran.Quantity = *number;
            else if (index == Column::QtyUsed)
                tran.QtyUsed = *number;
            else if (index == Column::CostPrice)
                tran.CostPrice = *number;
            else if (index == Column::SalesPrice)
                tran.SalesPrice = *number;
            continue;
        }
        // A text column: the check's own length rule first, which is all it
        // takes a text by; the whole check only to say why one is refused.
        const int maxLength = index == Column::Reference ? referenceLength : field.MaxLength;
        const auto length = TextLength(text);
        // A 12-byte ASCII reference with a limit of 10 fails this quick test, and the full check
        // then runs only to write its reason. A text holding a zero byte goes the same way even
        // when short. A text that passes is stored without the full check.
        if (!length || *length > static_cast<std::size_t>(maxLength) ||
            text.find('\0') != std::string::npos) {
            Check(field, name, text, maxLength, problems);
            continue;
        }
        // Only the code, reference and details are kept; any other text field is checked and
        // dropped.
        switch (index) {
        case Column::StockCode:
            tran.Code.assign(text);
            break;
        case Column::Reference:
            tran.Reference.assign(text);
            break;
        case Column::Details:
            tran.Details.assign(text);
            break;
        default:
            break;
        }
    }
    // The goods-out test below needs every number parsed, so it runs only for a record with no
    // other problem.
    if (problems.size() != before)
        return false;
    // A goods-out line adds its cost and sales value to a period figure: a
    // value past the largest number the store holds is refused here, at
    // its line, rather than stored as an infinity.
    if (tran.Type == MKesLib::kTypeGoodsOut) {
        // A QUANTITY of 1e200 times a price of 1e200 overflows a double to infinity, so the line
        // is refused and the price column is named. Both prices are tried before returning, so a
        // line too large in each gets two problem lines.
        const auto tooLarge = [&](int column, double price) {
            if (std::isfinite(tran.Quantity * price))
                return false;
            problems.push_back(columns.Name(columns.ColumnOf(column)) + ": QUANTITY times " +
                               Sage::TransactionFields()[column].Name +
                               " is larger than the store can hold");
            return true;
        };
        const bool cost = tooLarge(Column::CostPrice, tran.CostPrice);
        const bool sales = tooLarge(Column::SalesPrice, tran.SalesPrice);
        if (cost || sales)
            return false;
    }
    return true;
}

} // namespace Exchange
