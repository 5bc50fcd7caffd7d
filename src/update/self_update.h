// The one-click self-update: downloads the maker's signed "Tavlin.zip" into the staging
// folder, checks it, unpacks it and hands over to the system's hand-over (on Windows a
// hidden script) that copies it over the installation once Tavlin has ended. The bridge's
// update operations call SelfUpdater.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/settings.h"
#include "net/http_client.h"
#include "platform/update_handover.h"

namespace tavlin {

inline constexpr const char* ZIP_PATH = "/Tavlin.zip";  // on the maker's site
// The detached Ed25519 signature of the archive lives at the archive's address + ".sig":
// the 64-byte signature as Base64 text (standard alphabet, with padding; white space
// around it is ignored). It is made with the secret key whose public half is the build
// setting `update_public_key`: the 32-byte key as Base64 text of the same form.
inline constexpr const char* SIGNATURE_SUFFIX = ".sig";
inline constexpr double DOWNLOAD_TIMEOUT_S = 120;  // connecting, and each silence while reading
inline constexpr std::size_t DOWNLOAD_CHUNK = 262144;
inline constexpr const char* DOWNLOAD_USER_AGENT = "Tavlin-updater";
// The longest archive taken: a longer one is refused as it arrives (or at once, when its
// length is announced). Plain Ed25519 needs the whole message at once, so the capped file
// is checked through a read-only memory map of it, never copied into memory.
inline constexpr std::uint64_t MAX_ARCHIVE_BYTES = 1073741824;

inline constexpr const char* STAGING_DIR_NAME = "update";
inline constexpr const char* STAGED_ZIP_NAME = "Tavlin.zip";
inline constexpr const char* PARTIAL_ZIP_NAME = "Tavlin.zip.part";
inline constexpr const char* EXTRACT_DIR_NAME = "staged";
inline constexpr const char* EXE_NAME = "Tavlin.exe";

// What an archive may hold before it is refused unread: the member count and the sum of
// the sizes its members declare (each member is also held to its own declared size).
struct ArchiveLimits {
  std::uint64_t max_members = 50000;
  std::uint64_t max_unpacked_bytes = 2147483648;
};

class SelfUpdater {
 public:
  // `data_dir` is the application data folder (the staging folder is its "update");
  // `install_dir` the folder of the running executable. `handover` copies the unpacked
  // files over the installation after Tavlin has ended; `http` fetches (absent: this
  // system's client).
  SelfUpdater(const Settings& settings, std::shared_ptr<UpdateHandover> handover,
              std::filesystem::path data_dir, std::filesystem::path install_dir,
              std::uint64_t max_archive_bytes = MAX_ARCHIVE_BYTES,
              std::shared_ptr<const HttpClient> http = nullptr);
  SelfUpdater(const SelfUpdater&) = delete;
  SelfUpdater& operator=(const SelfUpdater&) = delete;

  // True only for the packaged build: the system can hand an update over, the installation
  // folder holds Tavlin.exe, and a public key to check the archive with is configured.
  bool is_supported() const;
  std::filesystem::path install_dir() const { return install_dir_; }
  // The staged archive when one is downloaded; creates the staging folder.
  std::optional<std::filesystem::path> staged_zip() const;

  // Fetches the signature of `url` (default: the site's "/Tavlin.zip") first, then streams
  // the archive to "Tavlin.zip.part" within the size cap, checks it against the signature
  // and as an archive, and stages it in one step; returns the staged archive's path. No
  // archive is fetched without a signature, and nothing is left behind on any failure.
  // Throws UserError with the text for the user. Blocks for the whole download.
  std::filesystem::path download(const std::optional<std::string>& url = std::nullopt);

  // Unpacks the staged archive and starts the hand-over; true once started (the caller then
  // ends the application). Throws UserError, or the unpacking's or the hand-over's own
  // error.
  bool apply_and_restart();

 private:
  std::filesystem::path staging_dir() const;

  std::shared_ptr<const HttpClient> http_;
  std::string site_url_;
  std::optional<std::array<unsigned char, 32>> public_key_;
  std::shared_ptr<UpdateHandover> handover_;
  std::filesystem::path data_dir_;
  std::filesystem::path install_dir_;
  std::uint64_t max_archive_bytes_;
  // One download or apply at a time works in the staging folder.
  std::mutex staging_mutex_;
};

// The updater of this process: the data folder of the user and the program's own folder.
SelfUpdater make_self_updater(const Settings& settings, std::shared_ptr<UpdateHandover> handover,
                              std::shared_ptr<const HttpClient> http = nullptr);

// The 32-byte key in `text` (Base64 of the key), or nothing when it is not one.
std::optional<std::array<unsigned char, 32>> _parse_public_key(std::string_view text);

// The relative path (UTF-8, "/" between components) an entry name unpacks to: "/" and "\"
// both separate; a drive ("C:"), empty, "." and ".." components are dropped; characters no
// Windows file name may hold become "_" and trailing dots go. Empty when nothing is left.
std::string _member_path(std::string_view entry_name);

// The download's checks of an archive held in memory (any bytes): readable as ZIP, within
// the default limits, every member intact, "Tavlin.exe" at the root. Throws UserError with
// the text for the user.
void _validate_archive(std::span<const unsigned char> data);

// Unpacks every member of the ZIP archive `zip` under `dest` (which must exist), never
// outside it and never as a link. Throws std::runtime_error when the archive is unreadable,
// when its index exceeds `limits` (before anything is written) or when a member yields more
// than it declares (as soon as it does).
void _extract_archive(const std::filesystem::path& zip, const std::filesystem::path& dest,
                      const ArchiveLimits& limits = {});

}  // namespace tavlin
