// Protection of the session cookies: the sealed form, the Windows form, every key a store
// holds opening what it sealed, the key made only when the caller allows it, and the key
// file kept for the user alone or left alone when it is unusable.
#include "config/secure_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tavlin {
namespace {

// A key store that can be told to hold nothing, refuse, or hand out a given key.
class MemoryKeyStore final : public KeyStore {
 public:
  explicit MemoryKeyStore(bool usable = true) : usable_(usable) {}
  std::string name() const override { return "memoria"; }
  status load(std::vector<unsigned char>& key) override {
    if (!usable_) return status::unavailable;
    if (key_.empty()) return status::missing;
    key = key_;
    return status::found;
  }
  bool store(const std::vector<unsigned char>& key) override {
    if (!usable_) return false;
    key_ = key;
    return true;
  }
  std::vector<unsigned char> key_;

 private:
  bool usable_;
};

// The system's protection as a stand-in: a reversible form under its own mark, or a refusal.
class MarkSealer final : public ValueSealer {
 public:
  bool works = true;
  std::string_view mark() const override { return "dpapi:"; }
  std::optional<std::string> seal(const std::string& value) const override {
    if (!works || value.empty()) return std::nullopt;
    return "dpapi:" + std::string(value.rbegin(), value.rend());
  }
  std::optional<std::string> open(const std::string& stored) const override {
    if (!works || stored.rfind("dpapi:", 0) != 0) return std::nullopt;
    const std::string body = stored.substr(6);
    return std::string(body.rbegin(), body.rend());
  }
};

std::string sealed_by(const SecureStore& s, const std::string& v) {
  const auto sealed = s.seal(v, true);
  EXPECT_TRUE(sealed.has_value());
  return sealed.value_or("");
}

TEST(SecureStore, SealsAndOpensTextWithAccentsAndEmoji) {
  const SecureStore s({std::make_shared<MemoryKeyStore>()});
  for (const std::string& v :
       std::vector<std::string>{"auth-token-123", "tok-ñandú-🚀", std::string(5000, 'z')}) {
    const std::string sealed = sealed_by(s, v);
    EXPECT_EQ(sealed.rfind(SEALED_MARK, 0), 0u);
    EXPECT_EQ(sealed.find(v), std::string::npos);
    EXPECT_EQ(s.open(sealed), v);
  }
  // Randomised: the same value seals differently each time, and both open.
  const std::string a = sealed_by(s, "same"), b = sealed_by(s, "same");
  EXPECT_NE(a, b);
  EXPECT_EQ(s.open(a), "same");
  EXPECT_EQ(s.open(b), "same");
}

TEST(SecureStore, ProtectedFormsAreKnownByTheirMarkAtTheStartOnly) {
  struct Row {
    std::string text;
    bool is_protected;
  };
  const std::vector<Row> rows = {
      {"sodium:AAAA", true},      {"dpapi:AQAAANCMnd8BFdERjHoAwE", true},
      {"plain-old-value", false}, {"", false},
      {"tok-sodium:AAAA", false},  // the marker inside a plain value is part of the value
      {" sodium:AAAA", false},    {"xdpapi:AQ", false},
  };
  for (const Row& r : rows) EXPECT_EQ(SecureStore::is_protected(r.text), r.is_protected) << r.text;
  const SecureStore s({std::make_shared<MemoryKeyStore>()});
  EXPECT_EQ(s.open("dpapi:AQAAANCMnd8BFdERjHoAwE"), std::nullopt);  // bound to a Windows account
  EXPECT_EQ(s.open("plain-old-value"), std::nullopt);
}

TEST(SecureStore, DamagedOrForeignValuesDoNotOpenAndLogNothing) {
  const SecureStore s({std::make_shared<MemoryKeyStore>()});
  const SecureStore other({std::make_shared<MemoryKeyStore>()});
  const std::string sealed = sealed_by(s, "secret");
  test::LogCapture log;
  EXPECT_EQ(other.open(sealed), std::nullopt);
  std::string flipped = sealed;
  flipped[flipped.size() - 3] = flipped[flipped.size() - 3] == 'A' ? 'B' : 'A';
  EXPECT_EQ(s.open(flipped), std::nullopt);
  EXPECT_EQ(s.open(std::string(SEALED_MARK) + "AA"), std::nullopt);
  EXPECT_EQ(s.open(std::string(SEALED_MARK) + "not*base64=="), std::nullopt);
  EXPECT_TRUE(log.lines().empty());
}

TEST(SecureStore, WithoutAnyUsableKeyStoreNothingIsSealedAndNothingIsPlain) {
  test::LogCapture log;
  const SecureStore none({std::make_shared<MemoryKeyStore>(false)});
  EXPECT_EQ(none.seal("tok", true), std::nullopt);
  EXPECT_TRUE(log.contains("No se pudo guardar una clave de cifrado"));
  const SecureStore no_stores;
  EXPECT_EQ(no_stores.seal("tok", true), std::nullopt);
  EXPECT_EQ(none.open(sealed_by(SecureStore({std::make_shared<MemoryKeyStore>()}), "tok")),
            std::nullopt);
}

TEST(SecureStore, AKeyIsMadeOnlyWhenTheCallerAllowsIt) {
  auto store = std::make_shared<MemoryKeyStore>();
  const SecureStore s({store});
  EXPECT_EQ(s.seal("v", false), std::nullopt);
  EXPECT_TRUE(store->key_.empty()) << "no key made over values another store may open";
  const std::string sealed = sealed_by(s, "v");
  EXPECT_EQ(store->key_.size(), 32u);
  // Once made, the key seals without further leave.
  const auto again = s.seal("w", false);
  ASSERT_TRUE(again);
  EXPECT_EQ(SecureStore({store}).open(*again), "w");
  EXPECT_EQ(SecureStore({store}).open(sealed), "v");
}

TEST(SecureStore, EveryKeyAnyStoreHoldsOpensAndTheFirstSeals) {
  auto first = std::make_shared<MemoryKeyStore>();
  auto second = std::make_shared<MemoryKeyStore>();
  // One run reached only the second store, another only the first.
  const std::string by_second = sealed_by(SecureStore({second}), "from-second");
  const std::string by_first = sealed_by(SecureStore({first}), "from-first");
  ASSERT_NE(first->key_, second->key_);
  const SecureStore both({first, second});
  EXPECT_EQ(both.open(by_second), "from-second");
  EXPECT_EQ(both.open(by_first), "from-first");
  EXPECT_EQ(SecureStore({first}).open(sealed_by(both, "new")), "new");
}

#ifndef _WIN32  // POSIX modes; on Windows the data folder's ACL keeps the key the user's
// With the system's protection (Windows) every new value is sealed by it and no key is made;
// what the key stores sealed before still opens, and a refusal stores nothing at all.
TEST(SecureStore, WithTheSystemsSealerNewValuesTakeItsFormAndOldOnesStillOpen) {
  auto keys = std::make_shared<MemoryKeyStore>();
  const std::string old = sealed_by(SecureStore({keys}), "antigua");
  const auto sealer = std::make_shared<MarkSealer>();
  const SecureStore s({keys}, sealer);
  EXPECT_EQ(s.seal("abc", true), "dpapi:cba");
  EXPECT_EQ(s.open(*s.seal("tok-ñandú-🚀", true)), "tok-ñandú-🚀");
  EXPECT_EQ(s.open(old), "antigua");
  EXPECT_TRUE(SecureStore::is_protected(*s.seal("x", false)));

  const auto fresh = std::make_shared<MemoryKeyStore>();
  const SecureStore no_key_made({fresh}, sealer);
  EXPECT_EQ(no_key_made.seal("valor", true), "dpapi:rolav");
  EXPECT_TRUE(fresh->key_.empty());

  sealer->works = false;
  EXPECT_EQ(s.seal("valor", true), std::nullopt);
  EXPECT_EQ(s.open("dpapi:rolav"), std::nullopt);
}

TEST(FileKeyStore, KeyFileIsUserOnlyAndReusedAcrossRuns) {
  test::TempDir dir;
  const auto file = dir / "secret.key";
  const std::string sealed = sealed_by(SecureStore({std::make_shared<FileKeyStore>(file)}), "v");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  ::chmod(file.c_str(), 0644);  // widened by someone: narrowed again when read
  EXPECT_EQ(SecureStore({std::make_shared<FileKeyStore>(file)}).open(sealed), "v");
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}
#endif

TEST(FileKeyStore, AnUnusableKeyFileIsNeitherUsedNorReplaced) {
  struct Row {
    const char* what;
    std::function<void(const std::filesystem::path&)> make;
  };
  const std::vector<Row> rows = {
      {"three bytes", [](const auto& f) { test::write_file(f, "abc"); }},
      {"33 bytes", [](const auto& f) { test::write_file(f, std::string(33, 'k')); }},
      {"a folder", [](const auto& f) { std::filesystem::create_directory(f); }},
#ifndef _WIN32  // a Windows user may not make links (and Wine makes none)
      {"a dangling link",
       [](const auto& f) { std::filesystem::create_symlink(f.parent_path() / "gone", f); }},
#endif
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    test::TempDir dir;
    const auto file = dir / "secret.key";
    row.make(file);
    const SecureStore s({std::make_shared<FileKeyStore>(file)});
    EXPECT_EQ(s.seal("v", true), std::nullopt);
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(file, ec);
    EXPECT_FALSE(ec);
    if (std::filesystem::is_regular_file(status)) {
      EXPECT_NE(std::filesystem::file_size(file), 32u) << "the damaged file was replaced";
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "gone")) << "written through the link";
  }
}

}  // namespace
}  // namespace tavlin
