#include "exchange/csv_reader.h"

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

class FileHandle {
public:
    explicit FileHandle(int fd) : m_fd(fd) {}
    ~FileHandle() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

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

// Opens a regular file for reading without waiting on a FIFO's writer.
int OpenRegularFile(const std::string& path, std::optional<CsvFailure>& failure) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        failure = CsvFailure{0, 0, std::string("cannot be opened: ") + std::strerror(errno)};
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        failure = CsvFailure{0, 0, "is not a regular file"};
        return -1;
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
    FileHandle file(OpenRegularFile(path, openFailure));
    if (file.Get() < 0)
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
    FileHandle file(OpenRegularFile(path, openFailure));
    if (file.Get() < 0)
        return openFailure;
    Parser parser(handler);
    if (!parser.Ready())
        return CsvFailure{0, 0, "cannot start the CSV reader"};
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
        if (auto failure = parser.Feed(buffer.data() + skip, static_cast<std::size_t>(got) - skip))
            return failure;
    }
    return parser.Finish();
}

} // namespace Exchange
