/*
 * Keeps releases and wishes in SQLite through prepared statements. An insert or query prepares its
 * statement, binds values by position, steps it and, for a query, turns the columns back into
 * structs; the statement is released when the call returns. openStore must come first, since it
 * creates the tables the others name. Failures carry SQLite's own error text.
 */
#include "vendor_service/store.h"

#include <ctime>

#include "base/translate.h"

namespace mqdz::service {

namespace {

// Runs at each open and leaves existing tables as they are, so a column added here reaches an
// older database only through an ALTER TABLE in openStore. INTEGER PRIMARY KEY makes id the rowid,
// which SQLite assigns when an insert omits it.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS releases (
  id INTEGER PRIMARY KEY,
  version TEXT NOT NULL,
  channel TEXT NOT NULL CHECK (channel IN ('stable', 'beta')),
  platform TEXT NOT NULL,
  arch TEXT NOT NULL,
  force_update INTEGER NOT NULL DEFAULT 0,
  changelog TEXT NOT NULL DEFAULT '',
  message TEXT NOT NULL DEFAULT '',
  package_file TEXT NOT NULL,
  sha256 TEXT NOT NULL,
  published_at TEXT NOT NULL,
  signature TEXT NOT NULL DEFAULT '',
  manifest TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS wishes (
  id INTEGER PRIMARY KEY,
  device_id TEXT NOT NULL,
  product_code TEXT NOT NULL,
  feature TEXT NOT NULL,
  phone TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL
);
)sql";

using Statement = Owned<sqlite3_stmt, sqlite3_finalize>;

// SQLite keeps only the connection's latest error, so call this right after the failing call,
// before another one on the same store.
Failure dbFailure(Store& store) {
  return fail(std::string(_("数据库错误: ")) + sqlite3_errmsg(store.db.get()));
}

// The statement must be gone before its store closes: sqlite3_close refuses a connection that
// still has unfinalized statements.
Expected<Statement> prepare(Store& store, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(store.db.get(), sql, -1, &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    return dbFailure(store);
  }
  return Statement(raw);
}

// Indexes count from 1 here and from 0 in columnText. The explicit length keeps embedded zero
// bytes, and SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string need not outlive
// the call.
void bindText(sqlite3_stmt* statement, int index, const std::string& text) {
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string columnText(sqlite3_stmt* statement, int index) {
  const unsigned char* text = sqlite3_column_text(statement, index);
  // Asked after sqlite3_column_text, so the length is that of the UTF-8 text just produced.
  int length = sqlite3_column_bytes(statement, index);
  if (text == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

Expected<std::int64_t> runInsert(Store& store, sqlite3_stmt* statement) {
  if (sqlite3_step(statement) != SQLITE_DONE) return dbFailure(store);
  // Kept per connection, so inserts by other threads through their own stores do not change it.
  return static_cast<std::int64_t>(sqlite3_last_insert_rowid(store.db.get()));
}

}  // namespace

Expected<Store> openStore(const std::string& path) {
  sqlite3* raw = nullptr;
  int code =
      sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // Owned before the code is checked, as SQLite usually hands out a connection even when opening
  // fails, and that one must be closed too. raw is null only when no memory was left for it.
  Store store{Database(raw)};
  if (code != SQLITE_OK) {
    return fail(std::string(_("打开数据库失败: ")) +
                (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(code)));
  }
  // Several request threads may write at once; they wait for each other instead of failing.
  sqlite3_busy_timeout(raw, 5000);
  if (sqlite3_exec(raw, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    return fail(std::string(_("打开数据库失败: ")) + sqlite3_errmsg(raw));
  }
  // A database made before releases were signed lacks the columns; a newer one refuses the
  // statements, which is fine.
  sqlite3_exec(raw, "ALTER TABLE releases ADD COLUMN signature TEXT NOT NULL DEFAULT ''", nullptr,
               nullptr, nullptr);
  sqlite3_exec(raw, "ALTER TABLE releases ADD COLUMN manifest TEXT NOT NULL DEFAULT ''", nullptr,
               nullptr, nullptr);
  return store;
}

Expected<std::int64_t> insertRelease(Store& store, const Release& release) {
  auto statement = prepare(store,
                           "INSERT INTO releases (version, channel, platform, arch, force_update, "
                           "changelog, message, package_file, sha256, published_at, signature, "
                           "manifest) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  if (!statement) return statement.failure();
  sqlite3_stmt* s = statement->get();
  // Numbers follow the order of the question marks above; a new column needs a place in the list,
  // a mark and a bind.
  bindText(s, 1, release.version);
  bindText(s, 2, release.channel);
  bindText(s, 3, release.platform);
  bindText(s, 4, release.arch);
  sqlite3_bind_int(s, 5, release.force ? 1 : 0);
  bindText(s, 6, release.changelog);
  bindText(s, 7, release.message);
  bindText(s, 8, release.packageFile);
  bindText(s, 9, release.sha256);
  bindText(s, 10, release.publishedAt);
  bindText(s, 11, release.signature);
  bindText(s, 12, release.manifest);
  return runInsert(store, s);
}

Expected<std::vector<Release>> releasesFor(Store& store, const std::string& platform,
                                           const std::string& arch) {
  auto statement = prepare(store,
                           "SELECT id, version, channel, platform, arch, force_update, changelog, "
                           "message, package_file, sha256, published_at, signature, manifest "
                           "FROM releases "
                           "WHERE platform = ? AND arch = ? ORDER BY id");
  if (!statement) return statement.failure();
  sqlite3_stmt* s = statement->get();
  bindText(s, 1, platform);
  bindText(s, 2, arch);
  std::vector<Release> releases;
  int code = 0;
  while ((code = sqlite3_step(s)) == SQLITE_ROW) {
    Release r;
    r.id = sqlite3_column_int64(s, 0);
    r.version = columnText(s, 1);
    r.channel = columnText(s, 2);
    r.platform = columnText(s, 3);
    r.arch = columnText(s, 4);
    r.force = sqlite3_column_int(s, 5) != 0;
    r.changelog = columnText(s, 6);
    r.message = columnText(s, 7);
    r.packageFile = columnText(s, 8);
    r.sha256 = columnText(s, 9);
    r.publishedAt = columnText(s, 10);
    r.signature = columnText(s, 11);
    r.manifest = columnText(s, 12);
    releases.push_back(std::move(r));
  }
  // The loop also ends on an error, so rows read before it are dropped rather than returned as a
  // complete list.
  if (code != SQLITE_DONE) return dbFailure(store);
  return releases;
}

Expected<std::int64_t> insertWish(Store& store, const Wish& wish) {
  auto statement =
      prepare(store,
              "INSERT INTO wishes (device_id, product_code, feature, phone, created_at) "
              "VALUES (?, ?, ?, ?, ?)");
  if (!statement) return statement.failure();
  sqlite3_stmt* s = statement->get();
  bindText(s, 1, wish.deviceId);
  bindText(s, 2, wish.productCode);
  bindText(s, 3, wish.feature);
  bindText(s, 4, wish.phone);
  bindText(s, 5, wish.createdAt);
  return runInsert(store, s);
}

Expected<std::vector<Wish>> allWishes(Store& store) {
  auto statement = prepare(store,
                           "SELECT id, device_id, product_code, feature, phone, created_at "
                           "FROM wishes ORDER BY id");
  if (!statement) return statement.failure();
  sqlite3_stmt* s = statement->get();
  std::vector<Wish> wishes;
  int code = 0;
  while ((code = sqlite3_step(s)) == SQLITE_ROW) {
    // Filled by position: the SELECT's columns must stay in the order of Wish's members.
    wishes.push_back(Wish{sqlite3_column_int64(s, 0), columnText(s, 1), columnText(s, 2),
                          columnText(s, 3), columnText(s, 4), columnText(s, 5)});
  }
  if (code != SQLITE_DONE) return dbFailure(store);
  return wishes;
}

std::string utcNow() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  // Writes to parts rather than to a buffer shared by the process, so threads can call this at
  // once.
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace mqdz::service
