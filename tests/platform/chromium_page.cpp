/*
 * Serves one page from a loopback server and opens it in a Chromium started as a child process.
 * The page's script reports by POST, and the server's record of requests is the only state the
 * readers use: posted filters it by path and last takes its newest entry. The routes are set
 * before the browser starts, so that its first request finds the page.
 */
#include "platform/chromium_page.h"

#include "support/temp_dir.h"

namespace tavlin::test {

std::optional<std::string> ChromiumPage::missing() {
  if (run_command("command -v chromium >/dev/null").exit_code != 0) {
    return "chromium is not installed";
  }
  return std::nullopt;
}

ChromiumPage::ChromiumPage(const std::filesystem::path& dir, const std::string& html) : dir_(dir) {
  std::filesystem::create_directories(dir);
  server_.reply("GET", "/", Reply(200, html, "text/html; charset=utf-8"));
  // The page may report to these three paths; 204 answers without a body, which leaves the page as
  // it is.
  for (const char* path : {"/value", "/sent", "/focus"}) server_.reply("POST", path, Reply(204));
  // No sandbox (the tests may run as root), no GPU (headless), and no name resolved but the
  // loopback, so the browser's own requests go nowhere.
  chromium_ = std::make_unique<Child>(
      std::vector<std::string>{
          "chromium", "--ozone-platform=wayland", "--no-sandbox", "--no-first-run", "--disable-gpu",
          "--password-store=basic", "--disable-extensions",
          "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
          "--user-data-dir=" + (dir / "profile").string(), "--app=" + server_.url() + "/"},
      SpawnOptions().output_to(dir / "chromium.log"));
}

std::vector<std::string> ChromiumPage::posted(const std::string& path) const {
  std::vector<std::string> out;
  for (const auto& r : server_.requests()) {
    if (r.method == "POST" && r.path == path) out.push_back(r.body);
  }
  return out;
}

std::optional<std::string> ChromiumPage::last(const std::string& path) const {
  auto all = posted(path);
  // Nothing means no post so far, unlike a post with an empty body.
  if (all.empty()) return std::nullopt;
  return all.back();
}

std::string ChromiumPage::log() const {
  return read_file(dir_ / "chromium.log");
}

}  // namespace tavlin::test
