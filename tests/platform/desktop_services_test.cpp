// The default browser and the file manager through GIO, with the desktop's associations
// pointing at a stand-in program that writes down what it was asked to open.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/linux/gio_desktop_services.h"
#include "platform/window_session.h"
#include "support/temp_dir.h"

namespace tavlin {
namespace {

using test::WindowSession;

TEST(DesktopServices, OpensOnlyWebAddressesAndExistingFolders) {
  TAVLIN_NEED_DESKTOP();
  const auto& session = *WindowSession::current();
  session.clear_opened();
  test::TempDir dir;
  const auto folder = dir / "extension";
  std::filesystem::create_directories(folder);
  test::write_file(dir / "file.txt", "x");
  GioDesktopServices desktop;

  struct Case {
    std::string url;
    bool opens;
  };
  const std::vector<Case> urls = {
      {"https://example.com/a?b=1&c=%C3%B1", true},
      {"HTTP://EXAMPLE.COM/Mayus", true},  // the scheme in any case; the text as given
      {"http://127.0.0.1:8080/", true},
      {"mailto:alguien@example.com", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<p>x</p>", false},
      {"ftp://example.com/", false},
      {"https://", false},
      {"https://example.com/\nsegunda-linea", false},
      {" https://example.com/", false},  // trimming is the caller's step
  };
  std::vector<std::string> expected;
  for (const auto& c : urls) {
    EXPECT_EQ(desktop.open_url(c.url), c.opens) << c.url;
    if (c.opens) expected.push_back(c.url);
  }

  EXPECT_TRUE(desktop.open_folder(folder));
  expected.push_back(folder.string());  // GIO hands a local folder over as its path
  EXPECT_FALSE(desktop.open_folder(dir / "missing"));
  EXPECT_FALSE(desktop.open_folder(dir / "file.txt"));
  EXPECT_FALSE(desktop.open_folder(""));

  EXPECT_TRUE(test::eventually([&] { return session.opened().size() >= expected.size(); }));
  // Each launch runs on its own, so only the set is certain, not the order.
  auto opened = session.opened();
  std::sort(opened.begin(), opened.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(opened, expected);
}

TEST(DesktopServices, OpensALocalPageInTheBrowserNotInTheHtmlEditor) {
  TAVLIN_NEED_DESKTOP();
  const auto& session = *WindowSession::current();
  session.clear_opened();
  test::TempDir dir;
  const auto page = dir / "open-page.html";
  test::write_file(page, "<!doctype html><p>x</p>");
  std::filesystem::create_directories(dir / "folder");
  GioDesktopServices desktop;

  EXPECT_FALSE(desktop.open_page_file(dir / "missing.html"));
  EXPECT_FALSE(desktop.open_page_file(dir / "folder"));
  EXPECT_FALSE(desktop.open_page_file(""));
  ASSERT_TRUE(desktop.open_page_file(page));
  EXPECT_TRUE(test::eventually([&] { return !session.opened().empty(); }));
  // The browser's stand-in got the file by its name (GIO hands a local file over as its path).
  EXPECT_EQ(session.opened(), std::vector<std::string>{page.string()});
}

}  // namespace
}  // namespace tavlin
