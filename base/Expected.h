// Errors as values: a result holds either its value or the message that says
// why there is none. Results are [[nodiscard]], so no caller can forget to
// look; nothing in the core throws.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace corvane {

struct Error {
    std::string message;
};

// An error whose message is formatted like printf; long messages are cut at
// 511 bytes, far more than any message names.
inline Error FormatError(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline Error FormatError(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return Error{buffer};
}

template <typename T> class [[nodiscard]] Expected {
public:
    Expected(T value) : state(std::move(value)) {}
    Expected(Error error) : state(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(state); }
    explicit operator bool() const { return ok(); }

    T& value() { return std::get<T>(state); }
    const T& value() const { return std::get<T>(state); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // Why there is no value; empty for a result that has one.
    const std::string& error() const
    {
        static const std::string none;
        return ok() ? none : std::get<Error>(state).message;
    }

private:
    std::variant<T, Error> state;
};

// A step that gives nothing back but may fail.
template <> class [[nodiscard]] Expected<void> {
public:
    Expected() = default;
    Expected(Error error) : failure(std::move(error)) {}

    bool ok() const { return !failure; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const
    {
        static const std::string none;
        return failure ? failure->message : none;
    }

private:
    std::optional<Error> failure;
};

} // namespace corvane
