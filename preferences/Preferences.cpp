#include "preferences/Preferences.h"

#include <sqlite3.h>

#include <system_error>

#include "base/Error.h"
#include "preferences/DataFolder.h"

namespace vork::prefs {

namespace {

constexpr std::string_view kFileName = "preferences.sqlite";
constexpr std::string_view kStandardSuite = "VORKWidget";

// Processes of the group write the file now and then, a few kilobytes at a time; a writer that
// finds it locked waits this long before giving up on that one write.
constexpr int kBusyTimeoutMillis = 10'000;

struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using DatabasePtr = std::unique_ptr<sqlite3, CloseDatabase>;
using StatementPtr = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

StatementPtr prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    return nullptr;
  }
  return StatementPtr(raw);
}

bool bindText(sqlite3_stmt* stmt, int index, std::string_view text) {
  // A null pointer would bind SQL NULL, not the empty text; SQLITE_TRANSIENT makes SQLite take
  // its own copy, so the view may die before the step.
  const char* data = text.data() == nullptr ? "" : text.data();
  return sqlite3_bind_text64(stmt, index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
}

// Runs a statement that yields no rows we want (or whose rows are ignored) to completion.
bool execute(sqlite3* db, std::string_view sql) {
  StatementPtr stmt = prepare(db, sql);
  if (!stmt) return false;
  int rc;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
  }
  return rc == SQLITE_DONE;
}

// What SQLite says about the last call on `db` that failed.
std::unexpected<Error> sqliteFailure(sqlite3* db, std::string what) {
  return fail(Error::failure(std::move(what), db ? sqlite3_errmsg(db) : "out of memory"));
}

// Rolls back an open transaction unless it was committed.
class TransactionGuard {
 public:
  explicit TransactionGuard(sqlite3* db) : db_(db) {}
  TransactionGuard(const TransactionGuard&) = delete;
  TransactionGuard& operator=(const TransactionGuard&) = delete;
  ~TransactionGuard() {
    if (db_ != nullptr) execute(db_, "ROLLBACK");
  }
  bool commit() {
    const bool ok = execute(db_, "COMMIT");
    if (ok) db_ = nullptr;
    return ok;
  }

 private:
  sqlite3* db_;
};

}  // namespace

struct Preferences::Connection {
  DatabasePtr db;
};

Result<Preferences> Preferences::openFile(const std::filesystem::path& file) {
  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  DatabasePtr db(raw);  // owned even when the open failed: SQLite hands back a handle to close
  const std::string what = "cannot open the preferences in " + file.string();
  if (rc != SQLITE_OK) return sqliteFailure(db.get(), what);
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMillis);
  // WAL lets readers go on while one process writes. A file that is not a database fails here.
  if (!execute(db.get(), "PRAGMA journal_mode=WAL") ||
      !execute(db.get(), "CREATE TABLE IF NOT EXISTS preferences(key TEXT PRIMARY KEY, value TEXT NOT NULL)"))
    return sqliteFailure(db.get(), what);
  return Preferences(std::make_unique<Connection>(Connection{std::move(db)}));
}

Result<Preferences> Preferences::openSuite(std::string_view suiteName) {
  if (!isSafeSuiteName(suiteName))
    return fail(Error::failure("not a suite name: '" + std::string(suiteName) + "'", "it must be one folder name"));
  const auto data = userDataFolder();
  if (!data) return fail(Error::failure("no data folder", "neither XDG_DATA_HOME nor HOME is an absolute path"));
  const std::filesystem::path folder = *data / std::filesystem::path(std::string(suiteName));
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!ec && !std::filesystem::is_directory(folder, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) return fail(Error::failure("cannot make " + folder.string(), ec.message()));
  return openFile(folder / kFileName);
}

Result<Preferences> Preferences::standard() { return openSuite(kStandardSuite); }

Preferences::Preferences(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}
Preferences::Preferences(Preferences&&) noexcept = default;
Preferences& Preferences::operator=(Preferences&&) noexcept = default;
Preferences::~Preferences() = default;

std::optional<std::string> Preferences::stringForKey(std::string_view key) const {
  const std::string_view keys[] = {key};
  return std::move(stringsForKeys(keys).front());
}

std::vector<std::optional<std::string>> Preferences::stringsForKeys(std::span<const std::string_view> keys) const {
  std::vector<std::optional<std::string>> values(keys.size());
  sqlite3* db = connection_->db.get();
  StatementPtr select = prepare(db, "SELECT value FROM preferences WHERE key = ?1");
  if (!select || !execute(db, "BEGIN")) return values;
  TransactionGuard transaction(db);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    sqlite3_reset(select.get());
    if (!bindText(select.get(), 1, keys[i])) continue;
    if (sqlite3_step(select.get()) != SQLITE_ROW) continue;
    const auto* text = static_cast<const char*>(sqlite3_column_blob(select.get(), 0));
    const int size = sqlite3_column_bytes(select.get(), 0);
    values[i] = std::string(text == nullptr ? "" : std::string_view(text, static_cast<std::size_t>(size)));
  }
  sqlite3_reset(select.get());  // a statement still stepping would keep the read open
  transaction.commit();
  return values;
}

Result<> Preferences::setObjectForKey(std::string_view value, std::string_view key) {
  const Entry entries[] = {{key, value}};
  return setObjectsForKeys(entries);
}

Result<> Preferences::setObjectsForKeys(std::span<const Entry> entries) {
  sqlite3* db = connection_->db.get();
  const std::string what = "cannot write the preferences";
  StatementPtr upsert = prepare(
      db, "INSERT INTO preferences(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  // IMMEDIATE takes the write lock up front, so a busy file makes us wait at BEGIN rather than
  // fail halfway when a read lock cannot be upgraded.
  if (!upsert || !execute(db, "BEGIN IMMEDIATE")) return sqliteFailure(db, what);
  TransactionGuard transaction(db);
  for (const Entry& entry : entries) {
    sqlite3_reset(upsert.get());
    if (!bindText(upsert.get(), 1, entry.key) || !bindText(upsert.get(), 2, entry.value) ||
        sqlite3_step(upsert.get()) != SQLITE_DONE)
      return sqliteFailure(db, what);
  }
  upsert.reset();
  if (!transaction.commit()) return sqliteFailure(db, what);
  return {};
}

}  // namespace vork::prefs
