/*
 * Downloads a signed ZIP update into a staging folder, checks it, unpacks it and starts the
 * hand-over that installs it. SelfUpdater::download fetches the signature, streams the archive to
 * a partial file, verifies its mapped bytes, reads through its members and only then renames it to
 * the staged name. apply_and_restart is a later, separate call that needs that staged file; it
 * unpacks it and passes the folders to UpdateHandover. Both hold one mutex because they share the
 * staging folder. The ZIP helpers throw ArchiveError, which the download turns into UserError and
 * the unpacking lets through.
 */
#include "update/self_update.h"

#include <sodium.h>
#include <zip.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <mutex>
#include <span>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "base/base64.h"
#include "base/errors.h"
#include "base/logging.h"
#include "base/paths.h"
#include "base/utf8.h"
#include "net/http_client.h"
#include "platform/mapped_file.h"

namespace tavlin {
namespace fs = std::filesystem;

namespace {

// Texts ending in a colon and a space are prefixes to which the cause is appended; the others are
// shown whole or, like NO_EXE_IN_ROOT, thrown as they stand.
constexpr const char* DOWNLOAD_FAILED = "No se pudo descargar la actualización: ";
constexpr const char* CORRUPT = "archivo corrupto";
constexpr const char* NO_EXE_IN_ROOT = "el paquete no tiene Tavlin.exe en la raíz";
constexpr const char* INVALID_DOWNLOAD = "Descarga inválida: ";
constexpr const char* NOT_INSTALLED = "La auto-actualización sólo funciona en la app instalada.";
constexpr const char* NOTHING_STAGED = "No hay actualización descargada.";
constexpr const char* NO_EXE_EXTRACTED = "El paquete extraído no tiene Tavlin.exe en la raíz.";
constexpr const char* NO_KEY =
    "La auto-actualización no está disponible: esta versión no tiene la clave para comprobar "
    "las actualizaciones.";
constexpr const char* UNSIGNED = "La actualización no está firmada; no se instalará.";
constexpr const char* BAD_SIGNATURE = "La firma de la actualización no es válida; no se instalará.";
// A 64-byte signature is 88 characters of Base64, so this bound leaves ample room for surrounding
// white space while keeping a wrong page from being read at length.
constexpr std::size_t MAX_SIGNATURE_FILE = 4096;

logging::Logger log() {
  return logging::get("updater");
}

// ---- the download --------------------------------------------------------------------

template <std::size_t N>
std::optional<std::array<unsigned char, N>> decode_base64(std::string_view text) {
  // The decoded length must be exactly N: a 32-byte key passes with N = 32, while 31 or 33 bytes
  // give nothing, so callers never see a padded or cut value.
  const auto bytes = base64::decode(utf8::trim(text));
  if (!bytes || bytes->size() != N) return std::nullopt;
  std::array<unsigned char, N> out{};
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

// Fetches the signature beside `archive_url` (a small file, read within a bound) and
// returns it; throws UserError with the text for the user.
std::array<unsigned char, crypto_sign_BYTES> fetch_signature(const HttpClient& http,
                                                             const std::string& archive_url) {
  HttpRequest req;
  req.url = archive_url + SIGNATURE_SUFFIX;
  req.headers = {{"User-Agent", DOWNLOAD_USER_AGENT}};
  req.max_body = MAX_SIGNATURE_FILE;
  HttpResponse res;
  try {
    res = http.get(req, DOWNLOAD_TIMEOUT_S);
  } catch (const std::exception& e) {
    throw UserError(std::string(DOWNLOAD_FAILED) + e.what());
  }
  // These two statuses mean that no signature is published, which gets its own text; any other
  // status outside 200 to 299 counts as a failed download.
  if (res.status == 404 || res.status == 410) throw UserError(UNSIGNED);
  if (res.status < 200 || res.status >= 300) {
    throw UserError(std::string(DOWNLOAD_FAILED) + _status_text(res.status, res.reason));
  }
  // A body cut at max_body is refused without decoding, since its visible part says nothing about
  // the rest.
  const auto signature = res.truncated ? std::nullopt : decode_base64<crypto_sign_BYTES>(res.body);
  if (!signature) throw UserError(BAD_SIGNATURE);
  return *signature;
}

// Removes the partial download when it goes out of scope, whatever ended the download.
class PartialFile {
 public:
  explicit PartialFile(fs::path file) : file_(std::move(file)) {}
  ~PartialFile() {
    // The error_code overload keeps the destructor from throwing during unwinding. After a
    // successful rename the partial name no longer exists and this does nothing.
    std::error_code ec;
    fs::remove(file_, ec);
  }
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

 private:
  fs::path file_;
};

// ---- reading archives -------------------------------------------------------------------

// A problem with an archive; `damaged` when a member's data does not match its header.
class ArchiveError : public std::runtime_error {
 public:
  ArchiveError(const std::string& text, bool damaged)
      : std::runtime_error(text), damaged_(damaged) {}
  bool damaged() const { return damaged_; }

 private:
  bool damaged_;
};

// Discarding closes the archive without writing anything back, which fits archives opened
// read-only.
struct ZipDiscard {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipDiscard>;

struct ZipFileClose {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileClose>;

// Needed only until an archive has been opened from the source: if opening fails, libzip leaves
// the source with the caller and this frees it.
struct ZipSourceFree {
  void operator()(zip_source_t* s) const { zip_source_free(s); }
};
using ZipSource = std::unique_ptr<zip_source_t, ZipSourceFree>;

// Pairs the init and fini calls that a zip_error_t needs. The string from zip_error_strerror
// belongs to the error object, so text() returns a copy that outlives it.
class ZipErrorText {
 public:
  ZipErrorText() { zip_error_init(&e_); }
  explicit ZipErrorText(int code) { zip_error_init_with_code(&e_, code); }
  ~ZipErrorText() { zip_error_fini(&e_); }
  ZipErrorText(const ZipErrorText&) = delete;
  ZipErrorText& operator=(const ZipErrorText&) = delete;
  zip_error_t* get() { return &e_; }
  std::string text() { return zip_error_strerror(&e_); }

 private:
  zip_error_t e_;
};

// ZIP_CHECKCONS makes opening fail on an archive whose structures contradict each other, before
// any member is looked at.
constexpr int OPEN_FLAGS = ZIP_RDONLY | ZIP_CHECKCONS;

// The archive in `data`, which must outlive it.
ZipArchive open_zip(std::span<const unsigned char> data) {
  ZipErrorText err;
  // The 0 tells libzip not to free the buffer: it only borrows the caller's bytes, here a memory
  // map.
  ZipSource src(zip_source_buffer_create(data.data(), data.size(), 0, err.get()));
  if (!src) throw ArchiveError(err.text(), false);
  ZipArchive za(zip_open_from_source(src.get(), OPEN_FLAGS, err.get()));
  if (!za) throw ArchiveError(err.text(), false);
  (void)src.release();  // the archive owns its source now
  return za;
}

ZipArchive open_zip(const fs::path& file) {
  int code = 0;
  ZipArchive za(zip_open(path_text(file).c_str(), OPEN_FLAGS, &code));
  if (!za) {
    ZipErrorText err(code);
    throw ArchiveError(err.text(), false);
  }
  return za;
}

struct Member {
  zip_uint64_t index = 0;
  std::string name;
  zip_uint64_t size = 0;  // as declared
};

// Entry names can hold arbitrary bytes, so they are repaired to valid UTF-8 before going into a
// message or a path. Member::name keeps the raw bytes.
std::string display_name(const std::string& name) {
  return utf8::repair(name);
}

// Every member, once the archive is known to stay within `limits`.
std::vector<Member> members_within(zip_t* za, const ArchiveLimits& limits) {
  const zip_int64_t count = zip_get_num_entries(za, 0);
  if (count < 0) throw ArchiveError("no se pudo leer el índice del paquete", false);
  if (static_cast<std::uint64_t>(count) > limits.max_members) {
    throw ArchiveError("el paquete tiene " + std::to_string(count) + " entradas; el máximo es " +
                           std::to_string(limits.max_members),
                       false);
  }
  std::vector<Member> out;
  out.reserve(static_cast<std::size_t>(count));
  std::uint64_t total = 0;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    // libzip marks in `valid` which fields it filled in; a member without a name or a declared
    // size could not be held to the limits, so the whole archive is refused.
    if (zip_stat_index(za, i, 0, &st) != 0 || (st.valid & ZIP_STAT_NAME) == 0 ||
        (st.valid & ZIP_STAT_SIZE) == 0) {
      throw ArchiveError("no se pudo leer la entrada " + std::to_string(i) + " del paquete", false);
    }
    // Compares with the room left instead of adding first, because a declared size near the 64-bit
    // maximum would wrap the sum. With a limit of 100 and a total of 70, a member of 30 passes and
    // one of 31 is refused.
    if (st.size > limits.max_unpacked_bytes - std::min(total, limits.max_unpacked_bytes)) {
      throw ArchiveError("el paquete descomprimido ocupa más de " +
                             std::to_string(limits.max_unpacked_bytes) + " bytes",
                         false);
    }
    total += st.size;
    out.push_back({i, st.name, st.size});
  }
  return out;
}

// Separates broken member data from other read failures such as an unsupported method. Only
// read_member asks; a failure to open the archive is always reported as not damaged.
bool is_damage(int code) {
  return code == ZIP_ER_CRC || code == ZIP_ER_ZLIB || code == ZIP_ER_COMPRESSED_DATA ||
         code == ZIP_ER_INCONS || code == ZIP_ER_EOF;
}

// Reads the member whole, handing its bytes to `sink`; libzip checks the stored CRC when
// the end is reached. The member may not yield more than it declares.
void read_member(zip_t* za, const Member& m,
                 const std::function<void(std::span<const char>)>& sink) {
  ZipFile file(zip_fopen_index(za, m.index, 0));
  if (!file) {
    const int code = zip_error_code_zip(zip_get_error(za));
    throw ArchiveError(display_name(m.name) + ": " + zip_strerror(za), is_damage(code));
  }
  std::vector<char> buf(DOWNLOAD_CHUNK);
  std::uint64_t seen = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(file.get(), buf.data(), buf.size());
    if (n < 0) {
      const int code = zip_error_code_zip(zip_file_get_error(file.get()));
      throw ArchiveError(display_name(m.name) + ": " + zip_file_strerror(file.get()),
                         is_damage(code));
    }
    if (n == 0) break;
    seen += static_cast<std::uint64_t>(n);
    // Checked before the chunk is handed on, so the sink never receives more than the declared
    // size, and the total accepted by members_within also bounds what is really unpacked.
    if (seen > m.size) {
      throw ArchiveError(display_name(m.name) + ": la entrada es más larga de lo que declara",
                         true);
    }
    sink(std::span<const char>(buf.data(), static_cast<std::size_t>(n)));
  }
  if (seen != m.size) {
    throw ArchiveError(display_name(m.name) + ": la entrada es más corta de lo que declara", true);
  }
}

// The download's checks of an archive in memory; throws UserError with the text for the
// user.
void validate_archive(std::span<const unsigned char> data) {
  try {
    ZipArchive za = open_zip(data);
    const std::vector<Member> members = members_within(za.get(), ArchiveLimits{});
    // The empty sink throws the bytes away; reading to the end is what makes libzip decompress
    // each member and compare its CRC.
    for (const Member& m : members) read_member(za.get(), m, [](std::span<const char>) {});
    // The raw name must match exactly, so an executable inside a subfolder or spelled in another
    // case does not count.
    const bool has_exe = std::any_of(members.begin(), members.end(),
                                     [](const Member& m) { return m.name == EXE_NAME; });
    if (!has_exe) throw UserError(NO_EXE_IN_ROOT);
  } catch (const ArchiveError& e) {
    if (e.damaged()) throw UserError(CORRUPT);
    throw UserError(std::string(INVALID_DOWNLOAD) + e.what());
  }
}

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

}  // namespace

void _validate_archive(std::span<const unsigned char> data) {
  validate_archive(data);
}

// ---- names and extraction ---------------------------------------------------------------

std::string _member_path(std::string_view entry_name) {
  // For example, "C:\app\..\a?.txt." loses its drive, then yields an empty part, "app", an emptied
  // ".." and "a_.txt", giving "app/a_.txt". A ".." is simply dropped; it does not cancel the
  // component before it.
  std::string_view rest = entry_name;
  const auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (rest.size() >= 2 && is_letter(rest[0]) && rest[1] == ':') rest.remove_prefix(2);
  std::string out;
  std::size_t i = 0;
  // The bound includes rest.size() so that the last component, possibly empty, is handled too; j +
  // 1 then passes the size and ends the loop. For "a/" the parts are "a" and an empty one.
  while (i <= rest.size()) {
    std::size_t j = i;
    while (j < rest.size() && !is_separator(rest[j])) ++j;
    std::string part(rest.substr(i, j - i));
    for (char& c : part) {
      const auto u = static_cast<unsigned char>(c);
      // Bytes of 0x80 and above are left alone, so multi-byte UTF-8 characters survive. A colon
      // after the drive prefix becomes "_" here.
      if (u < 0x20 || std::string_view(":<>|\"?*").find(c) != std::string_view::npos) c = '_';
    }
    // Windows drops trailing dots from a name; "." and ".." vanish with them.
    while (!part.empty() && part.back() == '.') part.pop_back();
    if (!part.empty()) {
      if (!out.empty()) out += '/';
      out += part;
    }
    i = j + 1;
  }
  return out;
}

void _extract_archive(const fs::path& zip, const fs::path& dest, const ArchiveLimits& limits) {
  ZipArchive za = open_zip(zip);
  const std::vector<Member> members = members_within(za.get(), limits);
  // Root and targets are both absolute and normalized, as the purely textual comparison below
  // requires.
  const fs::path root = fs::absolute(dest).lexically_normal();
  for (const Member& m : members) {
    const std::string name = display_name(m.name);
    const bool is_dir = !name.empty() && is_separator(name.back());
    const std::string rel = _member_path(name);
    // A folder entry such as "../" reduces to nothing and needs no action, but a file entry
    // without a name has nowhere to put its data and stops the unpacking.
    if (rel.empty()) {
      if (is_dir) continue;
      throw std::runtime_error("entrada sin nombre de archivo en el paquete: " + name);
    }
    const fs::path target = (root / path_from_text(rel)).lexically_normal();
    const fs::path inside = target.lexically_relative(root);
    // A second barrier behind _member_path: the relative path is empty when the two paths share no
    // root and begins with ".." when the target lies outside.
    if (inside.empty() || *inside.begin() == "..") {
      throw std::runtime_error("entrada fuera de la carpeta de extracción: " + name);
    }
    if (is_dir) {
      fs::create_directories(target);
      continue;
    }
    // An archive need not list a folder before its files, or at all, so the parents are created
    // for each file.
    fs::create_directories(target.parent_path());
    // Always a plain file: a link entry unpacks as a file holding the link's target.
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("no se pudo escribir " + path_text(target));
    read_member(za.get(), m, [&](std::span<const char> chunk) {
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      if (!out) throw std::runtime_error("no se pudo escribir " + path_text(target));
    });
    // Closing flushes the stream's buffer, so a full disk may show up only here; without the check
    // after it, a short file would pass as written.
    out.close();
    if (!out) throw std::runtime_error("no se pudo escribir " + path_text(target));
  }
}

std::optional<std::array<unsigned char, 32>> _parse_public_key(std::string_view text) {
  // libsodium must be initialized before use. SelfUpdater parses its key in the constructor, so
  // holding a key also implies that initialization succeeded before download verifies anything.
  if (sodium_init() < 0) return std::nullopt;
  return decode_base64<crypto_sign_PUBLICKEYBYTES>(text);
}

// ---- SelfUpdater --------------------------------------------------------------------------

SelfUpdater::SelfUpdater(const Settings& settings, std::shared_ptr<UpdateHandover> handover,
                         fs::path data_dir, fs::path install_dir, std::uint64_t max_archive_bytes,
                         std::shared_ptr<const HttpClient> http)
    : http_(http ? std::move(http) : make_http_client()),
      site_url_(settings.site_url),
      public_key_(_parse_public_key(settings.update_public_key)),
      handover_(std::move(handover)),
      data_dir_(std::move(data_dir)),
      install_dir_(fs::absolute(install_dir)),
      max_archive_bytes_(max_archive_bytes) {}

fs::path SelfUpdater::staging_dir() const {
  const fs::path dir = fs::absolute(data_dir_ / STAGING_DIR_NAME);
  fs::create_directories(dir);
  return dir;
}

bool SelfUpdater::is_supported() const {
  std::error_code ec;
  // The null test must come before available(). The error_code overload turns an unreadable
  // installation folder into false instead of an exception.
  return handover_ && handover_->available() && public_key_.has_value() &&
         fs::is_regular_file(install_dir_ / EXE_NAME, ec);
}

std::optional<fs::path> SelfUpdater::staged_zip() const {
  const fs::path zip = staging_dir() / STAGED_ZIP_NAME;
  std::error_code ec;
  // Presence under the final name is enough, because download moves an archive there only after
  // its checks. Takes no lock, as apply_and_restart calls it while holding the non-recursive
  // mutex.
  if (fs::is_regular_file(zip, ec)) return zip;
  return std::nullopt;
}

fs::path SelfUpdater::download(const std::optional<std::string>& url) {
  const std::lock_guard lock(staging_mutex_);
  const fs::path staging = staging_dir();
  const fs::path target = staging / STAGED_ZIP_NAME;
  const fs::path temp = staging / PARTIAL_ZIP_NAME;
  if (!public_key_) throw UserError(NO_KEY);
  const std::string address = url.value_or(url_join(site_url_, ZIP_PATH));

  // The signature first: no archive is fetched that could not be checked.
  const auto signature = fetch_signature(*http_, address);
  // Declared before the mapping so that it is destroyed after it: on a failure the file is
  // unmapped first and then removed.
  const PartialFile partial(temp);
  try {
    HttpRequest req;
    req.url = address;
    req.headers = {{"User-Agent", DOWNLOAD_USER_AGENT}};
    req.timeout_s = DOWNLOAD_TIMEOUT_S;
    http_->download(req, temp, max_archive_bytes_);
  } catch (const std::exception& e) {
    throw UserError(std::string(DOWNLOAD_FAILED) + e.what());
  }
  {
    // The optional lets construction sit inside its own try while the map lives on to the end of
    // this block. The block ends before the rename because, on Windows, an open mapping can block
    // it.
    std::optional<MappedFile> archive;
    try {
      archive.emplace(temp);
    } catch (const std::exception& e) {
      throw UserError(std::string(DOWNLOAD_FAILED) + e.what());
    }
    const auto bytes = archive->bytes();
    // The download held it to the cap; a file that grew since is not the one fetched.
    if (bytes.size() > max_archive_bytes_) {
      throw UserError(std::string(DOWNLOAD_FAILED) + _too_long_text(max_archive_bytes_));
    }
    // Returns 0 only for a valid signature. It runs before _validate_archive, so the ZIP parser
    // only sees bytes that the key holder signed.
    if (crypto_sign_verify_detached(signature.data(), bytes.data(), bytes.size(),
                                    public_key_->data()) != 0) {
      throw UserError(BAD_SIGNATURE);
    }
    _validate_archive(bytes);
  }

  std::error_code ec;
  // Both names are in the same folder, so this is a single replacing step: until it succeeds, an
  // archive staged earlier stays in place.
  fs::rename(temp, target, ec);
  if (ec) throw UserError(std::string(DOWNLOAD_FAILED) + ec.message());
  log()->info("Actualización descargada en {}", path_text(target));
  return target;
}

bool SelfUpdater::apply_and_restart() {
  if (!is_supported()) throw UserError(NOT_INSTALLED);
  const std::lock_guard lock(staging_mutex_);
  const auto zip = staged_zip();
  if (!zip) throw UserError(NOTHING_STAGED);
  const fs::path staging = zip->parent_path();
  const fs::path extracted = staging / EXTRACT_DIR_NAME;
  std::error_code ec;
  // Clears what an earlier attempt unpacked, so that its files do not mix with this package and
  // get copied over the installation.
  fs::remove_all(extracted, ec);
  fs::create_directories(extracted);
  _extract_archive(*zip, extracted);
  // The hand-over copies this folder over the installation, so it is not started unless the
  // unpacked tree really has the executable at its root.
  if (!fs::is_regular_file(extracted / EXE_NAME, ec)) throw UserError(NO_EXE_EXTRACTED);

  handover_->start(staging, extracted, install_dir_);
  log()->info("Updater lanzado (oculto); la app se cerrará para aplicar la actualización.");
  return true;
}

SelfUpdater make_self_updater(const Settings& settings, std::shared_ptr<UpdateHandover> handover,
                              std::shared_ptr<const HttpClient> http) {
  // SelfUpdater can be neither copied nor moved; returning the temporary directly builds it in the
  // caller's storage.
  return SelfUpdater(settings, std::move(handover), get_appdata_dir(), program_dir(),
                     MAX_ARCHIVE_BYTES, std::move(http));
}

}  // namespace tavlin
