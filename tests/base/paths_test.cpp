// Where the data folder is, by environment.
#include "base/paths.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tavlin {
namespace {

TEST(Paths, DataFolderFollowsTheEnvironment) {
  test::TempDir dir;
  const std::string appdata = (dir / "roaming").string();
  const std::string xdg = (dir / "xdg").string();
  const std::string home = (dir / "home").string();
  struct row {
    std::optional<std::string> appdata, xdg;
    std::filesystem::path expected;
  };
  for (const row& r : std::vector<row>{
           {appdata, xdg, dir / "roaming" / "Tavlin"},
           {std::nullopt, xdg, dir / "xdg" / "Tavlin"},
           {std::nullopt, std::nullopt, dir / "home" / ".local" / "share" / "Tavlin"},
           {std::string(""), std::nullopt, dir / "home" / ".local" / "share" / "Tavlin"},
       }) {
    test::EnvGuard a("APPDATA", r.appdata), x("XDG_DATA_HOME", r.xdg), h("HOME", home);
    EXPECT_EQ(get_appdata_dir(), r.expected);
    EXPECT_TRUE(std::filesystem::is_directory(r.expected));  // created with its parents
    EXPECT_EQ(get_config_path(), r.expected / "config.json");
    EXPECT_EQ(get_log_path(), r.expected / "tavlin.log");
    EXPECT_EQ(get_appdata_dir(), r.expected);  // an existing folder is fine
  }
}

TEST(Paths, ResourcesAreFoundBesideTheProgramOfABuild) {
  // Test programs live at the top of the build tree, beside the copied page.
  EXPECT_TRUE(std::filesystem::exists(resource_base_dir() / "web"));
}

}  // namespace
}  // namespace tavlin
