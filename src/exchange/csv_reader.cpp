#include "exchange/csv_reader.h"

#include "shared/file_handle.h"

#include <csv.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Exchange {
namespace {

constexpr std::size_t kChunkBytes = 1 << 20;

// Spaces are part of a field: a description may begin with one.
int NoSpace(unsigned char) {
    return 0;
}

// Line ends inside a field: LF, and CR not followed by LF.
long long LineEnds(const char* data, std::size_t size) {
    long long count = 0;
    for (std::size_t i = 0; i < size; ++i)
        if (data[i] == '\n' || (data[i] == '\r' && (i + 1 == size || data[i + 1] != '\n')))
            ++count;
    return count;
}

std::string TooLong() {
    return "a field is longer than " + std::to_string(kMaxFieldBytes) + " bytes";
}

class Parser {
public:
    explicit Parser(const CsvRecordHandler& handler) : m_handler(handler) {
        m_ready = csv_init(&m_parser, CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL) == 0;
        csv_set_space_func(&m_parser, NoSpace);
    }
    ~Parser() { csv_free(&m_parser); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    bool Ready() const { return m_ready; }

    // Takes over from PlainLines at the start of a record: the line it
    // starts on and the line end before it.
    void StartAt(long long line, int lastTerminator) {
        m_recordLine = line;
        m_linesFed = line - 1;
        m_lastTerminator = lastTerminator;
    }

    std::optional<CsvFailure> Feed(const char* data, std::size_t size) {
        const std::size_t used = csv_parse(&m_parser, data, size, OnField, OnRecordEnd, this);
        if (m_failure)
            return m_failure;
        if (used != size)
            return Failure(PieceLineEnds(data, used));
        if (csv_get_buffer_size(&m_parser) > kMaxFieldBytes + 1024)
            return CsvFailure{m_recordLine + m_pendingLines, m_count, TooLong()};
        m_linesFed += PieceLineEnds(data, size);
        m_endedWithCr = size > 0 && data[size - 1] == '\r';
        return std::nullopt;
    }

    std::optional<CsvFailure> Finish() {
        // A quote left open runs to the end of the file: name where its record began.
        if (csv_fini(&m_parser, OnField, OnRecordEnd, this) != 0) {
            CsvFailure failure = Failure(0);
            failure.Line = m_recordLine;
            failure.Reason = "a quoted field is never closed";
            return failure;
        }
        return m_failure;
    }

private:
    // A CR LF split between two pieces is one line end: the CR that ended
    // the piece before was counted already.
    long long PieceLineEnds(const char* data, std::size_t size) const {
        const long long ends = LineEnds(data, size);
        return m_endedWithCr && size > 0 && data[0] == '\n' ? ends - 1 : ends;
    }

    CsvFailure Failure(long long linesInPiece) {
        const int code = csv_error(&m_parser);
        std::string reason = code == CSV_EPARSE
                                 ? "a quote is out of place: a field with a quote, comma or line "
                                   "end must be in double quotes, with each quote in it doubled"
                                 : csv_strerror(code);
        return CsvFailure{1 + m_linesFed + linesInPiece, m_count, std::move(reason)};
    }

    static void OnField(void* data, std::size_t size, void* self) {
        auto& parser = *static_cast<Parser*>(self);
        if (parser.m_failure)
            return;
        if (parser.m_count == kMaxFieldsPerRecord) {
            parser.m_failure = CsvFailure{parser.m_recordLine, parser.m_count,
                                          "a line holds more than " +
                                              std::to_string(kMaxFieldsPerRecord) + " fields"};
            return;
        }
        if (size > kMaxFieldBytes) {
            parser.m_failure = CsvFailure{parser.m_recordLine, parser.m_count, TooLong()};
            return;
        }
        if (parser.m_count == parser.m_fields.size())
            parser.m_fields.emplace_back();
        const auto* text = static_cast<const char*>(data);
        parser.m_fields[parser.m_count++].assign(text ? text : "", text ? size : 0);
        if (text)
            parser.m_pendingLines += LineEnds(text, size);
    }

    static void OnRecordEnd(int terminator, void* self) {
        auto& parser = *static_cast<Parser*>(self);
        if (parser.m_failure)
            return;
        const bool empty = parser.m_count == 0;
        // The LF of a CR LF comes as a record of its own, and so does a blank line.
        const bool secondHalf = empty && terminator == '\n' && parser.m_lastTerminator == '\r';
        if (!empty)
            parser.m_handler(std::span<const std::string>(parser.m_fields.data(), parser.m_count),
                             parser.m_recordLine);
        parser.m_recordLine += parser.m_pendingLines;
        if ((terminator == '\n' || terminator == '\r') && !secondHalf)
            ++parser.m_recordLine;
        parser.m_pendingLines = 0;
        parser.m_count = 0;
        parser.m_lastTerminator = terminator;
    }

    const CsvRecordHandler& m_handler;
    csv_parser m_parser{};
    bool m_ready = false;
    std::vector<std::string> m_fields;
    std::size_t m_count = 0;
    long long m_recordLine = 1;
    long long m_pendingLines = 0;
    long long m_linesFed = 0;
    int m_lastTerminator = 0;
    bool m_endedWithCr = false;
    std::optional<CsvFailure> m_failure;
};

// Reads the lines of a file that need no CSV reader, as libcsv would read
// them, for a fraction of its work per byte: a line without a double quote
// is its fields as the commas part them. At the first line that holds a
// quote, or that libcsv must refuse (a field past kMaxFieldBytes, more than
// kMaxFieldsPerRecord fields), it stops at that line's start, so that the
// Parser reads the rest of the file from a record boundary, as it would have
// read it from the first byte.
class PlainLines {
public:
    explicit PlainLines(const CsvRecordHandler& handler) : m_handler(handler) {}

    // Hands over every line of the piece it can. Where it stopped, the rest
    // of the file is the Parser's: Pending(), then data from the offset
    // returned (size when it did not stop).
    std::size_t Take(const char* data, std::size_t size) {
        std::size_t begin = 0;
        for (std::size_t i = 0; i < size; ++i) {
            const char terminator = data[i];
            if (terminator != '\n' && terminator != '\r')
                continue;
            std::string_view line(data + begin, i - begin);
            const bool joined = !m_carried.empty();
            if (joined) {
                m_carried.append(line);
                line = m_carried;
            }
            if (!HandLine(line, terminator)) {
                m_stopped = true;
                // A joined line is whole in the carried text up to here.
                return joined ? i : begin;
            }
            m_carried.clear();
            begin = i + 1;
        }
        m_carried.append(data + begin, size - begin);
        // A line this long is the Parser's to take or refuse.
        if (m_carried.size() > kMaxFieldBytes)
            m_stopped = true;
        return size;
    }

    // The file's last line, when it has no line end. False when the Parser
    // must read it (Pending()).
    bool Finish() {
        if (m_stopped)
            return false;
        if (m_carried.empty() || HandLine(m_carried, 0))
            return true;
        m_stopped = true;
        return false;
    }

    bool Stopped() const { return m_stopped; }
    // The start of the line it stopped at, read from earlier pieces.
    const std::string& Pending() const { return m_carried; }
    long long Line() const { return m_line; }
    int LastTerminator() const { return m_lastTerminator; }

private:
    // One line and the line end after it (0 at the end of the file), as
    // Parser::OnRecordEnd counts them. False, having handed over nothing,
    // for a line the Parser must read.
    bool HandLine(std::string_view line, int terminator) {
        if (line.empty()) {
            // The LF of a CR LF, or a blank line, which is passed over.
            if (!(terminator == '\n' && m_lastTerminator == '\r'))
                ++m_line;
            m_lastTerminator = terminator;
            return true;
        }
        if (line.find('"') != std::string_view::npos)
            return false;
        std::size_t count = 0;
        for (std::size_t start = 0;;) {
            if (count == kMaxFieldsPerRecord)
                return false;
            const std::size_t comma = line.find(',', start);
            const std::string_view field = line.substr(start, comma - start);
            if (field.size() > kMaxFieldBytes)
                return false;
            if (count == m_fields.size())
                m_fields.emplace_back();
            m_fields[count++].assign(field);
            if (comma == std::string_view::npos)
                break;
            start = comma + 1;
        }
        m_handler(std::span<const std::string>(m_fields.data(), count), m_line);
        if (terminator != 0)
            ++m_line;
        m_lastTerminator = terminator;
        return true;
    }

    const CsvRecordHandler& m_handler;
    std::vector<std::string> m_fields;
    // The start of a line that an earlier piece ended in.
    std::string m_carried;
    long long m_line = 1;
    int m_lastTerminator = 0;
    bool m_stopped = false;
};

// Opens a regular file for reading without waiting on a FIFO's writer.
MKesLib::FileHandle OpenRegularFile(const std::string& path, std::optional<CsvFailure>& failure) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    MKesLib::FileHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.Valid()) {
        failure = CsvFailure{0, 0, std::string("cannot be opened: ") + std::strerror(errno)};
        return {};
    }
    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        failure = CsvFailure{0, 0, "is not a regular file"};
        return {};
    }
    return fd;
}

bool HasBom(const char* data, std::size_t size) {
    return size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0;
}

// One record of a file without quotes: its fields are what the commas part.
// False for a line of more fields than a record may hold.
bool HandUnquotedLine(std::string_view line, std::vector<std::string_view>& fields,
                      const CsvViewHandler& handler) {
    if (line.empty())
        return true;
    fields.clear();
    for (std::size_t start = 0;;) {
        if (fields.size() == kMaxFieldsPerRecord)
            return false;
        const std::size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) {
            fields.push_back(line.substr(start));
            break;
        }
        fields.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
    handler(fields);
    return true;
}

} // namespace

bool ReadUnquotedCsvFile(const std::string& path, const CsvViewHandler& handler) {
    std::optional<CsvFailure> openFailure;
    const MKesLib::FileHandle file = OpenRegularFile(path, openFailure);
    if (!file.Valid())
        return false;
    std::vector<char> buffer(kChunkBytes);
    std::vector<std::string_view> fields;
    // The start of a line that the piece before ended in.
    std::string carried;
    bool first = true;
    for (;;) {
        const ssize_t got = ::read(file.Get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            break;
        const char* data = buffer.data();
        auto size = static_cast<std::size_t>(got);
        if (first && HasBom(data, size)) {
            data += 3;
            size -= 3;
        }
        first = false;
        if (std::memchr(data, '"', size))
            return false;
        std::size_t begin = 0;
        for (std::size_t i = 0; i < size; ++i) {
            if (data[i] != '\n' && data[i] != '\r')
                continue;
            const std::string_view line(data + begin, i - begin);
            if (carried.empty()) {
                if (!HandUnquotedLine(line, fields, handler))
                    return false;
            } else {
                carried.append(line);
                if (carried.size() > kMaxFieldBytes || !HandUnquotedLine(carried, fields, handler))
                    return false;
                carried.clear();
            }
            begin = i + 1;
        }
        carried.append(data + begin, size - begin);
        if (carried.size() > kMaxFieldBytes)
            return false;
    }
    return HandUnquotedLine(carried, fields, handler);
}

std::optional<CsvFailure> ReadCsvFile(const std::string& path, const CsvRecordHandler& handler) {
    std::optional<CsvFailure> openFailure;
    const MKesLib::FileHandle file = OpenRegularFile(path, openFailure);
    if (!file.Valid())
        return openFailure;
    Parser parser(handler);
    if (!parser.Ready())
        return CsvFailure{0, 0, "cannot start the CSV reader"};
    // The lines without quotes need no parser; from the first that does,
    // the parser reads the rest.
    PlainLines plain(handler);
    const auto handOver = [&]() -> std::optional<CsvFailure> {
        parser.StartAt(plain.Line(), plain.LastTerminator());
        const std::string& pending = plain.Pending();
        return pending.empty() ? std::nullopt : parser.Feed(pending.data(), pending.size());
    };
    std::vector<char> buffer(kChunkBytes);
    bool first = true;
    for (;;) {
        const ssize_t got = ::read(file.Get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return CsvFailure{0, 0, std::string("cannot be read: ") + std::strerror(errno)};
        }
        if (got == 0)
            break;
        std::size_t skip = 0;
        if (first && HasBom(buffer.data(), static_cast<std::size_t>(got)))
            skip = 3;
        first = false;
        const char* data = buffer.data() + skip;
        std::size_t size = static_cast<std::size_t>(got) - skip;
        if (!plain.Stopped()) {
            const std::size_t taken = plain.Take(data, size);
            if (!plain.Stopped())
                continue;
            if (auto failure = handOver())
                return failure;
            data += taken;
            size -= taken;
        }
        if (auto failure = parser.Feed(data, size))
            return failure;
    }
    if (!plain.Stopped()) {
        if (plain.Finish())
            return std::nullopt;
        if (auto failure = handOver())
            return failure;
    }
    return parser.Finish();
}

} // namespace Exchange
