/*
 * Splits command-line arguments into names and values without copying: the views point into argv's
 * strings, which must outlive them. next() advances index_ and sets the name and inline value.
 * value() may advance index_ again, so call it once per option, before the following next().
 */
#include "base/Options.h"

#include <string>

namespace vork {

std::vector<std::string_view> argumentsOf(int argc, char** argv) {
  // With argc 0, argv + 1 would lie past argv + argc.
  if (argc <= 1) return {};
  return std::vector<std::string_view>(argv + 1, argv + argc);
}

bool asksForHelp(std::span<const std::string_view> args) {
  for (const auto arg : args)
    if (arg == "--help" || arg == "-h") return true;
  return false;
}

OptionReader::OptionReader(std::string_view command, std::span<const std::string_view> args)
    : command_(command), args_(args) {}

bool OptionReader::next() {
  if (index_ >= args_.size()) return false;
  const std::string_view arg = arg_ = args_[index_++];
  const auto eq = arg.find('=');
  // Only the first '=' splits: "--size=a=b" gives "--size" and "a=b", while "-s=a" stays whole as
  // a name.
  hasInlineValue_ = arg.starts_with("--") && eq != std::string_view::npos;
  name_ = hasInlineValue_ ? arg.substr(0, eq) : arg;
  inlineValue_ = hasInlineValue_ ? arg.substr(eq + 1) : std::string_view{};
  return true;
}

Result<std::string_view> OptionReader::value() {
  std::string_view v;
  if (hasInlineValue_) {
    v = inlineValue_;
  } else {
    if (index_ >= args_.size()) return fail(Error::usage(std::string(name_) + " needs a value"));
    // Taken as it stands, even with a leading dash: "--output --json" makes "--json" the value.
    v = args_[index_++];
  }
  // Catches both "--name=" and a separate empty argument.
  if (v.empty()) return fail(Error::usage(std::string(name_) + " is empty"));
  return v;
}

Result<bool> OptionReader::flag() const {
  if (hasInlineValue_) return fail(Error::usage(std::string(name_) + " takes no value: '" + std::string(arg_) + "'"));
  return true;
}

Result<> OptionReader::once(bool& seen) const {
  if (seen) return fail(Error::usage(std::string(name_) + " given twice"));
  seen = true;
  return {};
}

Error OptionReader::unknown() const {
  if (isWord())
    return Error::usage("unexpected argument for " + std::string(command_) + ": '" + std::string(name_) + "'");
  return Error::usage("unknown option for " + std::string(command_) + ": '" + std::string(name_) + "'");
}

}  // namespace vork
