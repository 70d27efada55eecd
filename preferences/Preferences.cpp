#include "preferences/Preferences.h"

#include <sqlite3.h>

#include <chrono>
#include <system_error>

#include "base/Error.h"
#include "preferences/DataFolder.h"

namespace vork::prefs {

namespace {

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

// SQLite's own words for the last call on `db` that failed; `what` is the statement that failed.
Error sqliteError(sqlite3* db, std::string_view what) {
  return Error::failure(std::string(what), db ? sqlite3_errmsg(db) : "out of memory");
}

Result<StatementPtr> prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
    const Error error = sqliteError(db, sql);
    sqlite3_finalize(raw);
    return fail(error);
  }
  return StatementPtr(raw);
}

Result<> bindText(sqlite3* db, sqlite3_stmt* stmt, int index, std::string_view text) {
  // A null pointer would bind SQL NULL, not the empty text; SQLITE_TRANSIENT makes SQLite take
  // its own copy, so the view may die before the step.
  const char* data = text.data() == nullptr ? "" : text.data();
  if (sqlite3_bind_text64(stmt, index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
    return fail(sqliteError(db, sqlite3_sql(stmt)));
  return {};
}

// Runs a statement that yields no rows we want (or whose rows are ignored) to completion.
Result<> execute(sqlite3* db, std::string_view sql) {
  const StatementPtr stmt = TRY(prepare(db, sql));
  int rc;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) return fail(sqliteError(db, sql));
  return {};
}

// Rolls back an open transaction unless it was committed.
class TransactionGuard {
 public:
  explicit TransactionGuard(sqlite3* db) : db_(db) {}
  TransactionGuard(const TransactionGuard&) = delete;
  TransactionGuard& operator=(const TransactionGuard&) = delete;
  ~TransactionGuard() {
    // Nothing to report to: a failed rollback leaves the transaction to end with the connection.
    if (db_ != nullptr) (void)execute(db_, "ROLLBACK");
  }
  Result<> commit() {
    TRY(execute(db_, "COMMIT"));
    db_ = nullptr;
    return {};
  }

 private:
  sqlite3* db_;
};

// Turns the write-ahead log on. On a new file the switch needs the file to itself, and SQLite does
// not wait for that (a connection that would have to upgrade its own read lock could deadlock):
// processes of the group that open a new file at the same moment, as a login's do, get "database
// is locked" at once. The switch is tried again, for as long as a write would wait.
Result<> useWriteAheadLog(sqlite3* db) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMillis);
  for (;;) {
    auto switched = execute(db, "PRAGMA journal_mode=WAL");
    if (switched || (sqlite3_errcode(db) & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline)
      return switched;
    sqlite3_sleep(5);
  }
}

// A public call's error: what it could not do, and SQLite's reason.
Error storeError(std::string what, const Error& sqlite) { return Error::failure(std::move(what), sqlite.why); }

}  // namespace

struct Preferences::Connection {
  DatabasePtr db;
  std::filesystem::path file;  // for messages
};

Result<Preferences> Preferences::openFile(const std::filesystem::path& file) {
  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  DatabasePtr db(raw);  // owned even when the open failed: SQLite hands back a handle to close
  const std::string what = "cannot open the preferences in " + file.string();
  if (rc != SQLITE_OK) return fail(storeError(what, sqliteError(db.get(), "open")));
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMillis);
  // WAL lets readers go on while one process writes. A file that is not a database fails here.
  const auto ready = [&]() -> Result<> {
    TRY(useWriteAheadLog(db.get()));
    return execute(db.get(), "CREATE TABLE IF NOT EXISTS preferences(key TEXT PRIMARY KEY, value TEXT NOT NULL)");
  }();
  if (!ready) return fail(storeError(what, ready.error()));
  return Preferences(std::make_unique<Connection>(Connection{std::move(db), file}));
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
  return openFile(folder / kStoreFileName);
}

Result<Preferences> Preferences::standard() { return openSuite(kStandardSuite); }

Preferences::Preferences(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}
Preferences::Preferences(Preferences&&) noexcept = default;
Preferences& Preferences::operator=(Preferences&&) noexcept = default;
Preferences::~Preferences() = default;

Result<std::optional<std::string>> Preferences::stringForKey(std::string_view key) const {
  const std::string_view keys[] = {key};
  return std::move(TRY(stringsForKeys(keys)).front());
}

namespace {

Result<std::vector<std::optional<std::string>>> readValues(sqlite3* db, std::span<const std::string_view> keys) {
  std::vector<std::optional<std::string>> values(keys.size());
  const StatementPtr select = TRY(prepare(db, "SELECT value FROM preferences WHERE key = ?1"));
  TRY(execute(db, "BEGIN"));
  TransactionGuard transaction(db);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    sqlite3_reset(select.get());
    TRY(bindText(db, select.get(), 1, keys[i]));
    const int rc = sqlite3_step(select.get());
    if (rc == SQLITE_DONE) continue;  // absent
    if (rc != SQLITE_ROW) return fail(sqliteError(db, sqlite3_sql(select.get())));
    const auto* text = static_cast<const char*>(sqlite3_column_blob(select.get(), 0));
    const int size = sqlite3_column_bytes(select.get(), 0);
    values[i] = std::string(text == nullptr ? "" : std::string_view(text, static_cast<std::size_t>(size)));
  }
  sqlite3_reset(select.get());  // a statement still stepping would keep the read open
  TRY(transaction.commit());
  return values;
}

Result<> writeEntries(sqlite3* db, std::span<const Entry> entries) {
  StatementPtr upsert = TRY(prepare(
      db, "INSERT INTO preferences(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value"));
  // IMMEDIATE takes the write lock up front, so a busy file makes us wait at BEGIN rather than
  // fail halfway when a read lock cannot be upgraded.
  TRY(execute(db, "BEGIN IMMEDIATE"));
  TransactionGuard transaction(db);
  for (const Entry& entry : entries) {
    sqlite3_reset(upsert.get());
    TRY(bindText(db, upsert.get(), 1, entry.key));
    TRY(bindText(db, upsert.get(), 2, entry.value));
    if (sqlite3_step(upsert.get()) != SQLITE_DONE) return fail(sqliteError(db, sqlite3_sql(upsert.get())));
  }
  upsert.reset();
  return transaction.commit();
}

}  // namespace

Result<std::vector<std::optional<std::string>>> Preferences::stringsForKeys(
    std::span<const std::string_view> keys) const {
  auto values = readValues(connection_->db.get(), keys);
  if (!values) return fail(storeError("cannot read the preferences in " + connection_->file.string(), values.error()));
  return values;
}

Result<> Preferences::setObjectForKey(std::string_view value, std::string_view key) {
  const Entry entries[] = {{key, value}};
  return setObjectsForKeys(entries);
}

Result<> Preferences::setObjectsForKeys(std::span<const Entry> entries) {
  const auto written = writeEntries(connection_->db.get(), entries);
  if (!written)
    return fail(storeError("cannot write the preferences in " + connection_->file.string(), written.error()));
  return {};
}

}  // namespace vork::prefs
