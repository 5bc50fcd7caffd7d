// scripts/package-windows against the updater it feeds: the archive it writes (from a
// stand-in build folder, as the Windows program is built elsewhere) holds Tavlin.exe at
// its root with the build's page (the files the build lists: its bundles, not the modules
// they hold nor a stale file in the build's web folder) and the extension beside it, and the
// signature it makes with openssl from an Ed25519 key is one the updater's own check takes,
// with the public key the script prints, over real HTTP on loopback. A missing program or
// page is refused by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "base/errors.h"
#include "platform/null/null_update_handover.h"
#include "support/loopback_server.h"
#include "support/process.h"
#include "support/signed_archive.h"
#include "support/temp_dir.h"
#include "update/self_update.h"

namespace tavlin {
namespace {

namespace fs = std::filesystem;

const std::string SCRIPT = std::string(TAVLIN_SOURCE_DIR) + "/scripts/package-windows";

class PackageWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(build);
    test::write_file(build / "Tavlin.exe", "MZ stand-in for the Windows program");
    test::write_file(build / "extra.dll", "MZ a library beside it");
    test::write_file(build / "notes.txt", "not part of the package");
    // This build's copy of the page (its bundles in the entries' place, the modules and
    // sheets they hold beside them) with its list of the page's files, and a module an
    // older build left there.
    fs::copy(fs::path(TAVLIN_BUILD_DIR) / "web", build / "web", fs::copy_options::recursive);
    fs::copy_file(fs::path(TAVLIN_BUILD_DIR) / "web-files.txt", build / "web-files.txt");
    test::write_file(build / "web" / "i18n.js", "// an entry of an older page\n");
    const auto made = test::run_command("openssl genpkey -algorithm ed25519 -out " +
                                        test::shell_quote(key.string()) + " 2>&1");
    ASSERT_EQ(made.exit_code, 0) << made.output;
  }

  test::CommandResult package(const std::string& extra) const {
    return test::run_command(test::shell_quote(SCRIPT) + " --build-dir " +
                             test::shell_quote(build.string()) + extra + " 2>&1");
  }

  test::TempDir dir;
  fs::path build = dir / "windows build";
  fs::path key = dir / "clave privada.pem";
};

TEST_F(PackageWindowsTest, TheSignedArchiveIsOneTheUpdaterStages) {
  const auto r = package(" --key " + test::shell_quote(key.string()));
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const std::string marker = "update_public_key: ";
  const auto at = r.output.find(marker);
  ASSERT_NE(at, std::string::npos) << r.output;
  const std::string public_key =
      r.output.substr(at + marker.size(), r.output.find('\n', at) - at - marker.size());

  const std::string archive = test::read_file(build / "Tavlin.zip");
  const std::string signature = test::read_file(build / "Tavlin.zip.sig");
  EXPECT_EQ(signature.back(), '\n');
  // The updater's own checks of the archive: readable, intact, Tavlin.exe at the root.
  EXPECT_NO_THROW(
      _validate_archive({reinterpret_cast<const unsigned char*>(archive.data()), archive.size()}));

  test::LoopbackServer site;
  site.reply("GET", "/Tavlin.zip", test::Reply(200, archive, "application/zip"));
  site.reply("GET", "/Tavlin.zip.sig", test::Reply(200, signature, "text/plain"));
  Settings settings;
  settings.site_url = site.url();
  settings.update_public_key = public_key;
  const fs::path data = dir / "datos";
  SelfUpdater updater(settings, std::make_shared<NullUpdateHandover>(), data, dir / "install");
  const fs::path staged = updater.download();
  EXPECT_EQ(test::read_file(staged), archive);

  // What is inside, as the installation folder is to hold it.
  const fs::path out = dir / "unpacked";
  fs::create_directories(out);
  _extract_archive(staged, out);
  EXPECT_EQ(test::read_file(out / "Tavlin.exe"), "MZ stand-in for the Windows program");
  EXPECT_EQ(test::read_file(out / "extra.dll"), "MZ a library beside it");
  EXPECT_FALSE(fs::exists(out / "notes.txt"));
  // The page's folder holds exactly what the page asks for, as the build made it.
  std::set<std::string> page;
  for (const auto& e : fs::recursive_directory_iterator(out / "web")) {
    if (!e.is_directory()) page.insert(fs::relative(e.path(), out / "web").generic_string());
  }
  EXPECT_EQ(page, (std::set<std::string>{"app.js", "index.html", "js/early.js", "style.css"}));
  for (const std::string& file : page) {
    EXPECT_EQ(test::read_file(out / "web" / file), test::read_file(build / "web" / file)) << file;
  }
  EXPECT_EQ(test::read_file(out / "extension/manifest.json"),
            test::read_file(fs::path(TAVLIN_SOURCE_DIR) / "extension/manifest.json"));

  // Signed with another key, the same archive is refused.
  Settings other = settings;
  const test::KeyPair other_keys;
  other.update_public_key = other_keys.public_b64();
  SelfUpdater wrong(other, std::make_shared<NullUpdateHandover>(), dir / "otros", dir / "install");
  try {
    wrong.download();
    ADD_FAILURE() << "an archive signed with another key was staged";
  } catch (const UserError& e) {
    EXPECT_EQ(std::string(e.what()), "La firma de la actualización no es válida; no se instalará.");
  }
}

TEST_F(PackageWindowsTest, WithoutAKeyOnlyTheArchiveIsWritten) {
  const auto r = package("");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(fs::exists(build / "Tavlin.zip"));
  EXPECT_FALSE(fs::exists(build / "Tavlin.zip.sig"));
  EXPECT_EQ(r.output.find("update_public_key"), std::string::npos) << r.output;
}

// A build without its program, its bundled page or its list of the page's files is refused,
// naming the file.
TEST_F(PackageWindowsTest, AMissingProgramOrPageIsNamedAndNothingIsWritten) {
  for (const char* missing : {"Tavlin.exe", "web/app.js", "web/js/early.js", "web-files.txt"}) {
    SCOPED_TRACE(missing);
    fs::remove_all(build);
    SetUp();
    fs::remove(build / missing);
    const auto r = package(" --key " + test::shell_quote(key.string()));
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.output.find((build / missing).string() + " is missing"), std::string::npos)
        << r.output;
    EXPECT_FALSE(fs::exists(build / "Tavlin.zip"));
    EXPECT_FALSE(fs::exists(build / "Tavlin.zip.sig"));
  }
}

}  // namespace
}  // namespace tavlin
