/*
 * Turns an Error into the text and exit status a program ends with. reportError() joins the two by
 * printing message() and returning exitStatus(), while fatal() takes neither path and aborts.
 */
#include "base/Error.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vork {

std::string Error::message() const { return why.empty() ? what : what + ": " + why; }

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

int reportError(std::string_view program, const Error& error) {
  const std::string line = std::string(program) + ": " + error.message() + "\n";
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
