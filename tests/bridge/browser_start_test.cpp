// The browser's start file: the page that forwards to the bridge's address, written for the
// user alone in the data folder, handed to the browser by its name and removed at the end.
#include "bridge/browser_start.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>

#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "tools_fixture.h"

namespace tavlin::test {
namespace {

namespace fs = std::filesystem;

const std::string PAGE = "http://127.0.0.1:8123/#token=0123456789abcdef";

// The file's mode; on Windows, whose data folder carries the user's ACL, 0600 for a file
// that is there.
unsigned mode_of(const fs::path& file) {
#ifdef _WIN32
  return fs::is_regular_file(file) ? 0600u : 0u;
#else
  struct stat st {};
  if (lstat(file.c_str(), &st) != 0) return 0;
  return static_cast<unsigned>(st.st_mode & 07777);
#endif
}

TEST(BrowserStartPage, ForwardsToThePageWithoutReferrerOrHistoryEntry) {
  const std::string html = browser_start_page(PAGE);
  EXPECT_NE(html.find("<script>location.replace(\"" + PAGE + "\");</script>"), std::string::npos);
  EXPECT_NE(html.find("<meta http-equiv=\"refresh\" content=\"0; url=" + PAGE + "\">"),
            std::string::npos);
  EXPECT_NE(html.find("<meta name=\"referrer\" content=\"no-referrer\">"), std::string::npos);
  EXPECT_NE(html.find("<a href=\"" + PAGE + "\" rel=\"noreferrer\">"), std::string::npos);
}

TEST(BrowserStartPage, RefusesAddressesThatAreNotTheBridgesOwn) {
  for (const std::string url : {
           "",
           "javascript:alert(1)",
           "file:///etc/passwd",
           "http://127.0.0.1:8123/#token=a\"><script>alert(1)</script>",
           "http://127.0.0.1:8123/#token=a');alert('1",
           "http://127.0.0.1:8123/#token=a&b=<c>",
           "http://127.0.0.1:8123/#token=a b",
           "http://127.0.0.1:8123/#token=a\nb",
       }) {
    EXPECT_THROW(browser_start_page(url), std::invalid_argument) << url;
  }
}

TEST(BrowserStart, WritesTheFileForTheUserAloneOpensItByNameAndRemovesIt) {
  TempDir dir;
  auto desktop = std::make_shared<RecordingDesktopServices>();
  const auto file = dir / BROWSER_START_FILE_NAME;
  // Whatever an earlier run left at the name, even a link, is replaced and not followed.
  write_file(dir / "elsewhere.html", "ajeno");
#ifdef _WIN32
  write_file(file, "ajeno");  // making links needs a privilege on Windows
#else
  fs::permissions(dir / "elsewhere.html", fs::perms::all);
  fs::create_symlink(dir / "elsewhere.html", file);
#endif

  BrowserStart start(file, PAGE, desktop);
  ASSERT_TRUE(start.open());
  EXPECT_EQ(desktop->pages(), std::vector<fs::path>{file});
  EXPECT_TRUE(desktop->urls().empty());
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(read_file(file), browser_start_page(PAGE));
  EXPECT_EQ(read_file(dir / "elsewhere.html"), "ajeno");

  // Again: the same file; gone meanwhile: written anew.
  ASSERT_TRUE(start.open());
  fs::remove(file);
  ASSERT_TRUE(start.open());
  EXPECT_EQ(desktop->pages(), (std::vector<fs::path>{file, file, file}));
  EXPECT_EQ(mode_of(file), 0600u);

  start.remove();
  EXPECT_FALSE(fs::exists(file));
}

// What the window host hands its browser: the file, written without any browser started.
TEST(BrowserStart, WriteMakesTheFileForTheWindowHostWithoutOpeningIt) {
  TempDir dir;
  auto desktop = std::make_shared<RecordingDesktopServices>();
  BrowserStart start(dir / BROWSER_START_FILE_NAME, PAGE, desktop);
  EXPECT_EQ(start.write(), dir / BROWSER_START_FILE_NAME);
  EXPECT_EQ(read_file(dir / BROWSER_START_FILE_NAME), browser_start_page(PAGE));
  EXPECT_TRUE(desktop->pages().empty());
  LogCapture logs;
  BrowserStart unwritable(dir / "missing" / BROWSER_START_FILE_NAME, PAGE, desktop);
  EXPECT_EQ(unwritable.write(), std::nullopt);
  EXPECT_TRUE(logs.contains("No se pudo escribir la página de inicio"));
}

TEST(BrowserStart, ABrowserThatDoesNotStartOrAFileThatCannotBeWrittenAnswerFalse) {
  TempDir dir;
  auto desktop = std::make_shared<RecordingDesktopServices>();
  desktop->answer = false;
  BrowserStart refused(dir / BROWSER_START_FILE_NAME, PAGE, desktop);
  EXPECT_FALSE(refused.open());
  EXPECT_EQ(desktop->pages().size(), 1u);

  desktop->answer = true;
  LogCapture logs;
  BrowserStart unwritable(dir / "missing" / BROWSER_START_FILE_NAME, PAGE, desktop);
  EXPECT_FALSE(unwritable.open());
  EXPECT_TRUE(logs.contains("No se pudo escribir la página de inicio"));
  EXPECT_EQ(desktop->pages().size(), 1u);  // the browser is not started on nothing
}

}  // namespace
}  // namespace tavlin::test
