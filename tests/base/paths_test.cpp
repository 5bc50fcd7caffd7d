// Where the data folder is, by environment.
#include "base/paths.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tavlin {
namespace {

TEST(Paths, DataFolderFollowsTheEnvironment) {
  test::TempDir dir;
  // A user name outside ASCII (and outside the ANSI code page) in every folder.
  const std::filesystem::path user = dir.path() / path_from_text("Usuario ñandú ✓");
  const std::string appdata = path_text(user / "roaming");
  const std::string xdg = path_text(user / "xdg");
  const std::string home = path_text(user / "home");
  struct row {
    std::optional<std::string> appdata, xdg;
    std::filesystem::path expected;
  };
  // Linux: the XDG data folder, then ~/.local/share. Windows: the profile folder (the home
  // of a Windows user; HOME is set here to a folder that must not be taken).
#ifdef _WIN32
  const char* home_variable = "USERPROFILE";
  const std::filesystem::path bare = user / "home" / "Tavlin";
  const std::filesystem::path without_appdata = bare;
  test::EnvGuard stray_home("HOME", path_text(user / "posix-home"));
#else
  const char* home_variable = "HOME";
  const std::filesystem::path bare = user / "home" / ".local" / "share" / "Tavlin";
  const std::filesystem::path without_appdata = user / "xdg" / "Tavlin";
#endif
  for (const row& r : std::vector<row>{
           {appdata, xdg, user / "roaming" / "Tavlin"},
           {std::nullopt, xdg, without_appdata},
           {std::nullopt, std::nullopt, bare},
           {std::string(""), std::nullopt, bare},
       }) {
    test::EnvGuard a("APPDATA", r.appdata), x("XDG_DATA_HOME", r.xdg), h(home_variable, home);
    EXPECT_EQ(get_appdata_dir(), r.expected);
    EXPECT_TRUE(std::filesystem::is_directory(r.expected));  // created with its parents
    EXPECT_EQ(get_config_path(), r.expected / "config.json");
    EXPECT_EQ(get_log_path(), r.expected / "tavlin.log");
    EXPECT_EQ(get_appdata_dir(), r.expected);  // an existing folder is fine
  }
}

#ifndef _WIN32
TEST(Paths, TheShortcutsCommandNamesThisProgramAsPathFindsItOrByItsFullPath) {
  test::TempDir dir;
  namespace fs = std::filesystem;
  const auto make = [&](const std::string& rel) {
    const fs::path p = dir.path() / rel;
    fs::create_directories(p.parent_path());
    test::write_file(p, "#!/bin/sh\n");
    return p;
  };
  const fs::path program = make("opt/bin/tavlin");
  const fs::path spaced = make("Mis programas/l'app/tavlin");
  make("usr/bin/tavlin");  // another program of the same name
  fs::create_directories(dir.path() / "link");
  fs::create_symlink(program, dir.path() / "link" / "tavlin");
  const std::string d = path_text(dir.path());
  struct row {
    fs::path program;
    std::string path_env, expected;
  };
  for (const row& r : std::vector<row>{
           {program, d + "/empty::" + d + "/opt/bin", "tavlin --trigger"},
           {program, d + "/link", "tavlin --trigger"},  // the same program through a link
           {program, "", path_text(program) + " --trigger"},
           // Another "tavlin" comes first on PATH: it would be the one the shortcut runs.
           {program, d + "/usr/bin:" + d + "/opt/bin", path_text(program) + " --trigger"},
           {spaced, d + "/usr/bin", "'" + d + "/Mis programas/l'\\''app/tavlin' --trigger"},
       }) {
    EXPECT_EQ(trigger_command(r.program, r.path_env), r.expected) << r.path_env;
  }
}
#else
TEST(Paths, TheShortcutsCommandNamesThisProgramAsPathFindsItOrByItsQuotedFullPath) {
  test::TempDir dir;
  namespace fs = std::filesystem;
  const auto make = [&](const std::string& rel) {
    const fs::path p = dir.path() / rel;
    fs::create_directories(p.parent_path());
    test::write_file(p, "");
    return p;
  };
  const fs::path program = make("Mis programas/Tavlin/Tavlin.exe");
  make("Otro/tavlin.exe");  // another program of the same name
  const std::string d = path_text(dir.path());
  struct row {
    std::string path_env, expected;
  };
  // A folder of PATH is a drive path ("C:\\…"): the list is split at ';' alone.
  for (const row& r : std::vector<row>{
           {d + "\\Vacía;;" + d + "\\Mis programas\\Tavlin", "tavlin --trigger"},
           {"", "\"" + path_text(program) + "\" --trigger"},
           {d + "\\Otro;" + d + "\\Mis programas\\Tavlin",
            "\"" + path_text(program) + "\" --trigger"},
       }) {
    EXPECT_EQ(trigger_command(program, r.path_env), r.expected) << r.path_env;
  }
}
#endif

TEST(Paths, ResourcesAreFoundBesideTheProgramOfABuild) {
  // Test programs live at the top of the build tree, beside the copied page.
  EXPECT_TRUE(std::filesystem::exists(resource_base_dir() / "web" / "index.html"));
  EXPECT_TRUE(resource_search().has_page);
}

TEST(Paths, AnInstalledProgramLooksInItsShareFolderAndOnlyADevelopmentBuildInTheSources) {
  const std::filesystem::path bin = "/opt/tavlin/bin";
  std::vector<std::filesystem::path> expected{bin, "/opt/tavlin/share/tavlin"};
  if (TAVLIN_TEST_SOURCE_RESOURCES) expected.emplace_back(TAVLIN_SOURCE_DIR);
  EXPECT_EQ(resource_candidates(bin), expected);
}

TEST(Paths, TheFirstFolderWithThePageWinsAndAMissingPageNamesEveryFolderSearched) {
  test::TempDir dir;
  const auto beside = dir / "bin", share = dir / "share", source = dir / "src";
  std::filesystem::create_directories(beside / "web");  // a web folder without its page
  test::write_file(beside / "web" / "app.js", "");
  struct row {
    const char* name;
    std::vector<std::filesystem::path> with_page;
    std::filesystem::path expected;
    bool has_page;
  };
  for (const row& r : std::vector<row>{
           {"beside", {beside, share, source}, beside, true},
           {"share", {share, source}, share, true},
           {"source", {source}, source, true},
           {"none", {}, source, false},
       }) {
    for (const auto& d : {beside, share, source}) std::filesystem::remove(d / "web" / "index.html");
    for (const auto& d : r.with_page) {
      std::filesystem::create_directories(d / "web");
      test::write_file(d / "web" / "index.html", "<html></html>");
    }
    const ResourceSearch found = find_resources({beside, share, source});
    EXPECT_EQ(found.dir, r.expected) << r.name;
    EXPECT_EQ(found.has_page, r.has_page) << r.name;
    EXPECT_EQ(found.searched, (std::vector<std::filesystem::path>{beside, share, source}));
  }
  const ResourceSearch none = find_resources({beside, share, source});
  EXPECT_EQ(missing_page_message(none),
            "No se encontró la página (web/index.html) en ninguna de estas carpetas: " +
                beside.string() + ", " + share.string() + ", " + source.string());
}

}  // namespace
}  // namespace tavlin
