#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace MKesLib {

// What sort of failure a Status carries, so that a caller can choose what to
// do (wait and try again, tell the user to log in elsewhere, stop) without
// reading the words meant for the user.
enum class FailureKind {
    Refused,     // the input or the user's rights do not allow it; nothing was done
    NotFound,    // what was asked for is not there
    Busy,        // someone else holds it for now; trying again later may work
    Damaged,     // the stored data is broken and cannot be trusted
    Unreadable,  // a file or store could not be opened or read
    Unreachable, // the server cannot be reached, or the connection broke off
    WriteFailed, // a write did not land (a full disk, a read-only store ...)
    Other,       // anything else that went wrong underneath
};

// Success, or the reason something failed and its kind. This is what crosses
// a room's boundary: a room may throw inside itself, but what leaves it is a
// Status (or a Result), never an exception and never a text out-parameter.
// The reason is a whole sentence for the user, naming what was being done.
class [[nodiscard]] Status {
public:
    Status() = default;

    static Status Failure(FailureKind kind, std::string reason) {
        return Status(kind, std::move(reason));
    }
    static Status Refused(std::string reason) {
        return Failure(FailureKind::Refused, std::move(reason));
    }
    static Status NotFound(std::string reason) {
        return Failure(FailureKind::NotFound, std::move(reason));
    }
    static Status Busy(std::string reason) { return Failure(FailureKind::Busy, std::move(reason)); }
    static Status Damaged(std::string reason) {
        return Failure(FailureKind::Damaged, std::move(reason));
    }
    static Status Unreadable(std::string reason) {
        return Failure(FailureKind::Unreadable, std::move(reason));
    }
    static Status Unreachable(std::string reason) {
        return Failure(FailureKind::Unreachable, std::move(reason));
    }
    static Status WriteFailed(std::string reason) {
        return Failure(FailureKind::WriteFailed, std::move(reason));
    }
    static Status Other(std::string reason) {
        return Failure(FailureKind::Other, std::move(reason));
    }

    bool Ok() const { return !m_kind.has_value(); }
    // Only for a failure.
    FailureKind Kind() const {
        assert(m_kind.has_value());
        return *m_kind;
    }
    bool Is(FailureKind kind) const { return m_kind == kind; }
    // Empty on success.
    const std::string& Reason() const { return m_reason; }

private:
    Status(FailureKind kind, std::string reason) : m_kind(kind), m_reason(std::move(reason)) {}

    std::optional<FailureKind> m_kind;
    std::string m_reason;
};

// A value, or the Status that says why there is none.
template <typename T> class [[nodiscard]] Result {
public:
    // NOLINTNEXTLINE(google-explicit-constructor): a value is a successful result
    Result(T value) : m_value(std::move(value)) {}
    // NOLINTNEXTLINE(google-explicit-constructor): a failure is a result without a value
    Result(Status failure) : m_status(std::move(failure)) {
        // A result with neither a value nor a reason would read as a failure
        // nobody can explain; say so instead of showing an empty message.
        if (m_status.Ok())
            m_status = Status::Other("A result was given neither a value nor a reason.");
    }

    bool Ok() const { return m_value.has_value(); }
    const Status& GetStatus() const { return m_status; }
    const std::string& Reason() const { return m_status.Reason(); }
    // Only for a success.
    T& Value() & {
        assert(m_value.has_value());
        return *m_value;
    }
    const T& Value() const& {
        assert(m_value.has_value());
        return *m_value;
    }
    T&& Value() && {
        assert(m_value.has_value());
        return std::move(*m_value);
    }

private:
    std::optional<T> m_value;
    Status m_status;
};

} // namespace MKesLib
