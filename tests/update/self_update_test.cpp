// The self-update against a real HTTP server on loopback: signed and unsigned archives,
// damaged and hostile ZIPs (built here with libzip, or byte by byte where a ZIP must lie),
// the extraction's confinement and bounds, and the hand-over it starts (the Windows script
// itself is tested under Wine, with the Windows platform).
#include "update/self_update.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "base/paths.h"
#include "platform/null/null_update_handover.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/signed_archive.h"
#include "support/temp_dir.h"

namespace tavlin {
namespace {
namespace fs = std::filesystem;

// The tests compare these texts with the updater's messages, so a change of wording there has to
// be made here too.
const std::string DOWNLOAD_FAILED = "No se pudo descargar la actualización: ";
const std::string UNSIGNED = "La actualización no está firmada; no se instalará.";
const std::string BAD_SIGNATURE = "La firma de la actualización no es válida; no se instalará.";
const std::string NO_KEY =
    "La auto-actualización no está disponible: esta versión no tiene la clave para comprobar "
    "las actualizaciones.";

using test::base64;
using test::build_zip;
using test::Entry;
using test::KeyPair;

// Little-endian, as ZIP stores its numbers. Higher bits are dropped, so a value above 65535 would
// be written wrongly.
void put_u16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
// The low half goes first: 0x04034b50 becomes the bytes 50 4B 03 04, the "PK" mark of a local
// header.
void put_u32(std::string& out, std::uint32_t v) {
  put_u16(out, v & 0xFFFF);
  put_u16(out, v >> 16);
}

// The checksum, uncompressed size and method go into the headers unchecked, so they may contradict
// the data. The compressed size is not a field: raw_zip() takes it from the data's real length.
struct RawEntry {
  std::string name;
  std::string data;  // as stored
  std::uint32_t crc = 0;
  std::uint32_t size = 0;  // the uncompressed size the headers declare
  std::uint16_t method = 0;
};

// A ZIP written byte by byte, so that its headers can say what the data is not.
std::string raw_zip(const std::vector<RawEntry>& entries) {
  std::string out;
  // The central directory grows beside the members and is appended after the last one, because a
  // ZIP keeps it behind the data.
  std::string central;
  for (const RawEntry& e : entries) {
    // Taken before the local header is written, since the directory entry has to point at that
    // header's first byte.
    const auto offset = static_cast<std::uint32_t>(out.size());
    const auto name_len = static_cast<std::uint32_t>(e.name.size());
    const auto csize = static_cast<std::uint32_t>(e.data.size());
    put_u32(out, 0x04034b50);
    // Version needed, flags, method, time and date. The date 0x21 is 1 January 1980, the earliest
    // a ZIP can hold: year 0, month 1 (1 << 5), day 1.
    for (std::uint32_t v : {20u, 0u, std::uint32_t{e.method}, 0u, 0x21u}) put_u16(out, v);
    for (std::uint32_t v : {e.crc, csize, e.size}) put_u32(out, v);
    put_u16(out, name_len);
    put_u16(out, 0);
    out += e.name;
    out += e.data;
    put_u32(central, 0x02014b50);
    // The same fields as in the local header, with the version that made the archive in front,
    // hence 20 twice. Both headers must tell the same story, so the sizes and checksum below come
    // from the same values.
    for (std::uint32_t v : {20u, 20u, 0u, std::uint32_t{e.method}, 0u, 0x21u}) put_u16(central, v);
    for (std::uint32_t v : {e.crc, csize, e.size}) put_u32(central, v);
    // Name length, then no extra field, no comment, disk 0 and no internal attributes. The
    // external attributes and the member's offset follow with 32 bits each.
    for (std::uint32_t v : {name_len, 0u, 0u, 0u, 0u}) put_u16(central, v);
    put_u32(central, 0);
    put_u32(central, offset);
    central += e.name;
  }
  const auto cd_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  put_u32(out, 0x06054b50);
  const auto n = static_cast<std::uint32_t>(entries.size());
  // Two disk numbers, then the member count for this disk and for the whole archive. The count has
  // 16 bits, so 50001 members still fit.
  for (std::uint32_t v : {0u, 0u, n, n}) put_u16(out, v);
  put_u32(out, static_cast<std::uint32_t>(central.size()));
  put_u32(out, cd_offset);
  put_u16(out, 0);
  return out;
}

// A member "Tavlin.exe" whose deflate stream expands to `mib` MiB of zeros, made by
// repeating one flushed block instead of compressing gigabytes; the headers declare
// `declared` bytes.
std::string zip_bomb(std::uint32_t mib, std::uint32_t declared) {
  const std::string zeros(1 << 20, '\0');
  z_stream z{};
  // The negative window size asks for a bare deflate stream without the zlib header and trailer,
  // which is what a ZIP member holds.
  if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
  // Compresses `in` with a single deflate call and returns only the bytes it wrote. The result of
  // the call is not looked at, so the buffer has to be large enough for the whole input and its
  // flush.
  const auto run = [&z](const std::string& in, int flush) {
    std::string out(deflateBound(&z, static_cast<uLong>(in.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, flush);
    out.erase(static_cast<std::size_t>(z.next_out - reinterpret_cast<Bytef*>(out.data())));
    return out;
  };
  // A full flush ends on a byte boundary and forgets the earlier data. The second block therefore
  // refers to nothing before it and can be repeated any number of times.
  const std::string first = run(zeros, Z_FULL_FLUSH);
  const std::string block = run(zeros, Z_FULL_FLUSH);
  std::string stream = first;
  // Starts at 1 because `first` is already one MiB: 3072 gives `first` and 3071 copies of `block`,
  // which expand to 3221225472 bytes.
  for (std::uint32_t i = 1; i < mib; ++i) stream += block;
  // Finishing with no input writes the closing block, without which the stream would be cut short.
  stream += run("", Z_FINISH);
  deflateEnd(&z);
  const uLong block_crc = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), 1u << 20);
  uLong crc = block_crc;
  // Joins the checksums of the parts instead of reading gigabytes. The result is right for the
  // whole expanded data, so `declared` is the only header value that can be false.
  for (std::uint32_t i = 1; i < mib; ++i) crc = crc32_combine(crc, block_crc, 1 << 20);
  // Method 8 is deflate.
  return raw_zip({{"Tavlin.exe", stream, static_cast<std::uint32_t>(crc), declared, 8}});
}

// Every file and link under `dir`, relative to it.
std::set<std::string> tree(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    // is_directory() follows links, so a link to a folder needs the second test to be listed.
    // Plain folders are left out, and an empty one does not show in the result.
    if (!e.is_directory() || e.is_symlink()) {
      out.insert(path_text(e.path().lexically_relative(dir).generic_string<char8_t>()));
    }
  }
  return out;
}

// Adds the sizes of the files on disk, to show how much an extraction wrote before it stopped.
std::uintmax_t bytes_under(const fs::path& dir) {
  std::uintmax_t n = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) n += e.file_size();
  }
  return n;
}

// The text of the UserError that `action` throws; fails the test when it throws none.
std::string user_error(const std::function<void()>& action) {
  // Another kind of exception is not caught and fails the test by itself.
  try {
    action();
  } catch (const UserError& e) {
    return e.what();
  }
  // This failure does not stop the test, so a value still has to be returned.
  ADD_FAILURE() << "no UserError";
  return "";
}

// Stands in for the real hand-over: it notes the three folders it is given and starts nothing.
// With `failing` set it throws before noting them, so a failed start leaves no record.
class RecordingHandover final : public UpdateHandover {
 public:
  struct Start {
    fs::path staging, extracted, install;
    bool operator==(const Start&) const = default;
  };
  bool available() const override { return true; }
  void start(const fs::path& staging, const fs::path& extracted, const fs::path& install) override {
    if (failing) throw std::runtime_error("no se pudo iniciar el actualizador");
    starts.push_back({staging, extracted, install});
  }
  std::vector<Start> starts;
  bool failing = false;
};

// A valid package: the executable at the root, a folder entry, a file in that folder and a name
// with accents and spaces. The executable stays first, because a test replaces the content of
// entry 0 to make a newer build.
const std::vector<Entry> GOOD = {
    {"Tavlin.exe", "MZ new build"},
    {"web/", ""},
    {"web/index.html", "<html>1.9</html>"},
    {"recursos/ñandú con espacio.txt", "texto"},
};

// Each test gets its own data folder, installation with an old executable, site and key pair. The
// constructor body runs after the members exist, so the site's address and the public key are
// ready for the settings.
class SelfUpdateTest : public ::testing::Test {
 protected:
  SelfUpdateTest() {
    fs::create_directories(install);
    test::write_file(install / "Tavlin.exe", "MZ old build");
    settings.site_url = site.url();
    settings.update_public_key = keys.public_b64();
  }

  // Builds a new updater over the same folders, as a later start of the program would. Tests
  // change `settings` or `data` first and then call this.
  SelfUpdater updater() { return SelfUpdater(settings, handover, data, install); }

  // The archive and, when given, its signature file on the site.
  void publish(const std::string& archive, const std::optional<std::string>& signature) {
    site.reply("GET", "/Tavlin.zip", test::Reply(200, archive, "application/zip"));
    if (signature) {
      site.reply("GET", "/Tavlin.zip.sig", test::Reply(200, *signature, "text/plain"));
    } else {
      site.reply("GET", "/Tavlin.zip.sig", test::Reply(404, "no", "text/plain"));
    }
  }
  // Signs the exact bytes served, so what the updater then refuses is not the signature.
  void publish_signed(const std::string& archive) { publish(archive, keys.signature(archive)); }

  fs::path staging() const { return data / "update"; }

  // Declared first and so removed last, after the server and the rest of the fixture are gone.
  test::TempDir root;
  fs::path data = root.path() / path_from_text("datos de José") / "Tavlin";
  fs::path install = root / "Program Files" / "Tavlin";
  test::LoopbackServer site;
  KeyPair keys;
  Settings settings;
  std::shared_ptr<RecordingHandover> handover = std::make_shared<RecordingHandover>();
};

TEST_F(SelfUpdateTest, DownloadStagesAVerifiedArchiveInOneStep) {
  test::LogCapture logs;
  auto u = updater();
  EXPECT_FALSE(u.staged_zip());
  // The folder exists before the first download, although nothing is staged yet.
  EXPECT_TRUE(fs::is_directory(staging()));

  const std::string first = build_zip(GOOD);
  publish_signed(first);
  const fs::path path = u.download();
  EXPECT_EQ(path, staging() / "Tavlin.zip");
  EXPECT_EQ(test::read_file(path), first);
  // The download goes through a .part file, which must be gone once the archive has its final
  // name.
  EXPECT_FALSE(fs::exists(staging() / "Tavlin.zip.part"));
  EXPECT_EQ(u.staged_zip(), path);
  EXPECT_TRUE(logs.contains("Actualización descargada en " + path_text(path)));
  for (const auto& r : site.requests()) {
    EXPECT_EQ(r.headers.find("User-Agent")->second, "Tavlin-updater") << r.path;
  }
  EXPECT_EQ(site.hits("/Tavlin.zip"), 1u);
  EXPECT_EQ(site.hits("/Tavlin.zip.sig"), 1u);

  auto second = GOOD;
  // The second package differs only in the executable's content, and has to replace the first
  // under the same path.
  second[0].content = "MZ newer build";
  const std::string newer = build_zip(second);
  publish_signed(newer);
  EXPECT_EQ(u.download(), path);
  EXPECT_EQ(test::read_file(path), newer);
  // A later start finds it staged.
  EXPECT_EQ(updater().staged_zip(), path);
}

TEST_F(SelfUpdateTest, EveryRefusedDownloadLeavesTheStagedArchiveAlone) {
  const std::string good = build_zip(GOOD);
  publish_signed(good);
  auto u = updater();
  // This archive stays staged through all the rows below, and each refusal is checked against its
  // bytes.
  const fs::path staged = u.download();

  std::string damaged =
      build_zip({{"Tavlin.exe", "MZ build"},
                 {"datos.bin", "contenido original del miembro", false, ZIP_CM_STORE}});
  // The member is stored uncompressed, so its text can be found in the archive. Changing one
  // letter leaves the headers intact but breaks the member's checksum.
  damaged[damaged.find("original")] = 'O';
  KeyPair stranger;
  const std::string not_zip = "PK esto no es un ZIP";
  struct Row {
    std::string what;
    test::Reply archive;
    std::optional<test::Reply> signature;  // none: signed with the right key
    std::string message;
  };
  const auto zip_reply = [](const std::string& bytes) {
    return test::Reply(200, bytes, "application/zip");
  };
  const auto sig_reply = [](const std::string& text) {
    return test::Reply(200, text, "text/plain");
  };
  // A 404 for the signature means an unsigned release, while a 503 is a failed download. The
  // archives that are bad in themselves carry a right signature, so their refusal comes from the
  // checks of the content. The first bomb declares 3221225472 bytes, over the limit of 2147483648;
  // the second declares 1024 and fails only when it is read.
  const std::vector<Row> rows = {
      {"archive 404", test::Reply(404, "no", "text/plain"), std::nullopt,
       DOWNLOAD_FAILED + "HTTP Error 404: Not Found"},
      {"archive 500", test::Reply(500, "", "text/plain"), std::nullopt,
       DOWNLOAD_FAILED + "HTTP Error 500: Internal Server Error"},
      {"no signature", zip_reply(good), test::Reply(404, "no", "text/plain"), UNSIGNED},
      {"signature unreachable", zip_reply(good), test::Reply(503, "", "text/plain"),
       DOWNLOAD_FAILED + "HTTP Error 503: Service Unavailable"},
      {"another key", zip_reply(good), sig_reply(stranger.signature(good)), BAD_SIGNATURE},
      {"another archive", zip_reply(good), sig_reply(keys.signature(not_zip)), BAD_SIGNATURE},
      {"raw signature bytes", zip_reply(good), sig_reply(keys.raw_signature(good)), BAD_SIGNATURE},
      {"not Base64", zip_reply(good), sig_reply("firma"), BAD_SIGNATURE},
      {"empty signature", zip_reply(good), sig_reply(""), BAD_SIGNATURE},
      {"not a ZIP", zip_reply(not_zip), std::nullopt, "Descarga inválida: Not a zip archive"},
      {"damaged member", zip_reply(damaged), std::nullopt, "archivo corrupto"},
      {"executable in a folder", zip_reply(build_zip({{"Tavlin/Tavlin.exe", "MZ"}})), std::nullopt,
       "el paquete no tiene Tavlin.exe en la raíz"},
      {"executable in lower case", zip_reply(build_zip({{"tavlin.exe", "MZ"}})), std::nullopt,
       "el paquete no tiene Tavlin.exe en la raíz"},
      {"bomb", zip_reply(zip_bomb(3072, 3221225472u)), std::nullopt,
       "Descarga inválida: el paquete descomprimido ocupa más de 2147483648 bytes"},
      {"bomb that hides its size", zip_reply(zip_bomb(3072, 1024)), std::nullopt,
       "archivo corrupto"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    site.reply("GET", "/Tavlin.zip", row.archive);
    // A row without a signature of its own gets a valid one for the body served. The 404 and 500
    // rows need it too: the signature is fetched first, and a bad one would stop the download
    // before the archive is asked for.
    site.reply("GET", "/Tavlin.zip.sig",
               row.signature ? *row.signature : sig_reply(keys.signature(row.archive.body)));
    EXPECT_EQ(user_error([&] { u.download(); }), row.message);
    EXPECT_FALSE(fs::exists(staging() / "Tavlin.zip.part")) << "nothing unchecked is left behind";
    EXPECT_EQ(test::read_file(staged), good);
  }
}

TEST_F(SelfUpdateTest, TransportFailuresRemoveThePartialFile) {
  const std::string good = build_zip(GOOD);
  publish_signed(good);
  auto u = updater();
  const std::string big(3 << 20, 'z');
  site.on("GET", "/Tavlin.zip", [&big](const httplib::Request&, httplib::Response& res) {
    // The reply announces 3145728 bytes but breaks off at 1572864, after 24 pieces of 65536, so
    // the client can tell that the body is short.
    res.set_content_provider(big.size(), "application/zip",
                             [&big](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (offset >= big.size() / 2) return false;  // cut the line
                               return sink.write(big.data() + offset, 65536);
                             });
  });
  const std::string cut = user_error([&] { u.download(); });
  // rfind() from position 0 matches only at the start, which leaves the rest of the transport's
  // message free.
  EXPECT_EQ(cut.rfind(DOWNLOAD_FAILED + "transfer closed", 0), 0u) << cut;
  EXPECT_FALSE(fs::exists(staging() / "Tavlin.zip.part"));
  EXPECT_FALSE(u.staged_zip());

  // Nothing listens on this port, so the connection itself fails. The updater is built after the
  // address is changed.
  settings.site_url = "http://127.0.0.1:" + std::to_string(test::unused_port());
  auto offline = updater();
  const std::string refused = user_error([&] { offline.download(); });
  EXPECT_EQ(refused.rfind(DOWNLOAD_FAILED, 0), 0u) << refused;
  EXPECT_FALSE(fs::exists(staging() / "Tavlin.zip.part"));
}

TEST_F(SelfUpdateTest, TheSignatureIsFetchedFirstAndNoArchiveWithoutOne) {
  const std::string good = build_zip(GOOD);
  publish_signed(good);
  auto u = updater();
  u.download();
  // The site's record is not cleared between calls, so each list holds the requests from the start
  // of the test.
  auto paths = [this] {
    std::vector<std::string> out;
    for (const auto& r : site.requests()) out.push_back(r.path);
    return out;
  };
  EXPECT_EQ(paths(), (std::vector<std::string>{"/Tavlin.zip.sig", "/Tavlin.zip"}));
  // Unsigned, or signed in a form that is no signature: the archive is never asked for.
  for (const test::Reply& sig :
       {test::Reply(404, "no", "text/plain"), test::Reply(200, "firma", "text/plain"),
        test::Reply(200, std::string(8192, 'A'), "text/plain")}) {
    // 8192 letters A are valid Base64 but stand for 6144 bytes, while an Ed25519 signature has 64.
    site.reply("GET", "/Tavlin.zip.sig", sig);
    EXPECT_THROW(u.download(), UserError);
  }
  // The first download made two requests. Each of the three refusals adds one for the signature
  // and none for the archive.
  EXPECT_EQ(paths(), (std::vector<std::string>{"/Tavlin.zip.sig", "/Tavlin.zip", "/Tavlin.zip.sig",
                                               "/Tavlin.zip.sig", "/Tavlin.zip.sig"}));
  EXPECT_EQ(test::read_file(staging() / "Tavlin.zip"), good);
}

TEST_F(SelfUpdateTest, AnArchiveOverTheCapIsRefusedAsItArrives) {
  const std::string good = build_zip(GOOD);
  publish_signed(good);
  constexpr std::uint64_t cap = 1 << 20;
  // The last argument lowers the cap to 1048576 bytes, so the test does not need a huge archive to
  // pass it.
  SelfUpdater u(settings, handover, data, install, cap);
  const fs::path staged = u.download();
  const std::string over = DOWNLOAD_FAILED + "el archivo supera 1048576 bytes";

  // Its length announced: refused before the body is read.
  site.huge_body("GET", "/Tavlin.zip", std::size_t{256} << 20, 'z');
  EXPECT_EQ(user_error([&] { u.download(); }), over);
  EXPECT_FALSE(fs::exists(staging() / "Tavlin.zip.part"));

  // Streamed without a length: cut once the cap is passed, long before the end.
  std::atomic<std::size_t> sent{0};
  const std::string chunk(65536, 'z');
  site.on("GET", "/Tavlin.zip", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/zip", [&](std::size_t, httplib::DataSink& sink) {
      // An end at 256 MiB, so that a download that ignored the cap would fail the test instead of
      // running on.
      if (sent >= (std::size_t{256} << 20)) {
        sink.done();
        return true;
      }
      sent += chunk.size();
      return sink.write(chunk.data(), chunk.size());
    });
  });
  EXPECT_EQ(user_error([&] { u.download(); }), over);
  EXPECT_FALSE(fs::exists(staging() / "Tavlin.zip.part"));
  // The server may send well past the 1 MiB cap before it notices the cut, as data waits in
  // buffers on the way. The bound is therefore loose, but far below the 256 MiB on offer.
  EXPECT_LT(sent.load(), std::size_t{64} << 20) << "the download went on past the cap";
  EXPECT_EQ(test::read_file(staged), good);

  // Exactly the cap is taken.
  std::string at_cap = build_zip({{"Tavlin.exe", "MZ"}, {"relleno.bin", "", false, ZIP_CM_STORE}});
  // The first build, with an empty filler, measures the size of the ZIP's own structure. The
  // filler is stored, so each byte of it adds exactly one: if the empty archive had 250 bytes,
  // 1048326 bytes of filler would give 1048576.
  at_cap = build_zip({{"Tavlin.exe", "MZ"},
                      {"relleno.bin", std::string(cap - at_cap.size(), 'r'), false, ZIP_CM_STORE}});
  ASSERT_EQ(at_cap.size(), cap);
  publish_signed(at_cap);
  EXPECT_EQ(test::read_file(u.download()), at_cap);
}

TEST_F(SelfUpdateTest, DownloadsFromSeveralThreadsTakeTurns) {
  const std::string good = build_zip(GOOD);
  publish_signed(good);
  auto u = updater();
  // Sized before the threads start, so the references stay valid. Each thread writes only its own
  // string and the test reads them after the joins, so no lock is needed.
  std::vector<std::string> errors(4);
  std::vector<std::thread> threads;
  for (std::string& error : errors) {
    threads.emplace_back([&u, &error] {
      // An exception that left the thread's function would end the whole process, so it is kept as
      // text instead.
      try {
        u.download();
      } catch (const std::exception& e) {
        error = e.what();
      }
    });
  }
  for (auto& t : threads) t.join();
  for (const std::string& error : errors) EXPECT_EQ(error, "");
  // All four downloads write to the same staging folder, so the result has to be one whole archive
  // and not a mixture.
  EXPECT_EQ(test::read_file(staging() / "Tavlin.zip"), good);
}

TEST_F(SelfUpdateTest, SupportNeedsAHandoverTheExecutableAndAKey) {
  EXPECT_TRUE(updater().is_supported());
  EXPECT_EQ(updater().install_dir(), install);
  // Each of these three takes away one requirement and keeps the others: a hand-over that can
  // work, a hand-over at all, and an installation folder that holds Tavlin.exe.
  EXPECT_FALSE(
      SelfUpdater(settings, std::make_shared<NullUpdateHandover>(), data, install).is_supported());
  EXPECT_FALSE(SelfUpdater(settings, nullptr, data, install).is_supported());
  EXPECT_FALSE(SelfUpdater(settings, handover, data, root / "build").is_supported());

  publish_signed(build_zip(GOOD));
  // One byte short of an Ed25519 public key, so its Base64 is well formed and only the length is
  // wrong.
  const unsigned char short_key[31] = {};
  for (const std::string& key :
       {std::string(), std::string("clave"),
        std::string(reinterpret_cast<const char*>(keys.pk), 32),
        base64(std::string(reinterpret_cast<const char*>(short_key), sizeof short_key))}) {
    settings.update_public_key = key;
    auto u = updater();
    EXPECT_FALSE(u.is_supported()) << key;
    EXPECT_EQ(user_error([&] { u.download(); }), NO_KEY);
  }
  // An unusable key stops the download before any request is sent, even though a signed archive is
  // published.
  EXPECT_TRUE(site.requests().empty());
  // Blanks and a line end around the key are accepted, as may come with a pasted setting.
  settings.update_public_key = " " + keys.public_b64() + "\n";
  EXPECT_TRUE(updater().is_supported());
}

TEST_F(SelfUpdateTest, ApplyRefusesBeforeTouchingAnything) {
  publish_signed(build_zip(GOOD));
  updater().download();
  SelfUpdater development(settings, std::make_shared<NullUpdateHandover>(), data, install);
  EXPECT_EQ(user_error([&] { development.apply_and_restart(); }),
            "La auto-actualización sólo funciona en la app instalada.");
  // The refusal comes before anything is unpacked, and the staged archive stays for a later try.
  EXPECT_EQ(tree(staging()), std::set<std::string>{"Tavlin.zip"});

  fs::remove(staging() / "Tavlin.zip");
  EXPECT_EQ(user_error([&] { updater().apply_and_restart(); }), "No hay actualización descargada.");
  // Staged behind the download's back, without the executable.
  test::write_file(staging() / "Tavlin.zip", build_zip({{"Tavlin/Tavlin.exe", "MZ"}}));
  // apply_and_restart() looks for the executable in what it unpacked, and does not rely on the
  // check made at download time.
  EXPECT_EQ(user_error([&] { updater().apply_and_restart(); }),
            "El paquete extraído no tiene Tavlin.exe en la raíz.");
  EXPECT_TRUE(handover->starts.empty());
  EXPECT_EQ(test::read_file(install / "Tavlin.exe"), "MZ old build");
}

TEST_F(SelfUpdateTest, ApplyUnpacksInsideTheStagingFolderAndStartsTheHandover) {
  auto entries = GOOD;
  // The name climbs three folders up. Its climbing parts are dropped, so the file is expected as
  // fuera.txt at the root of the unpacked folder.
  entries.push_back({"../../../fuera.txt", "escapa"});
  publish_signed(build_zip(entries));
  // Once in a folder of plain ASCII, once in one with spaces and accents.
  for (const fs::path& folder : {root / "plain" / "Tavlin", data}) {
    SCOPED_TRACE(path_text(folder));
    // Cleared so that the comparison below proves exactly one start in each pass.
    handover->starts.clear();
    // The list in the loop's head holds copies, so this does not change the second folder, which
    // is the fixture's original `data`.
    data = folder;
    auto u = updater();
    u.download();
    // What an earlier apply left is emptied first.
    fs::create_directories(staging() / "staged" / "viejo");
    test::write_file(staging() / "staged" / "viejo" / "resto.txt", "de antes");
    test::LogCapture logs;
    EXPECT_TRUE(u.apply_and_restart());

    const fs::path staged = staging() / "staged";
    EXPECT_EQ(tree(staged), (std::set<std::string>{"Tavlin.exe", "web/index.html",
                                                   "recursos/ñandú con espacio.txt", "fuera.txt"}));
    EXPECT_EQ(test::read_file(staged / "Tavlin.exe"), "MZ new build");
    EXPECT_EQ(test::read_file(staged / path_from_text("recursos/ñandú con espacio.txt")), "texto");
    // The staging folders are passed as absolute paths, so they hold whatever the working folder
    // of the process that receives them.
    EXPECT_EQ(handover->starts, (std::vector<RecordingHandover::Start>{
                                    {fs::absolute(staging()), fs::absolute(staged), install}}));
    EXPECT_TRUE(logs.contains(
        "Updater lanzado (oculto); la app se cerrará para aplicar la actualización."));
    // Applying only unpacks and hands over; replacing the installed files is left to the
    // hand-over.
    EXPECT_EQ(test::read_file(install / "Tavlin.exe"), "MZ old build");
  }
  // Searches the whole temporary folder, so a copy that escaped to any level of it would be found.
  for (const std::string& p : tree(root.path())) {
    if (fs::path(p).filename() == "fuera.txt") {
      EXPECT_NE(p.find("/update/staged/"), std::string::npos) << p;
    }
  }
}

TEST_F(SelfUpdateTest, AHandoverThatCannotStartIsAFailureNotASuccess) {
  publish_signed(build_zip(GOOD));
  auto u = updater();
  u.download();
  // Set after the download, so that the start of the hand-over is the only step that fails.
  handover->failing = true;
  test::LogCapture logs;
  EXPECT_THROW(u.apply_and_restart(), std::runtime_error);
  // The message of success may be logged only once the hand-over has started.
  EXPECT_FALSE(logs.contains("Updater lanzado"));
  EXPECT_EQ(test::read_file(install / "Tavlin.exe"), "MZ old build");
}

TEST(ArchiveNames, ClimbingDrivesAndSeparatorsAreDropped) {
  // Climbing parts are dropped, not resolved: a/../../b.txt gives a/b.txt. Both slashes separate,
  // and a drive is removed only at the start, so d/C:/x becomes d/C_/x. Characters that Windows
  // forbids turn into one underscore each, and dots at the end of a name go. An empty result means
  // that nothing of the name is left.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"Tavlin.exe", "Tavlin.exe"},
      {"web/app.js", "web/app.js"},
      {"web/", "web"},
      {"../fuera.txt", "fuera.txt"},
      {"a/../../b.txt", "a/b.txt"},
      {"/etc/passwd", "etc/passwd"},
      {"//servidor/recurso/x", "servidor/recurso/x"},
      {"C:/Windows/system32/x.dll", "Windows/system32/x.dll"},
      {"C:fuera.txt", "fuera.txt"},
      {"..\\..\\fuera.txt", "fuera.txt"},
      {"\\\\servidor\\recurso\\x", "servidor/recurso/x"},
      {"a\\b/c", "a/b/c"},
      {"d/C:/x", "d/C_/x"},
      {"flujo:alterno", "flujo_alterno"},
      {"¿qué?*<>|\".txt", "¿qué______.txt"},
      {"nombre...", "nombre"},
      {"./././x", "x"},
      {"...", ""},
      {"..", ""},
      {"", ""},
      {"ñandú/año.txt", "ñandú/año.txt"},
  };
  for (const auto& [name, path] : rows) EXPECT_EQ(_member_path(name), path) << name;
}

// Unpacks archives straight into a folder deep inside a temporary tree, without the download's
// checks in front, and then searches the tree for anything that got out.
class HostileArchiveTest : public ::testing::Test {
 protected:
  HostileArchiveTest() {
    fs::create_directories(dest);
    fs::create_directories(outside);
  }
  // Unpacks `bytes`; the error's text, or empty when it unpacked.
  std::string extract(const std::string& bytes, const ArchiveLimits& limits = {}) {
    // The archive is overwritten at each call but dest is not emptied, so a test that unpacks
    // several has to clear it in between.
    test::write_file(zip, bytes);
    try {
      _extract_archive(zip, dest, limits);
      return "";
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  // Nothing but the archive itself and what is under dest.
  void expect_nothing_outside() {
    for (const std::string& p : tree(root.path())) {
      EXPECT_TRUE(p == "x.zip" || p.rfind("a/b/dest/", 0) == 0) << p;
    }
    // A pass of its own, because the first one accepts whatever lies under dest, links included.
    for (const auto& e : fs::recursive_directory_iterator(root.path())) {
      EXPECT_FALSE(e.is_symlink()) << e.path();
    }
  }

  test::TempDir root;
  fs::path zip = root / "x.zip";
  fs::path dest = root / "a" / "b" / "dest";
  // Two levels above dest and then down: from a/b/dest the path ../../fuera leads exactly here. An
  // entry that did climb would therefore land in a folder that exists.
  fs::path outside = root / "a" / "fuera";
};

TEST_F(HostileArchiveTest, EntriesStayInsideAndLinksArePlainFiles) {
  const std::vector<Entry> entries = {
      {"Tavlin.exe", "MZ"},
      {"../1.txt", "1"},
      {"../../fuera/2.txt", "2"},
      {"/abs/3.txt", "3"},
      {"C:/drive/4.txt", "4"},
      {"C:5.txt", "5"},
      {"..\\..\\fuera\\6.txt", "6"},
      {"sub/../../../7.txt", "7"},
      {"enlace", "../../fuera", true},
      {"absoluto", path_text(root / "a" / "fuera"), true},
  };
  const std::string bytes = build_zip(entries);
  // The names went into the archive as written.
  {
    test::write_file(zip, bytes);
    int err = 0;
    // Reads the names back with libzip. Had the builder tidied them, the extraction would have had
    // nothing to refuse and the test would prove nothing.
    zip_t* za = zip_open(path_text(zip).c_str(), ZIP_RDONLY, &err);
    ASSERT_NE(za, nullptr);
    for (zip_uint64_t i = 0; i < entries.size(); ++i)
      EXPECT_EQ(zip_get_name(za, i, 0), entries[i].name);
    // Closes the archive without writing to it.
    zip_discard(za);
  }
  EXPECT_EQ(extract(bytes), "");
  EXPECT_EQ(tree(dest),
            (std::set<std::string>{"Tavlin.exe", "1.txt", "fuera/2.txt", "abs/3.txt", "drive/4.txt",
                                   "5.txt", "fuera/6.txt", "sub/7.txt", "enlace", "absoluto"}));
  // The link entry became a plain file whose content is the path it would have pointed to.
  EXPECT_EQ(test::read_file(dest / "enlace"), "../../fuera");
  EXPECT_TRUE(fs::is_empty(outside));
  expect_nothing_outside();
}

TEST_F(HostileArchiveTest, WritingThroughALinkEntryFails) {
  // The first member becomes a plain file called enlace, so the second cannot have a folder of
  // that name to go into.
  const std::string message =
      extract(build_zip({{"enlace", "../../fuera", true}, {"enlace/dentro.txt", "por el enlace"}}));
  // Only the presence of an error is required, not its wording.
  EXPECT_NE(message, "");
  EXPECT_TRUE(fs::is_empty(outside));
  expect_nothing_outside();
}

TEST_F(HostileArchiveTest, BombsAreStoppedBeforeTheyGrow) {
  struct Row {
    std::string what;
    std::string bytes;
    std::string message;
  };
  // One member over the limit of 50000.
  std::vector<RawEntry> crowd(50001);
  for (std::size_t i = 0; i < crowd.size(); ++i) {
    crowd[i].name = "f" + std::to_string(i);
    // The CRC-32 of no data is 0, so these empty members are sound and only their number is
    // refused.
    crowd[i].crc = 0;
  }
  // The first bomb is refused on the size it declares. The second declares 1024 bytes and passes
  // that check, so it has to be stopped while it is being unpacked, when its data runs past the
  // declared end.
  const std::vector<Row> rows = {
      {"3 GiB declared", zip_bomb(3072, 3221225472u),
       "el paquete descomprimido ocupa más de 2147483648 bytes"},
      {"3 GiB behind 1 KiB", zip_bomb(3072, 1024),
       "Tavlin.exe: la entrada es más larga de lo que declara"},
      {"50001 members", raw_zip(crowd), "el paquete tiene 50001 entradas; el máximo es 50000"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(extract(row.bytes), row.message);
    // At most the 1024 bytes that the second bomb declares may reach the disk, in a single file;
    // nothing near its 3 GiB.
    EXPECT_LE(bytes_under(dest), 1024u);
    EXPECT_LE(tree(dest).size(), 1u);
    fs::remove_all(dest);
    fs::create_directories(dest);
  }
  // The bound is the sum over members, not the largest one.
  EXPECT_EQ(extract(build_zip({{"a", std::string(600, 'a')}, {"b", std::string(600, 'b')}}),
                    ArchiveLimits{10, 1000}),
            "el paquete descomprimido ocupa más de 1000 bytes");
  // The two members add up to 1200 bytes against a limit of 1000. The sum is checked before
  // unpacking, so not even the first, which would fit alone, is written.
  EXPECT_TRUE(fs::is_empty(dest));
}

}  // namespace
}  // namespace tavlin
