// Composition on the send path and the length rule of the page's counter: messages composed
// per second from a typical template, and bytes weighed per second on long texts.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "base/utf8.h"
#include "engine/compose.h"

namespace {

using namespace tavlin;

// 280 characters, five groups, three placeholders.
constexpr std::string_view kTemplate =
    "{Hola|Buenas|Hey} equipo, {os dejo|aquí va|mirad} este post que {me encantó|vale mucho la "
    "pena} 👉 {LINK} Apoyo mutuo, ya van {RT} {EMOJI} ¿{Os sumáis|Quién se apunta}? Dejad "
    "vuestro enlace y lo comparto hoy. {Gracias|Mil gracias} por el apoyo, nos vemos en la "
    "próxima ronda ¡vamos";

void BM_resolve_placeholders(benchmark::State& state) {
  if (utf8::length(kTemplate) != 280) state.SkipWithError("the template is not 280 characters");
  SystemClock clock;
  std::mt19937_64 rng(42);
  std::int64_t counter = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(resolve_placeholders(
        clock, rng, kTemplate, "https://x.com/someone/status/1234567890", ++counter));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_resolve_placeholders);

// A long text of the given kind, about `bytes` long.
std::string long_text(std::size_t bytes, bool mixed) {
  const std::string_view unit =
      mixed ? "Mirad esto 👉 https://x.com/someone/status/1234567890 ¡qué bueno! 🔥🔥 "
              "más en www.example.com/a y x.com/otro/status/42 — señor_x.com/no cuenta\n"
            : "Plain words without any address in them, just to be weighed one by one. ";
  std::string out;
  while (out.size() < bytes) out += unit;
  return out;
}

void BM_tco_len(benchmark::State& state, bool mixed) {
  const Settings settings;
  const std::string text = long_text(static_cast<std::size_t>(state.range(0)), mixed);
  for (auto _ : state) benchmark::DoNotOptimize(tco_len(settings, text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK_CAPTURE(BM_tco_len, mixed, true)->Arg(1 << 20);
BENCHMARK_CAPTURE(BM_tco_len, plain, false)->Arg(1 << 20);

}  // namespace
