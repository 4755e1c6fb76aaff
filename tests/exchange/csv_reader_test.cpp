/*
 * Checks the CSV reader and writer by writing text to a temporary file, reading it back through a
 * callback, and comparing each record and the line it starts on with the expected values, or
 * comparing the failure returned. The cases cover awkward field text, the line and field reported
 * for a misplaced quote, paths that are not regular files, the field size limit, the writer's
 * quoting and exact number text, and line ends that fall on the read boundary, which these tests
 * take to be 1 << 20 bytes. A second reading path for files without quotes is checked against the
 * full reader. The handover from that path to the full reader is checked by putting a quoted first
 * line in front of each case.
 */
#include "exchange/csv_reader.h"
#include "exchange/csv_writer.h"
#include "shared/files.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// One record as the callback handed it over: its fields copied into owned strings, and the line it
// starts on, counted from 1.
struct Record {
    std::vector<std::string> Fields;
    long long Line = 0;
};

// Records in the order the callback received them, and the failure ReadCsvFile returned, which is
// empty when the whole file was read.
struct ReadResult {
    std::vector<Record> Records;
    std::optional<Exchange::CsvFailure> Failure;
};

// The file lives only for this call, inside its own temporary folder, so each call reads a fresh
// file. Fields are copied out of the span, so nothing kept here depends on the span once the
// callback returns.
ReadResult ReadText(const std::string& text) {
    TestSupport::TempDir dir;
    const std::string path = dir.File("in.csv");
    // EXPECT and not ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void.
    EXPECT_TRUE(MKesLib::WriteTextFile(path, text).Ok());
    ReadResult result;
    result.Failure =
        Exchange::ReadCsvFile(path, [&](std::span<const std::string> fields, long long line) {
            result.Records.push_back({{fields.begin(), fields.end()}, line});
        });
    return result;
}

TEST(CsvReader, ReadsEveryHazardAndKnowsTheLineEachRecordStartsOn) {
    // A BOM, CR LF, a quoted comma, doubled quotes, line ends of both kinds
    // inside a field, spaces that belong to the field, a "^", UTF-8, a blank
    // line and no line end at the very end.
    const std::string text = "\xEF\xBB\xBF"
                             "STOCK_CODE,DESCRIPTION\r\n"
                             "A1,\"Bolt, M6 \"\"zinc\"\"\"\r\n"
                             "A2,\"two\r\nlines\nhere\"\r\n"
                             "\r\n"
                             " A3 ,caf\xC3\xA9 ^ 5\xE2\x82\xAC\n"
                             "A4,\"\"";
    const ReadResult result = ReadText(text);
    // The streamed Reason is evaluated only when the assertion fails, and that is exactly when
    // Failure holds a value.
    ASSERT_FALSE(result.Failure) << result.Failure->Reason;
    const std::vector<Record> expected = {
        {{"STOCK_CODE", "DESCRIPTION"}, 1},
        {{"A1", "Bolt, M6 \"zinc\""}, 2},
        {{"A2", "two\r\nlines\nhere"}, 3},
        {{" A3 ", "caf\xC3\xA9 ^ 5\xE2\x82\xAC"}, 7},
        {{"A4", ""}, 8},
    };
    // ASSERT and not EXPECT, so the indexed loop below never reads past the end of Records.
    ASSERT_EQ(result.Records.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(result.Records[i].Fields, expected[i].Fields) << i;
        EXPECT_EQ(result.Records[i].Line, expected[i].Line) << i;
    }
}

TEST(CsvReader, NamesTheLineAndFieldOfAMisplacedQuote) {
    const struct {
        std::string Text;
        long long Line;
        std::size_t Field;
    } cases[] = {
        {"A,B\nx,y\nab\"c,d\n", 3, 0},
        {"A,B\nx,\"y\"z\n", 2, 1},
        {"A,B\n\"multi\nline\",ok\nx,\"never closed\n", 4, 1},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.Text);
        const ReadResult result = ReadText(entry.Text);
        ASSERT_TRUE(result.Failure);
        EXPECT_EQ(result.Failure->Line, entry.Line);
        EXPECT_EQ(result.Failure->Field, entry.Field);
        // Each of these failures must say in its Reason that a quote is the problem.
        EXPECT_NE(result.Failure->Reason.find("quote"), std::string::npos)
            << result.Failure->Reason;
    }
}

TEST(CsvReader, RefusesWhatIsNoRegularFile) {
    TestSupport::TempDir dir;
    const std::string fifo = dir.File("fifo.csv");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, dir.Path(), dir.File("missing.csv")}) {
        const auto failure = Exchange::ReadCsvFile(path, [](auto, long long) {});
        ASSERT_TRUE(failure) << path;
        EXPECT_EQ(failure->Line, 0);
    }
}

TEST(CsvReader, StopsAtAFieldPastTheLimit) {
    const ReadResult result =
        ReadText("A,B\nx,\"" + std::string(Exchange::kMaxFieldBytes + 4096, 'y') + "\"\n");
    ASSERT_TRUE(result.Failure);
    EXPECT_EQ(result.Failure->Line, 2);
    EXPECT_NE(result.Failure->Reason.find("longer"), std::string::npos);
}

// Only fields that hold a comma, a quote, a line end, or leading or trailing white space are
// quoted, and the quotes inside them are doubled. The empty field, a leading "^" and "1.5" are
// written bare, and the record ends with CR LF.
TEST(CsvWriter, QuotesOnlyWhatNeedsItAndReadsBackTheSame) {
    const std::vector<std::string> fields = {"plain",        "",      "a,b",     "say \"hi\"",
                                             "two\r\nlines", " lead", "trail\t", "^caf\xC3\xA9",
                                             "1.5"};
    std::string text;
    Exchange::AppendCsvRecord(text, fields);
    EXPECT_EQ(text, "plain,,\"a,b\",\"say \"\"hi\"\"\",\"two\r\nlines\",\" lead\",\"trail\t\","
                    "^caf\xC3\xA9,1.5\r\n");
    // Reading the record back gives the same fields, spaces and embedded line ends included.
    const ReadResult result = ReadText(text);
    ASSERT_FALSE(result.Failure);
    ASSERT_EQ(result.Records.size(), 1u);
    EXPECT_EQ(result.Records[0].Fields, fields);
}

TEST(CsvWriter, NumbersReadBackExactly) {
    // 0.1 + 0.2 and 1.0 / 3.0 have no short decimal form, so the text must carry enough digits for
    // std::stod to give back the very same double. No comma may appear, so a number field never
    // needs quoting.
    for (const double value : {0.1 + 0.2, 1e-300, -123456789.125, 1.0 / 3.0, 5e22, -0.0}) {
        const std::string text = Exchange::ExactNumberText(value);
        EXPECT_EQ(std::stod(text), value) << text;
        EXPECT_EQ(text.find(','), std::string::npos);
    }
}

} // namespace

namespace {

// A CR LF whose CR ends one piece of the file the reader takes at a time and
// whose LF begins the next is one line end: the lines after it, and a
// failure after it, keep their numbers.
TEST(CsvReader, ACrLfAcrossTheReadBoundaryIsOneLineEnd) {
    constexpr std::size_t kPiece = 1 << 20;
    std::string text;
    long long lines = 0;
    // Five-byte lines fill the file until it is within 100 bytes of one piece.
    while (text.size() + 100 < kPiece) {
        text += "A,x\r\n";
        ++lines;
    }
    // One line whose CR is the piece's last byte.
    text += "B," + std::string(kPiece - text.size() - 3, 'y') + "\r\n";
    ++lines;
    ASSERT_EQ(text[kPiece - 1], '\r');
    // C is on line lines + 1, and D's misplaced quote is on line lines + 2. Counting the split CR
    // LF as two line ends would push both down by one.
    text += "C,z\r\nD,\"bad\"quote\r\n";

    const auto result = ReadText(text);
    ASSERT_FALSE(result.Records.empty());
    EXPECT_EQ(result.Records.back().Fields[0], "C");
    EXPECT_EQ(result.Records.back().Line, lines + 1);
    ASSERT_TRUE(result.Failure);
    EXPECT_EQ(result.Failure->Line, lines + 2) << result.Failure->Reason;
}

// The reading without quotes hands over the same records as the full reader,
// wherever the read boundary falls, and declines any file with a quote.
TEST(CsvReader, AFileWithoutQuotesReadsTheSameWithoutTheFullReader) {
    // A long line of about one piece, so that the line after it begins near the read boundary.
    const std::string longLine = std::string((1 << 20) - 7, 'x') + ",y";
    const struct Case {
        const char* What;
        std::string Text;
        bool Unquoted;
    } cases[] = {
        {"CR LF, blank lines, spaces, empty fields, no end",
         "\xEF\xBB\xBF"
         "A,B\r\n\r\n , x ,\n,\n\rlast,,",
         true},
        {"a CR alone and a BOM-less start", "a\rb,c\r\n\n", true},
        {"a line across the read boundary", "h\r\n" + longLine + "\r\nz,1\r\n", true},
        {"a CR LF across the read boundary", std::string((1 << 20) - 1, 'q') + "\r\nnext,2", true},
        {"nothing at all", "", true},
        {"a quote", "A,B\r\n\"a\",b\r\n", false},
        {"a quote after the first piece", std::string(1 << 20, 'p') + "\n\"x\"\n", false},
        {"a line longer than a field may be", std::string((1 << 20) + 5, 'l') + "\n", false},
        {"more fields than a record may hold", "a" + std::string(1000, ',') + "\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TestSupport::TempDir dir;
        const std::string path = dir.File("in.csv");
        ASSERT_TRUE(MKesLib::WriteTextFile(path, c.Text).Ok());
        std::vector<std::vector<std::string>> unquoted;
        // ReadUnquotedCsvFile returns true when it read the whole file itself, and false when it
        // declines the file. Its callback gets string_views, which are copied here into strings.
        const bool read =
            Exchange::ReadUnquotedCsvFile(path, [&](std::span<const std::string_view> fields) {
                unquoted.emplace_back(fields.begin(), fields.end());
            });
        EXPECT_EQ(read, c.Unquoted);
        // A declined file is not compared, so whatever the callback received before it declined is
        // not checked.
        if (!read)
            continue;
        std::vector<std::vector<std::string>> full;
        // Every file the unquoted path accepts must also read without failure through the full
        // reader.
        EXPECT_FALSE(
            Exchange::ReadCsvFile(path, [&](std::span<const std::string> fields, long long) {
                full.emplace_back(fields.begin(), fields.end());
            }));
        EXPECT_EQ(unquoted, full);
        // A file with any text gives at least one record, and only the empty file gives none.
        EXPECT_FALSE(unquoted.empty() && !c.Text.empty());
    }
    // A FIFO is declined as well, just as the full reader refuses it.
    TestSupport::TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(
        Exchange::ReadUnquotedCsvFile(dir.File("fifo"), [](std::span<const std::string_view>) {}));
}

} // namespace

// Lines without quotes are read without the full reader up to the first line
// that needs it, which reads the rest from that line's start: records, their
// lines and failures come out as when the full reader reads the whole file
// (here made to, by a quoted first line: every line number one more).
TEST(CsvReader, TheFullReaderTakesOverAtTheFirstLineThatNeedsIt) {
    constexpr std::size_t kPiece = 1 << 20;
    const std::string longField(Exchange::kMaxFieldBytes + 10, 'y');
    const struct Case {
        const char* What;
        std::string Text;
    } cases[] = {
        {"no quote at all", "A,B\r\n\r\n , x ,\n,\n\rlast,,"},
        {"a CR alone", "a\rb,c\r\n\n"},
        {"a quoted field after plain lines", "A,B\nx,y\r\nq,\"z,1\"\r\n\r\nw,v\n"},
        {"a quote after blank lines", "A\n\n\r\n\r\"q\"\nlast"},
        {"a quote in the last line, no line end", "A,B\nx,\"y\""},
        {"a quote never closed", "A,B\nx,y\nx,\"y\n\n"},
        {"a misplaced quote", "A,B\nx,y\nbad\"quote,1\n"},
        {"a field past the limit", "A,B\nx," + longField + "\nz,1\n"},
        {"a field past the limit at the end", "A,B\nx," + longField},
        {"more fields than a record holds", "A\nb" + std::string(1000, ',') + "\n"},
        {"a line across the read boundary that holds a quote",
         "h\n" + std::string(kPiece - 10, 'x') + ",\"quoted\"\nafter,1\n"},
        {"a CR LF across the read boundary, then a quote",
         std::string(kPiece - 1, 'q') + "\r\nnext,\"2\"\r\n"},
        {"a line of many fields longer than a piece", "h\n" +
                                                          [] {
                                                              // Eight-byte fields are appended until the line is
                                                              // more than 100 bytes longer than a piece, so a
                                                              // single line crosses the read boundary. The test
                                                              // only asks that both readings agree on it.
                                                              std::string line;
                                                              while (line.size() < (1 << 20) + 100)
                                                                  line += "abcdefg,";
                                                              return line;
                                                          }() +
                                                          "\nz\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // The same text read as given, and read with a quoted line in front that makes the full
        // reader handle it from the start.
        const ReadResult plain = ReadText(c.Text);
        const ReadResult full = ReadText("\"q\"\n" + c.Text);
        ASSERT_FALSE(full.Records.empty());
        // The prefix adds exactly one record, "q", and every later record must match its
        // counterpart field for field, one line further down.
        ASSERT_EQ(plain.Records.size() + 1, full.Records.size());
        for (std::size_t i = 0; i < plain.Records.size(); ++i) {
            EXPECT_EQ(plain.Records[i].Fields, full.Records[i + 1].Fields) << i;
            EXPECT_EQ(plain.Records[i].Line + 1, full.Records[i + 1].Line) << i;
        }
        // Either both readings fail or neither does. A failure must keep its field and its Reason,
        // and only its line moves on by one.
        ASSERT_EQ(plain.Failure.has_value(), full.Failure.has_value());
        if (plain.Failure) {
            EXPECT_EQ(plain.Failure->Line + 1, full.Failure->Line);
            EXPECT_EQ(plain.Failure->Field, full.Failure->Field);
            EXPECT_EQ(plain.Failure->Reason, full.Failure->Reason);
        }
    }
}
