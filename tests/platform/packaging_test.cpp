// The desktop entry and the icon as the desktop reads them (GLib's own desktop-entry reader
// and the toolkit's SVG loader), and an installed copy: `cmake --install` into a private
// prefix, the program started from there.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>

#include "app/version.h"
#include "base/json_text.h"
#include "support/bridge_client.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tavlin {
namespace {

const std::filesystem::path PACKAGING = std::filesystem::path(TAVLIN_SOURCE_DIR) / "packaging";

std::string text_of(const char* s) {
  return s != nullptr ? s : "";
}

TEST(Packaging, TheDesktopEntryStartsTavlinWithItsIconAndWindowClass) {
  // GLib takes an entry only when its program is on the PATH, as after an installation.
  test::TempDir bin;
  test::write_file(bin / "tavlin", "#!/bin/sh\n");
  std::filesystem::permissions(bin / "tavlin", std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  test::EnvGuard on_path("PATH", bin.path().string() + ":" + (path != nullptr ? path : ""));

  const auto file = PACKAGING / "tavlin.desktop";
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(file.c_str());
  ASSERT_NE(info, nullptr) << "GLib refused the desktop entry";
  std::unique_ptr<GDesktopAppInfo, decltype(&g_object_unref)> owned(info, &g_object_unref);
  auto* app = reinterpret_cast<GAppInfo*>(info);
  EXPECT_EQ(text_of(g_app_info_get_name(app)), "Tavlin");
  EXPECT_EQ(text_of(g_app_info_get_executable(app)), "tavlin");
  EXPECT_EQ(text_of(g_app_info_get_commandline(app)), "tavlin");
  GIcon* icon = g_app_info_get_icon(app);
  ASSERT_NE(icon, nullptr);
  gchar* icon_name = g_icon_to_string(icon);
  EXPECT_EQ(text_of(icon_name), "tavlin");
  g_free(icon_name);
  EXPECT_EQ(text_of(g_desktop_app_info_get_startup_wm_class(info)), "Tavlin");
  EXPECT_FALSE(g_desktop_app_info_get_nodisplay(info));
  EXPECT_TRUE(g_desktop_app_info_get_boolean(info, "StartupNotify"));
  EXPECT_FALSE(g_desktop_app_info_get_boolean(info, "Terminal"));
}

TEST(Packaging, TheIconDrawsAtTheSizesLaunchersUse) {
  const auto svg = PACKAGING / "icons/hicolor/scalable/apps/tavlin.svg";
  for (const int size : {16, 48, 256}) {
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_size(svg.c_str(), size, size, &error);
    ASSERT_NE(pixbuf, nullptr) << (error != nullptr ? error->message : "");
    std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> owned(pixbuf, &g_object_unref);
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), size);
    EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), size);
    // The tile covers the middle; the rounded corners stay clear.
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf));
    const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    auto alpha = [&](int x, int y) {
      return pixels[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4 + 3];
    };
    EXPECT_EQ(alpha(size / 2, size / 2), 255) << size;
    EXPECT_EQ(alpha(0, 0), 0) << size;
  }
}

// Every file under `root` with its size.
std::map<std::string, std::uintmax_t> tree_of(const std::filesystem::path& root) {
  std::map<std::string, std::uintmax_t> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    const auto rel = std::filesystem::relative(e.path(), root).string();
    files[rel] = e.is_regular_file() ? e.file_size() : 0;
  }
  return files;
}

TEST(Packaging, AnInstalledCopyServesItsPageFromItsPrefixAndWritesNothingThere) {
  test::TempDir root;
  const auto prefix = root / "usr";
  const auto install = test::run_command(test::shell_quote(TAVLIN_CMAKE) + " --install " +
                                         test::shell_quote(TAVLIN_BUILD_DIR) + " --prefix " +
                                         test::shell_quote(prefix.string()) + " 2>&1");
  ASSERT_EQ(install.exit_code, 0) << install.output;
  for (const char* file :
       {"bin/tavlin", "share/tavlin/web/index.html", "share/tavlin/web/app.js",
        "share/tavlin/web/js/early.js", "share/tavlin/web/style.css",
        "share/tavlin/extension/manifest.json", "share/applications/tavlin.desktop",
        "share/icons/hicolor/scalable/apps/tavlin.svg", TAVLIN_INSTALLED_WINDOW_MODULE}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(prefix / file)) << file;
  }
  // The page's folder holds exactly what the page asks for: no module or sheet the bundles
  // already hold, nothing else the build's web folder has.
  const auto web = prefix / "share/tavlin/web";
  std::set<std::string> page_files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(web)) {
    if (!e.is_directory())
      page_files.insert(std::filesystem::relative(e.path(), web).generic_string());
  }
  EXPECT_EQ(page_files,
            (std::set<std::string>{"app.js", "index.html", "js/early.js", "style.css"}));
  // ...and every file its document names is there.
  const std::string html = test::read_file(web / "index.html");
  const std::regex named(R"re((?:src|href)="([^"?#:]+)(?:[?#][^"]*)?")re");
  int names = 0;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), named);
       it != std::sregex_iterator(); ++it, ++names) {
    EXPECT_EQ(page_files.count((*it)[1].str()), 1u) << (*it)[1].str();
  }
  EXPECT_GE(names, 3);
  // The page's scripts and style sheet installed as the build bundled them, each one file.
  for (const char* bundle : {"app.js", "style.css"}) {
    const std::string text = test::read_file(prefix / "share/tavlin/web" / bundle);
    EXPECT_EQ(text, test::read_file(std::filesystem::path(TAVLIN_BUILD_DIR) / "web" / bundle))
        << bundle;
    EXPECT_EQ(text.find("@import"), std::string::npos) << bundle;
    EXPECT_EQ(text.find("import \"./js/"), std::string::npos) << bundle;
  }
  const auto installed = tree_of(prefix);

  const auto data = root / "appdata" / "Tavlin";
  const pid_t pid = test::spawn(
      {(prefix / "bin" / "tavlin").string()},
      test::SpawnOptions().with_env({"APPDATA=" + (root / "appdata").string(), "TAVLIN_UI=none"}));
  ASSERT_GT(pid, 0);
  if (!test::wait_for_file(data / "runtime.json")) {
    kill(pid, SIGKILL);
    test::wait_exit(pid, 5);
    FAIL() << "runtime.json never appeared";
  }
  const ordered_json rt = parse_json(test::read_file(data / "runtime.json"));
  test::BridgeClient client(rt["port"].get<int>(), rt["token"].get<std::string>());
  const test::BridgeReply page = client.get("/");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.text.find(std::string("src=\"app.js?v=") + APP_VERSION + "\""), std::string::npos);
  EXPECT_EQ(client.get("/app.js").text, test::read_file(prefix / "share/tavlin/web/app.js"));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  const int status = test::wait_exit(pid, 20);
  EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  // It read its resources from the share folder of its prefix, logged no error, and left
  // the prefix as it was installed.
  const std::string log = test::read_file(data / "tavlin.log");
  EXPECT_NE(log.find("Recursos en " + (prefix / "share" / "tavlin").string() + ";"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
  EXPECT_EQ(tree_of(prefix), installed);
}

}  // namespace
}  // namespace tavlin
