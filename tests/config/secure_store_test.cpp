// Protection of the session cookies: the sealed form, the Windows form read here, plain
// values of older files, and the key kept in a user-only file or another key store.
#include "config/secure_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

TEST(SecureStore, SealsAndOpensTextWithAccentsAndEmoji) {
  const SecureStore s({std::make_shared<MemoryKeyStore>()});
  for (const std::string& v :
       std::vector<std::string>{"auth-token-123", "tok-ñandú-🚀", std::string(5000, 'z')}) {
    const std::string sealed = s.encrypt(v);
    EXPECT_EQ(sealed.rfind(SEALED_MARK, 0), 0u);
    EXPECT_EQ(sealed.find(v), std::string::npos);
    EXPECT_EQ(s.decrypt(sealed), v);
  }
  // Randomised: the same value seals differently each time, and both open.
  const std::string a = s.encrypt("same"), b = s.encrypt("same");
  EXPECT_NE(a, b);
  EXPECT_EQ(s.decrypt(a), "same");
  EXPECT_EQ(s.decrypt(b), "same");
}

TEST(SecureStore, PassThroughRules) {
  const SecureStore s({std::make_shared<MemoryKeyStore>()});
  EXPECT_EQ(s.encrypt(""), "");
  EXPECT_EQ(s.decrypt(""), "");
  EXPECT_EQ(s.decrypt("plain-old-value"), "plain-old-value");
  // The marks count only at the start: a plain value holding one elsewhere is plain.
  for (const std::string v : {"ct0=a; sodium:b", "x dpapi:y"}) {
    EXPECT_EQ(s.decrypt(v), v);
    EXPECT_EQ(s.decrypt(s.encrypt(v)), v);
  }
  // The Windows form is kept as written and reads as empty here.
  EXPECT_EQ(s.encrypt("dpapi:AQAAANCMnd8BFdERjHoAwE"), "dpapi:AQAAANCMnd8BFdERjHoAwE");
  EXPECT_EQ(s.decrypt("dpapi:AQAAANCMnd8BFdERjHoAwE"), "");
  const std::string sealed = s.encrypt("v");
  EXPECT_EQ(s.encrypt(sealed), sealed);  // never sealed twice
}

TEST(SecureStore, DamagedOrForeignValuesReadEmpty) {
  const SecureStore s({std::make_shared<MemoryKeyStore>()});
  const SecureStore other({std::make_shared<MemoryKeyStore>()});
  const std::string sealed = s.encrypt("secret");
  test::LogCapture log;
  EXPECT_EQ(other.decrypt(sealed), "");  // another key: empty, no message
  EXPECT_FALSE(log.contains("descifrar"));
  std::string flipped = sealed;
  flipped[flipped.size() - 3] = flipped[flipped.size() - 3] == 'A' ? 'B' : 'A';
  EXPECT_EQ(s.decrypt(flipped), "");
  EXPECT_EQ(s.decrypt(std::string(SEALED_MARK) + "AA"), "");
  EXPECT_EQ(s.decrypt(std::string(SEALED_MARK) + "not*base64=="), "");
  EXPECT_TRUE(log.contains("No se pudo descifrar un valor sensible"));
}

TEST(SecureStore, WithoutAnyKeyStoreValuesStayPlainWithAWarning) {
  test::LogCapture log;
  const SecureStore none({std::make_shared<MemoryKeyStore>(false)});
  EXPECT_FALSE(none.available());
  EXPECT_EQ(none.encrypt("tok"), "tok");
  EXPECT_TRUE(log.contains("No se pudo cifrar un valor sensible"));
  EXPECT_EQ(none.decrypt(SecureStore({std::make_shared<MemoryKeyStore>()}).encrypt("tok")), "");
}

TEST(SecureStore, AKeyAlreadyKeptAnywhereWins) {
  auto first = std::make_shared<MemoryKeyStore>();
  auto second = std::make_shared<MemoryKeyStore>();
  const std::string sealed = SecureStore({second}).encrypt("v");
  // The first store is empty but usable; the key of the second must still be used.
  const SecureStore both({first, second});
  EXPECT_EQ(both.decrypt(sealed), "v");
  EXPECT_TRUE(first->key_.empty());
}

TEST(FileKeyStore, KeyFileIsUserOnlyAndReusedAcrossRuns) {
  test::TempDir dir;
  const auto file = dir / "secret.key";
  const std::string sealed = SecureStore({std::make_shared<FileKeyStore>(file)}).encrypt("v");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  ::chmod(file.c_str(), 0644);  // widened by someone: narrowed again when read
  EXPECT_EQ(SecureStore({std::make_shared<FileKeyStore>(file)}).decrypt(sealed), "v");
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(FileKeyStore, ATruncatedKeyFileIsNotUsedNorReplaced) {
  test::TempDir dir;
  const auto file = dir / "secret.key";
  test::write_file(file, "short");
  const SecureStore s({std::make_shared<FileKeyStore>(file)});
  EXPECT_EQ(s.encrypt("v"), "v");  // no key: plain, and the damaged file is left for the user
  EXPECT_EQ(test::read_file(file), "short");
}

}  // namespace
}  // namespace tavlin
