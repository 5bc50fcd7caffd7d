// The log file: record format, the noise filter, rotation, the size rule at start,
// whole lines from many threads and an error's details on the following lines.
#include "base/logging.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "support/temp_dir.h"

namespace tavlin {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty list, so callers check the size before they index
// into it.
std::vector<std::string> lines_of(const fs::path& p) {
  std::vector<std::string> out;
  std::ifstream in(p);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(Logging, RecordFormatLevelsAndThreshold) {
  test::TempDir dir;
  logging::setup_logging(dir / "tavlin.log");
  auto log = logging::get("engine");
  // Debug lies below the threshold, which is why five calls leave four lines.
  log->debug("never written");
  log->info("hola ñ");
  log->warn("cuidado");
  log->error("falló");
  log->critical("grave");
  // Records may still be buffered; without the flush the file could be read before they reach it.
  logging::flush();
  const auto lines = lines_of(dir / "tavlin.log");
  ASSERT_EQ(lines.size(), 4u);
  // The whole line has to match, with a comma before the milliseconds and the level names in
  // capitals, WARNING spelled out.
  const std::regex format(
      R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3} \[(INFO|WARNING|ERROR|CRITICAL)\] tavlin\.engine: .+$)");
  for (const auto& l : lines) EXPECT_TRUE(std::regex_match(l, format)) << l;
  EXPECT_NE(lines[0].find("[INFO] tavlin.engine: hola ñ"), std::string::npos);
  EXPECT_NE(lines[1].find("[WARNING]"), std::string::npos);
  EXPECT_NE(lines[3].find("[CRITICAL]"), std::string::npos);
}

TEST(Logging, NoiseNeverReachesTheFile) {
  test::TempDir dir;
  logging::setup_logging(dir / "tavlin.log");
  // Noise is matched anywhere in the message, so the letters around the word do not save the
  // record.
  logging::get("webapi")->info("xxCanGoBackxx happened");
  logging::get("webapi")->info("ICoreWebView2 failed");
  // This record is dropped although it is critical: a high level is no way past the filter.
  logging::get_named(std::string(logging::WEBVIEW_LOGGER))->critical("host internals");
  logging::get("webapi")->info("kept");
  logging::flush();
  const auto lines = lines_of(dir / "tavlin.log");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("kept"), std::string::npos);
  EXPECT_TRUE(logging::is_noise("tavlin.x", "DefaultFont"));
  EXPECT_FALSE(logging::is_noise("tavlin.x", "canGoBack"));  // case-sensitive
}

TEST(Logging, RotatesToNumberedBackupsBeforeTheLimitIsPassed) {
  test::TempDir dir;
  const auto file = dir / "tavlin.log";
  logging::setup_logging(file);
  auto log = logging::get("store");
  // Each record comes to a little over 1000 bytes with its header, so 4000 of them write more than
  // 4 MB, enough for at least two rotations.
  const std::string payload(999, 'x');
  for (int i = 0; i < 4000; ++i) log->info("{} {}", i, payload);
  logging::flush();
  ASSERT_TRUE(fs::exists(fs::path(file.string() + ".1")));
  ASSERT_TRUE(fs::exists(fs::path(file.string() + ".2")));
  EXPECT_FALSE(fs::exists(fs::path(file.string() + ".3")));
  for (const char* suffix : {"", ".1", ".2"}) {
    EXPECT_LE(fs::file_size(file.string() + suffix), logging::LOG_MAX_BYTES) << suffix;
#ifndef _WIN32
    // Each file, the ones started at a rotation too, is the user's alone (on Windows the
    // data folder's ACL keeps it so; the C runtime's mode bits say nothing about that).
    EXPECT_EQ(fs::status(file.string() + suffix).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << suffix;
#endif
  }
  // The newest record is in the current file, older ones in .1 then .2, none split.
  const auto current = lines_of(file), older = lines_of(file.string() + ".1");
  EXPECT_NE(current.back().find("3999 "), std::string::npos);
  // The colons in the time are followed by digits, so the first ": " is the one that ends the
  // header. What follows is the record's number, and stoi stops at the space after it:
  // "tavlin.store: 2500 xxx" gives 2500.
  const int first_current = std::stoi(current.front().substr(current.front().find(": ") + 2));
  const int last_older = std::stoi(older.back().substr(older.back().find(": ") + 2));
  // Consecutive numbers on the two sides of a rotation show that no record was lost, repeated or
  // written to both files.
  EXPECT_EQ(last_older + 1, first_current);
}

TEST(Logging, ALogFileThatCannotBeOpenedLeavesStderrWithAnErrorNamingIt) {
  test::TempDir dir;
  // A plain file stands where the log's folder should be, so the open fails whatever rights the
  // user running the test has.
  test::write_file(dir / "not-a-folder", "");
  const auto file = dir / "not-a-folder" / "tavlin.log";
  // Capturing starts before the setup, because the error about the log file is reported during it.
  testing::internal::CaptureStderr();
  logging::setup_logging(file);
  logging::get("engine")->info("sigue");
  logging::flush();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[ERROR] tavlin.main_web: No se pudo abrir el registro " + file.string()),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("[INFO] tavlin.engine: sigue"), std::string::npos) << err;
}

TEST(Logging, OversizedLogIsDeletedAtStartAndTheLimitItselfIsKept) {
  test::TempDir dir;
  const auto file = dir / "tavlin.log";
  // One byte above the bound is deleted, exactly the bound is kept.
  for (auto [size, kept] : std::vector<std::pair<std::uintmax_t, bool>>{
           {logging::LOG_DELETE_ABOVE_BYTES + 1, false}, {logging::LOG_DELETE_ABOVE_BYTES, true}}) {
    test::write_file(file, std::string(size, 'a'));
    logging::setup_logging(file);
    // The setup may already have started a new, smaller log at this path, so existence alone
    // proves nothing; the old content counts as kept when the size is still there.
    EXPECT_EQ(fs::exists(file) && fs::file_size(file) >= size, kept) << size;
  }
}

TEST(Logging, ManyThreadsWriteWholeLinesAndErrorsCarryTheirDetails) {
  test::TempDir dir;
  logging::setup_logging(dir / "tavlin.log");
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      // Eight threads share three names, so the same logger and different ones are both used at
      // once, and get() itself is called concurrently.
      auto log = logging::get("t" + std::to_string(t % 3));
      for (int i = 0; i < 300; ++i) log->info("thread {} line {} {}", t, i, std::string(40, 'z'));
    });
  }
  for (auto& th : threads) th.join();
  logging::log_error(logging::get("profiles"), spdlog::level::err, "Error guardando config",
                     std::runtime_error("disco lleno"));
  logging::flush();
  const auto lines = lines_of(dir / "tavlin.log");
  // 2400 thread records of one line each, plus two lines for the error: its message and the
  // exception's details.
  ASSERT_EQ(lines.size(), 8u * 300u + 2u);
  // The order between threads is left open. The pattern covers the line from start to end, so two
  // records mixed into one line would not match.
  const std::regex whole(R"(^.* \[INFO\] tavlin\.t\d: thread \d line \d+ z{40}$)");
  // Adding 2 to the index rather than subtracting it from the unsigned size cannot wrap around,
  // and leaves out the two lines of the error, checked below.
  for (std::size_t i = 0; i + 2 < lines.size(); ++i)
    ASSERT_TRUE(std::regex_match(lines[i], whole)) << lines[i];
  EXPECT_NE(lines[lines.size() - 2].find("[ERROR] tavlin.profiles: Error guardando config"),
            std::string::npos);
  EXPECT_EQ(lines.back(), "std::runtime_error: disco lleno");
}

}  // namespace
}  // namespace tavlin
