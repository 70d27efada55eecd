#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "base/Error.h"

namespace vork {

// The arguments of a program's main, without the program's name.
std::vector<std::string_view> argumentsOf(int argc, char** argv);

// True when the arguments ask for help anywhere ("--help" or "-h").
bool asksForHelp(std::span<const std::string_view> args);

// Reads one command's arguments in order: options as "--name value" or "--name=value", flags as
// "--name", and words that do not start with '-'. Bad input is a usage error.
//
//   OptionReader options("render", args);
//   while (options.next()) {
//     if (options.is("--output")) output = TRY(options.value());
//     else if (options.is("--json")) json = TRY(options.flag());
//     else return fail(options.unknown());
//   }
class OptionReader {
 public:
  OptionReader(std::string_view command, std::span<const std::string_view> args);

  // Moves to the next argument; false when there is none.
  bool next();

  // The option's name ("--family"), or the whole word when it is not an option.
  std::string_view name() const { return name_; }
  bool is(std::string_view optionName) const { return name_ == optionName; }
  bool isWord() const { return !name_.starts_with("-"); }

  // The option's value: inline after '=', or else the next argument. A value may not be empty.
  Result<std::string_view> value();
  // For an option without a value; true, so that `json = TRY(options.flag())` reads naturally.
  Result<bool> flag() const;
  // For an option that may be given only once: `seen` is the caller's own record of it.
  Result<> once(bool& seen) const;

  // The error for an argument that none of the command's options is.
  Error unknown() const;

 private:
  std::string_view command_;
  std::span<const std::string_view> args_;
  std::size_t index_ = 0;
  std::string_view arg_;  // the argument as given
  std::string_view name_;
  std::string_view inlineValue_;
  bool hasInlineValue_ = false;
};

}  // namespace vork
