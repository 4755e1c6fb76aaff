/*
 * Lists a company's journal on standard output, either as tab-separated escaped lines or, with
 * --csv, as CSV records. A header row goes into a text buffer first. Integrity::VisitJournal then
 * calls the add callback once per entry; the callback appends that entry's row and passes the
 * buffer to WriteOut each time it reaches kPieceBytes. The callback's result tells the visit
 * whether to go on, and whatever is left in the buffer afterwards is written at the end.
 */
#include "command_line.h"
#include "standard_output.h"

#include "exchange/csv_writer.h"
#include "integrity/company_records.h"
#include "shared/printable_text.h"

#include <iostream>

namespace CompanyTool {
namespace {

constexpr const char* kJournalUsage =
    "Usage: tallyrow-company journal DIR [--csv]\n"
    "\n"
    "Lists the audit trail of the company, oldest change first: one line per\n"
    "changed field with its change number, the change's kind (save, repair,\n"
    "import, undo or allow), its time (UTC), user, table, record, field, old value and\n"
    "new value, separated by tabs. The rows of one save, repair, import or undo\n"
    "share one change number; undo takes a change back by its number. Tabs, line ends and "
    "backslashes inside values\n"
    "are written as \\t, \\n, \\r and \\\\, other control characters as \\xNN (C1\n"
    "controls as \\u0080..\\u009F) and bytes that are not UTF-8 as \\xNN. With\n"
    "--csv: the same columns as CSV with a header row, values as stored. The\n"
    "company is only read.\n"
    "\n"
    "Exit status: 0 listed, 1 the list cannot be written, 2 the company cannot be\n"
    "read or wrong usage.\n";

// Lines are gathered into pieces of this size before they are written, so a
// journal of any length is listed in little memory.
constexpr std::size_t kPieceBytes = 1 << 16;

// One value per column, whatever characters a user typed into it, and none
// that a terminal would act on.
std::string Escaped(const std::string& text) {
    return MKesLib::PrintableText(text);
}

} // namespace

int JournalCommand(const std::vector<std::string>& arguments) {
    CommandLine line;
    const MKesLib::Status parsed = line.Parse(arguments, {}, {"--help", "--csv"});
    // --help alone needs no folder, so "journal --help" passes; a parse failure is reported with
    // its own reason rather than the folder count.
    if (!parsed.Ok() || (!line.Has("--help") && line.Positional().size() != 1)) {
        return RefuseUsage("journal",
                           parsed.Ok() ? std::string("give one company folder") : parsed.Reason(),
                           kJournalUsage);
    }
    if (line.Has("--help")) {
        std::cout << kJournalUsage;
        return kExitOk;
    }
    const bool csv = line.Has("--csv");
    std::string text;
    if (csv)
        Exchange::AppendCsvRecord(text, {"CHANGE_NUMBER", "CHANGE_KIND", "CHANGED_AT", "USER_NAME",
                                         "TABLE_NAME", "RECORD_KEY", "FIELD_NAME", "OLD_VALUE",
                                         "NEW_VALUE"});
    else
        text = "CHANGE_NUMBER\tCHANGE_KIND\tCHANGED_AT\tUSER_NAME\tTABLE_NAME\tRECORD_KEY\t"
               "FIELD_NAME\tOLD_VALUE\tNEW_VALUE\n";
    // Goes false for good once WriteOut refuses a piece, and then no later piece is written.
    bool writing = true;
    const auto add = [&](const Integrity::JournalEntry& entry) {
        if (csv) {
            Exchange::AppendCsvRecord(text, {std::to_string(entry.ChangeNumber), entry.ChangeKind,
                                             entry.ChangedAt, entry.UserName, entry.Table,
                                             entry.RecordKey, entry.Field, entry.OldValue,
                                             entry.NewValue});
        } else {
            text += std::to_string(entry.ChangeNumber);
            text += '\t';
            // Every field but NewValue is followed by a tab and NewValue ends the line, so a row
            // has nine columns and eight tabs.
            for (const std::string* value :
                 {&entry.ChangeKind, &entry.ChangedAt, &entry.UserName, &entry.Table,
                  &entry.RecordKey, &entry.Field, &entry.OldValue}) {
                text += Escaped(*value);
                text += '\t';
            }
            text += Escaped(entry.NewValue);
            text += '\n';
        }
        // Once the output refuses, the rest of the journal need not be read.
        if (text.size() >= kPieceBytes) {
            writing = WriteOut(text);
            // Cleared whether or not the write worked, so the buffer stays near kPieceBytes.
            text.clear();
        }
        return writing;
    };
    const MKesLib::Result<std::string> visited =
        Integrity::VisitJournal(line.Positional().front(), add);
    if (!visited.Ok()) {
        std::cerr << "tallyrow-company journal: " << MKesLib::PrintableText(visited.Reason())
                  << "\n";
        // An unreadable company exits with kExitUnreadable, the 2 of the usage text, not the 1 of
        // an output that cannot be written.
        return kExitUnreadable;
    }
    // A note from a visit that succeeded is printed only as a warning; the listing still exits 0.
    if (const std::string& note = visited.Value(); !note.empty())
        std::cerr << "tallyrow-company journal: " << MKesLib::PrintableText(note) << "\n";
    // The last piece, shorter than kPieceBytes, is written here; if an earlier write failed, it is
    // dropped.
    if (writing)
        WriteOut(text);
    // Whether it all arrived is checked with every command's output.
    return kExitOk;
}

} // namespace CompanyTool
