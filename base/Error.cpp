#include "base/Error.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/OutsideText.h"

namespace vork {

std::string Error::message() const { return why.empty() ? what : what + ": " + why; }

Error Error::withOutcome(std::string_view outcome) const {
  Error e = *this;
  e.why += e.why.empty() ? "" : "; ";
  e.why += outcome;
  return e;
}

Error Error::system(std::string what, int number) {
  return {ErrorKind::failure, std::move(what), std::strerror(number)};
}

int exitStatus(const Error& error) {
  switch (error.kind) {
    case ErrorKind::usage:
      return 2;
    case ErrorKind::failure:
      return 1;
  }
  // Reached when `kind` holds a value outside the enumerators, which then counts as an ordinary
  // failure.
  return 1;
}

std::string reportLine(std::string_view program, const Error& error) {
  // A message quotes what it was given, which may hold a newline, a terminal's escape or bytes
  // that are no UTF-8: written as \n, \xHH or \uHHHH, the report stays one line, and says what
  // was given.
  return std::string(program) + ": " + sanitized(error.message(), TextUse::quotedLine) + "\n";
}

int reportError(std::string_view program, const Error& error) {
  const std::string line = reportLine(program, error);
  std::fputs(line.c_str(), stderr);
  return exitStatus(error);
}

void fatal(std::string_view what) {
  // The kernel's name for this process: fatal() must work before and without any setup.
  std::fprintf(stderr, "%s: internal error: %.*s\n", program_invocation_short_name, static_cast<int>(what.size()),
               what.data());
  std::abort();
}

}  // namespace vork
