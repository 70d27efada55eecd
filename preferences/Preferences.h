#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Error.h"

// The preferences that the processes of an app group share: one persistent text key-value store
// per suite, kept in an SQLite file at $XDG_DATA_HOME/<suite>/preferences.sqlite. Several
// processes may read and write one suite at the same time; a writer that finds the file busy waits
// for it instead of failing.
namespace vork::prefs {

struct Entry {
  std::string_view key;
  std::string_view value;
};

class Preferences {
 public:
  // The store of the named suite, created when absent. Fails when the name is not a single
  // folder name or when its folder or file cannot be created or opened.
  static Result<Preferences> openSuite(std::string_view suiteName);

  // The process's own store, the suite "VORKWidget". Fails only when no data folder can be had
  // or written.
  static Result<Preferences> standard();

  // The store in the given file, created when absent (its folder must exist).
  static Result<Preferences> openFile(const std::filesystem::path& file);

  Preferences(Preferences&&) noexcept;
  Preferences& operator=(Preferences&&) noexcept;
  ~Preferences();

  // The stored text, or nothing when the key is absent; an error, with SQLite's reason, when the
  // store cannot be read.
  Result<std::optional<std::string>> stringForKey(std::string_view key) const;

  // The values of several keys, read together in one transaction so that they come from the
  // same committed state of the file.
  Result<std::vector<std::optional<std::string>>> stringsForKeys(std::span<const std::string_view> keys) const;

  // Replaces the value of the key; an error, with SQLite's reason, when the write did not land.
  Result<> setObjectForKey(std::string_view value, std::string_view key);

  // Writes the entries in the given order in one transaction: every one lands, or none does.
  Result<> setObjectsForKeys(std::span<const Entry> entries);

 private:
  struct Connection;
  explicit Preferences(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> connection_;
};

}  // namespace vork::prefs
