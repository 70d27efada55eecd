#include "base/Options.h"

namespace vork {

std::vector<std::string_view> argumentsOf(int argc, char** argv) {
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
  hasInlineValue_ = arg.starts_with("--") && eq != std::string_view::npos;
  name_ = hasInlineValue_ ? arg.substr(0, eq) : arg;
  inlineValue_ = hasInlineValue_ ? arg.substr(eq + 1) : std::string_view{};
  return true;
}

std::string_view OptionReader::value() {
  std::string_view v;
  if (hasInlineValue_) {
    v = inlineValue_;
  } else {
    if (index_ >= args_.size()) throw UsageError(std::string(name_) + " needs a value");
    v = args_[index_++];
  }
  if (v.empty()) throw UsageError(std::string(name_) + " is empty");
  return v;
}

bool OptionReader::flag() const {
  if (hasInlineValue_) throw UsageError(std::string(name_) + " takes no value: '" + std::string(arg_) + "'");
  return true;
}

void OptionReader::once(bool& seen) const {
  if (seen) throw UsageError(std::string(name_) + " given twice");
  seen = true;
}

void OptionReader::unknown() const {
  if (isWord()) throw UsageError("unexpected argument for " + std::string(command_) + ": '" + std::string(name_) + "'");
  throw UsageError("unknown option for " + std::string(command_) + ": '" + std::string(name_) + "'");
}

}  // namespace vork
