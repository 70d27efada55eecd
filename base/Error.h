#pragma once

#include <cerrno>
#include <expected>
#include <string>
#include <string_view>

// Errors as values: a fallible call returns `Result<T>`, which holds the value or the `Error` that
// says what failed and why. Callers pass it up with TRY or handle it; a program turns the last one
// into its exit status and one line on stderr in one place (`reportError`, `exitStatus`).
namespace vork {

enum class ErrorKind {
  usage,    // bad input on the command line: exit status 2
  failure,  // anything else: exit status 1
};

struct Error {
  ErrorKind kind = ErrorKind::failure;
  std::string what;  // what failed: "cannot write /home/a/.config/x"
  std::string why;   // why, when there is more to say: "No space left on device"

  // "what: why", or "what" alone.
  std::string message() const;

  // The same error, with what the program does instead after its reason: "cannot read F: it is not
  // a regular file; no crew is chosen". For a failure that is reported and gone on from.
  Error withOutcome(std::string_view outcome) const;

  static Error usage(std::string what) { return {ErrorKind::usage, std::move(what), {}}; }
  static Error failure(std::string what, std::string why = {}) {
    return {ErrorKind::failure, std::move(what), std::move(why)};
  }
  // A failed system call: `why` is strerror's text for `number` (errno unless given).
  static Error system(std::string what, int number = errno);
};

template <class T = void>
using Result = std::expected<T, Error>;

// For `return fail(Error::usage(...))`, where the result type is implied.
inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }

// 2 for a usage error, 1 for any other.
int exitStatus(const Error& error);

// The line reportError prints: "PROGRAM: what: why" and a newline; a control character in the
// message (a newline in a bad argument) or a byte that is no UTF-8 is written as \n, \xHH or
// \uHHHH (see TextUse::quotedLine), so that it is one line of text.
std::string reportLine(std::string_view program, const Error& error);

// Prints "PROGRAM: what: why" on stderr and gives the error's exit status.
int reportError(std::string_view program, const Error& error);

// A broken invariant: the process cannot go on. Prints "PROGRAM: internal error: WHAT" and aborts
// (so that a core and a backtrace show where). Never for bad input or a failed call.
[[noreturn]] void fatal(std::string_view what);

}  // namespace vork

// The value of a Result, or an early return of its error from the calling function (whose own
// result must be a Result of any type). A statement expression, as GCC and Clang both offer; each
// use has a name of its own, so that one TRY may hold another.
#define TRY(expression) VORK_TRY_(expression, VORK_TRY_NAME_(vork_try_, __COUNTER__))
#define VORK_TRY_NAME_(prefix, n) VORK_TRY_PASTE_(prefix, n)
#define VORK_TRY_PASTE_(prefix, n) prefix##n
#define VORK_TRY_(expression, name)                                              \
  __extension__({                                                                \
    auto&& name = (expression);                                                  \
    if (!name) return ::std::unexpected<::vork::Error>(std::move(name).error()); \
    std::move(name).value();                                                     \
  })
