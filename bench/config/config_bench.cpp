// Loading and validating a large configuration (10 profiles of 1,000 links, 1,000
// templates) and writing it as the file text, and a whole save to disk.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "config/app_config.h"
#include "config/profile_manager.h"
#include "config/secure_store.h"
#include "support/large_config.h"

namespace {

using namespace tavlin;
using test::large_config;

void BM_LoadAndValidate(benchmark::State& state) {
  const SecureStore secure;
  const std::string text = large_config().file_text();
  for (auto _ : state) {
    AppConfig c = AppConfig::from_text(text, secure);
    benchmark::DoNotOptimize(c);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_LoadAndValidate)->Unit(benchmark::kMillisecond);

void BM_WriteFileText(benchmark::State& state) {
  const AppConfig c = large_config();
  for (auto _ : state) {
    std::string text = c.file_text();
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_WriteFileText)->Unit(benchmark::kMillisecond);

// A whole save: record, file text, the write forced to disk and both renames.
void BM_SaveToDisk(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / "tavlin-config-bench";
  std::filesystem::create_directories(dir);
  ProfileManager m(dir / "config.json", std::make_shared<SecureStore>(),
                   std::make_shared<SystemClock>());
  m.replace(large_config());
  for (auto _ : state) m.save();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveToDisk)->Unit(benchmark::kMillisecond);

}  // namespace
