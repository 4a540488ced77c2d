#pragma once

// The service's SQLite database: the releases it offers and the wishes it received.
// A Store is one connection; open one per thread (each request opens its own).

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/expected.h"
#include "base/owned.h"

namespace mqdz::service {

struct Release {
  std::int64_t id = 0;
  std::string version;
  std::string channel;  // "stable" or "beta"
  std::string platform;
  std::string arch;
  bool force = false;
  std::string changelog;
  std::string message;
  std::string packageFile;  // a name under the files folder, or an absolute http(s) address
  std::string sha256;
  std::string publishedAt;  // RFC 3339, UTC
  std::string manifest;     // the signed manifest text (update/package_manifest.h)
  std::string signature;    // Ed25519 signature of manifest, base64; "" when unsigned
};

struct Wish {
  std::int64_t id = 0;
  std::string deviceId;
  std::string productCode;
  std::string feature;
  std::string phone;  // empty when none was given
  std::string createdAt;
};

using Database = Owned<sqlite3, sqlite3_close>;

struct Store {
  Database db;
};

// Opens (creating when missing) the database file and its tables.
Expected<Store> openStore(const std::string& path);

// Returns the new row's id.
Expected<std::int64_t> insertRelease(Store& store, const Release& release);
Expected<std::vector<Release>> releasesFor(Store& store, const std::string& platform,
                                           const std::string& arch);

Expected<std::int64_t> insertWish(Store& store, const Wish& wish);
Expected<std::vector<Wish>> allWishes(Store& store);

// The current time as RFC 3339 in UTC, seconds precision. Any thread.
std::string utcNow();

}  // namespace mqdz::service
