// Parsing speed of the X reads: the timeline test page, the recorded UserMedia answer,
// a page without its data script at the body cap, HTML references and the token.
#include <benchmark/benchmark.h>

#include "base/json_text.h"
#include "base/settings.h"
#include "tests/support/fixtures.h"
#include "x/html_entities.h"
#include "x/http.h"
#include "x/timeline.h"
#include "x/tweet_inspector.h"

namespace tavlin {
namespace {

const std::string& timeline_page() {
  static const std::string page = test::fixture("x/data/timeline-profile.html");
  return page;
}

const std::string& media_answer() {
  static const std::string text = test::fixture("data/x/graphql-usermedia-sample.json");
  return text;
}

constexpr double NOW = 1768478400.0;

void BM_TimelinePage(benchmark::State& state) {
  const Settings s;
  const std::string& page = timeline_page();
  for (auto _ : state) {
    benchmark::DoNotOptimize(_timeline_items_from_page(s, page, "NASA", false, NOW));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(page.size()));
}
BENCHMARK(BM_TimelinePage);

// A page at the body cap with no data script: the search that ends in the failure.
void BM_TimelinePageWithoutScriptAtCap(benchmark::State& state) {
  const Settings s;
  const std::string page(_MAX_RESP_BYTES, '<');
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(_timeline_items_from_page(s, page, "NASA", false, NOW));
    } catch (const std::exception& e) {
      benchmark::DoNotOptimize(e.what());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(page.size()));
}
BENCHMARK(BM_TimelinePageWithoutScriptAtCap)->Unit(benchmark::kMillisecond);

// Parsing the recorded answer and building its items, as the fetch does.
void BM_MediaAnswer(benchmark::State& state) {
  const Settings s;
  const std::string& text = media_answer();
  for (auto _ : state) {
    const ordered_json answer = parse_json(text);
    benchmark::DoNotOptimize(_media_items_from_answer(s, answer, "XDevelopers", NOW));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_MediaAnswer)->Unit(benchmark::kMillisecond);

void BM_MediaAnswerWalkAndItems(benchmark::State& state) {
  const Settings s;
  const ordered_json answer = parse_json(media_answer());
  for (auto _ : state) {
    benchmark::DoNotOptimize(_media_items_from_answer(s, answer, "XDevelopers", NOW));
  }
}
BENCHMARK(BM_MediaAnswerWalkAndItems)->Unit(benchmark::kMicrosecond);

void BM_HtmlUnescape(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 50; ++i)
    text += "Tom &amp; Jerry &lt;3 &#128640; &copy 2026 &notit; plain words ";
  for (auto _ : state) benchmark::DoNotOptimize(html_unescape(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_HtmlUnescape);

void BM_SyndicationToken(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(_syndication_token("1874097816571961839"));
}
BENCHMARK(BM_SyndicationToken);

}  // namespace
}  // namespace tavlin
