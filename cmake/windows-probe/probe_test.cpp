// Each cross-built dependency doing, under Wine, the work the program asks of it: files with
// non-ASCII names, a deflated archive, sealing and signatures, HTTP over loopback, a log file.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sodium.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <sqlite3.h>
#include <zip.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Since C++20 u8string() yields char8_t, a type std::string does not accept directly, so the bytes
// are copied one by one. The result is UTF-8 whatever the platform's native path encoding, which
// is what SQLite and libzip are handed below.
std::string utf8(const fs::path& p) {
  const std::u8string s = p.u8string();
  return {s.begin(), s.end()};
}

// The inverse of utf8(). Building a path straight from a char string on Windows would decode it by
// the active code page and could garble "ñ"; char8_t marks the bytes as UTF-8.
fs::path from_utf8(const std::string& s) {
  return fs::path(std::u8string(s.begin(), s.end()));
}

// A fresh folder whose own name is not ASCII, removed with everything in it.
class ScratchDir {
 public:
  // The random number keeps runs that share the temporary folder apart.
  ScratchDir() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / from_utf8("sonda_ñü_" + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~ScratchDir() {
    // The error_code overload keeps a failed removal from throwing out of a destructor. Windows
    // refuses to delete open files, so tests declare the ScratchDir first: handles declared after
    // it close before this runs.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Directory order is unspecified, so comparing the whole list works only because the tests expect
// a single entry.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(utf8(entry.path().filename()));
  return names;
}

struct SqliteClose {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, SqliteClose>;

Db open_db(const fs::path& file) {
  sqlite3* raw = nullptr;
  const int rc =
      sqlite3_open_v2(utf8(file).c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  // Ownership is taken before the result is checked, because SQLite usually hands back a handle
  // even when the open fails, and that handle must be closed too.
  Db db(raw);
  // A fatal ASSERT needs a function returning void, so this one only records the failure; callers
  // then assert that they got a handle.
  EXPECT_EQ(rc, SQLITE_OK) << (raw ? sqlite3_errmsg(raw) : "no handle");
  return db;
}

TEST(Sqlite, KeepsRowsInAFileWithANonAsciiName) {
  ScratchDir dir;
  const fs::path file = dir.path() / from_utf8("historial_ñ.sqlite");
  {
    // The inner block closes the connection, so the rows read later come from the file through a
    // new one.
    Db db = open_db(file);
    ASSERT_TRUE(db);
    ASSERT_EQ(sqlite3_exec(db.get(),
                           "CREATE TABLE t(v TEXT);"
                           "INSERT INTO t VALUES('año'),('über');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db.get());
  }
  // An exact match shows that the name was not garbled on its way to the disk and that no journal
  // file stayed behind.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"historial_ñ.sqlite"});

  Db db = open_db(file);
  ASSERT_TRUE(db);
  sqlite3_stmt* raw = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db.get(), "SELECT group_concat(v, '|'), sqlite_version() FROM t", -1,
                               &raw, nullptr),
            SQLITE_OK);
  // Declared after db, so the statement is finalized before its connection closes.
  std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt(raw, &sqlite3_finalize);
  ASSERT_EQ(sqlite3_step(stmt.get()), SQLITE_ROW);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0))),
            "año|über");
  // sqlite_version() reports the library really linked, so moving to another SQLite release means
  // changing this string too.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 1))),
            "3.40.1");
}

struct ZipDiscard {
  // Discarding closes the archive without writing, which suits the read-only reopening; the
  // writing block needs zip_close, which produces the file.
  void operator()(zip_t* z) const { zip_discard(z); }
};

TEST(Libzip, DeflatesAndReadsBackAnArchiveWithANonAsciiName) {
  ScratchDir dir;
  const fs::path file = dir.path() / from_utf8("actualización.zip");
  // Highly repetitive on purpose: stored, the entry alone would take 20,000 bytes, while deflated
  // it falls far below the 1,000 checked later.
  const std::string text(20000, 'a');
  {
    int err = 0;
    zip_t* z = zip_open(utf8(file).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr) << err;
    // The last argument, 0, leaves the buffer with the caller. libzip reads it only during
    // zip_close, so text must live until then.
    zip_source_t* src = zip_source_buffer(z, text.data(), text.size(), 0);
    ASSERT_NE(src, nullptr);
    const zip_int64_t index = zip_file_add(z, "web/índice.txt", src, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0) << zip_strerror(z);
    ASSERT_EQ(zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9), 0);
    ASSERT_EQ(zip_close(z), 0) << zip_strerror(z);
  }
  ASSERT_TRUE(fs::exists(file));
  EXPECT_LT(fs::file_size(file), 1000u);  // deflated, so zlib is linked in

  int err = 0;
  std::unique_ptr<zip_t, ZipDiscard> z(
      zip_open(utf8(file).c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err));
  ASSERT_TRUE(z) << err;
  ASSERT_EQ(zip_get_num_entries(z.get(), 0), 1);
  zip_stat_t st;
  zip_stat_init(&st);
  ASSERT_EQ(zip_stat_index(z.get(), 0, 0, &st), 0);
  EXPECT_EQ(std::string(st.name), "web/índice.txt");
  EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
  std::unique_ptr<zip_file_t, decltype(&zip_fclose)> f(zip_fopen_index(z.get(), 0, 0), &zip_fclose);
  ASSERT_TRUE(f);
  // One byte more than expected, so an entry that came back too long would return 20,001 instead
  // of 20,000 and fail.
  std::string back(text.size() + 1, '\0');
  EXPECT_EQ(zip_fread(f.get(), back.data(), back.size()), static_cast<zip_int64_t>(text.size()));
  back.resize(text.size());
  EXPECT_EQ(back, text);
}

std::vector<unsigned char> from_hex(const std::string& hex) {
  // Two digits make one byte, so 64 digits give 32. Bad input fails the expectation, and the size
  // checks in the test stop a short result from being used.
  std::vector<unsigned char> out(hex.size() / 2);
  size_t len = 0;
  EXPECT_EQ(sodium_hex2bin(out.data(), out.size(), hex.c_str(), hex.size(), nullptr, &len, nullptr),
            0);
  out.resize(len);
  return out;
}

TEST(Sodium, SealsAndOpensWithXChaCha20Poly1305) {
  // sodium_init returns 1 when the library is already initialized, as when both Sodium tests run
  // in one process, so any value from 0 up is accepted.
  ASSERT_GE(sodium_init(), 0);
  std::array<unsigned char, crypto_aead_xchacha20poly1305_ietf_KEYBYTES> key{};
  std::array<unsigned char, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES> nonce{};
  crypto_aead_xchacha20poly1305_ietf_keygen(key.data());
  randombytes_buf(nonce.data(), nonce.size());
  const std::string message = "clave secreta ñ";
  const std::string ad = "v1";
  // The cipher keeps the length and appends a 16-byte tag: the message is 16 bytes, as "ñ" takes
  // two, so the sealed box is 32.
  std::vector<unsigned char> sealed(message.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES);
  unsigned long long sealed_len = 0;
  ASSERT_EQ(crypto_aead_xchacha20poly1305_ietf_encrypt(
                sealed.data(), &sealed_len, reinterpret_cast<const unsigned char*>(message.data()),
                message.size(), reinterpret_cast<const unsigned char*>(ad.data()), ad.size(),
                nullptr, nonce.data(), key.data()),
            0);
  ASSERT_EQ(sealed_len, sealed.size());

  auto open = [&](const std::vector<unsigned char>& box) {
    std::string plain(box.size(), '\0');
    unsigned long long plain_len = 0;
    const int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(
        reinterpret_cast<unsigned char*>(plain.data()), &plain_len, nullptr, box.data(), box.size(),
        reinterpret_cast<const unsigned char*>(ad.data()), ad.size(), nonce.data(), key.data());
    // A refused box gives an empty text; otherwise the buffer, sized for the box with its tag, is
    // cut to the message.
    plain.resize(rc == 0 ? static_cast<size_t>(plain_len) : 0);
    return std::make_pair(rc, plain);
  };
  EXPECT_EQ(open(sealed), std::make_pair(0, message));
  // One flipped bit in the ciphertext no longer matches the tag, so the whole box must be refused.
  sealed[3] ^= 1;
  EXPECT_EQ(open(sealed).first, -1);
}

TEST(Sodium, VerifiesTheEd25519SignatureOfTheStandardTestVector) {
  ASSERT_GE(sodium_init(), 0);
  // RFC 8032, section 7.1, test 2: one byte 0x72.
  const auto pk = from_hex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
  const auto sig = from_hex(
      "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
      "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");
  std::vector<unsigned char> msg{0x72};
  // The verify call takes no lengths for key and signature and reads 32 and 64 bytes, so both
  // sizes are asserted first.
  ASSERT_EQ(pk.size(), crypto_sign_PUBLICKEYBYTES);
  ASSERT_EQ(sig.size(), crypto_sign_BYTES);
  EXPECT_EQ(crypto_sign_verify_detached(sig.data(), msg.data(), msg.size(), pk.data()), 0);
  // 0x72 becomes 0x73, which the signature does not cover. The round trip below signs this changed
  // byte.
  msg[0] ^= 1;
  EXPECT_EQ(crypto_sign_verify_detached(sig.data(), msg.data(), msg.size(), pk.data()), -1);

  // And our own signature round trip, so signing is in the minimal build too.
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> own_pk{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> own_sk{};
  ASSERT_EQ(crypto_sign_keypair(own_pk.data(), own_sk.data()), 0);
  std::array<unsigned char, crypto_sign_BYTES> own_sig{};
  ASSERT_EQ(crypto_sign_detached(own_sig.data(), nullptr, msg.data(), msg.size(), own_sk.data()),
            0);
  EXPECT_EQ(crypto_sign_verify_detached(own_sig.data(), msg.data(), msg.size(), own_pk.data()), 0);
}

TEST(Httplib, ServesAndFetchesOneRequestOverLoopback) {
  httplib::Server server;
  server.Post("/eco", [](const httplib::Request& req, httplib::Response& res) {
    const auto body = nlohmann::json::parse(req.body);
    res.set_content(nlohmann::json{{"eco", body.at("texto")}}.dump(), "application/json");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  // The socket listens from the bind on, so the client may connect before the loop runs.
  std::thread serving([&] { server.listen_after_bind(); });

  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(std::chrono::seconds(10));
  const auto res =
      client.Post("/eco", nlohmann::json{{"texto", "¿qué tal?"}}.dump(), "application/json");
  // Post has returned by now, so stopping cuts no answer short. The join comes before the
  // assertions, since a fatal one would leave the test with a joinable thread and end the process.
  server.stop();
  serving.join();
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(nlohmann::json::parse(res->body).at("eco"), "¿qué tal?");
}

TEST(Spdlog, WritesALogLineIntoAFolderWithANonAsciiName) {
  ScratchDir dir;
  // The test does not create "logs_ñ"; the sink makes the missing folder when it opens the file.
  const fs::path file = dir.path() / from_utf8("logs_ñ") / "tavlin.log";
  {
    // With wide-character file names the log keeps its folder's name ("logs_ñ").
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(file.wstring(), true);
    spdlog::logger logger("sonda", sink);
    // Level and text only: a time stamp would make the exact comparison below impossible.
    logger.set_pattern("%l %v");
    logger.info("inicio {} {:.1f}", "ñandú", 2.5);
    logger.flush();
  }
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"logs_ñ"});
  // Binary mode keeps the "\r\n" that spdlog writes on Windows; text mode would turn it into "\n"
  // and the comparison would fail.
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << utf8(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "info inicio ñandú 2.5\r\n");
}

}  // namespace
