#include "base/Error.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
  return 1;
}

std::string reportLine(std::string_view program, const Error& error) {
  // A message quotes what it was given, which may hold a newline or a terminal's escape: written
  // as \n or \xHH, the report stays one line, and says what was given.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string line = std::string(program) + ": ";
  for (const char c : error.message()) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n') {
      line += "\\n";
    } else if (u < 0x20 || u == 0x7f) {
      line += "\\x";
      line += kHex[u >> 4];
      line += kHex[u & 15];
    } else {
      line += c;
    }
  }
  return line + "\n";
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
