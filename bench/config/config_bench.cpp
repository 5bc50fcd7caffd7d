// Loading and validating a large configuration (10 profiles of 1,000 links, 1,000
// templates) and writing it as the file text, and a whole save to disk.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "base/json_text.h"
#include "config/app_config.h"
#include "config/profile_manager.h"
#include "config/secure_store.h"

namespace {

using namespace tavlin;

AppConfig large_config() {
  AppConfig c;
  c.profiles.clear();
  for (int p = 0; p < MAX_PROFILES; ++p) {
    Profile prof;
    prof.name = "Perfil " + std::to_string(p + 1);
    for (int i = 0; i < 1000; ++i) {
      prof.links.push_back("https://x.com/cuenta" + std::to_string(p) + "/status/18740978165719" +
                           std::to_string(10000 + i));
    }
    c.profiles.push_back(std::move(prof));
  }
  c.templates.clear();
  c.template_names.clear();
  c.template_groups.clear();
  for (int i = 0; i < 1000; ++i) {
    c.templates.push_back("{Hola|Buenas|Qué tal} {amigo|gente}, mirá esto 🚀 {link} #" +
                          std::to_string(i) + " — ¡{gracias|genial}!");
    c.template_names.push_back("Plantilla " + std::to_string(i + 1));
    c.template_groups.emplace_back(i % 2 == 0 ? "" : "grupo");
  }
  return c;
}

void BM_LoadAndValidate(benchmark::State& state) {
  const SecureStore secure;
  const std::string text = to_file_text(large_config().to_dict());
  for (auto _ : state) {
    AppConfig c = AppConfig::from_dict(parse_json(text), secure);
    benchmark::DoNotOptimize(c);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_LoadAndValidate)->Unit(benchmark::kMillisecond);

void BM_WriteFileText(benchmark::State& state) {
  const AppConfig c = large_config();
  for (auto _ : state) {
    std::string text = to_file_text(c.to_dict());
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
