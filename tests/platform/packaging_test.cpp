// The desktop entry and the icon as the desktop reads them: GLib's own desktop-entry reader
// and the toolkit's SVG loader.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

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

}  // namespace
}  // namespace tavlin
