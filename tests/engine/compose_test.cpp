#include "engine/compose.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <map>
#include <optional>
#include <regex>
#include <set>

#include "base/json_text.h"
#include "base/utf8.h"
#include "support/fixtures.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"
#include "support/virtual_clock.h"

namespace tavlin {
namespace {

using namespace std::chrono;
using test::TzGuard;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Central European time with its summer rule, spelled out so no time-zone files are needed.
constexpr const char* kMadrid = "CET-1CEST,M3.5.0,M10.5.0/3";

Clock::wall_time utc(year_month_day day, hours h, minutes m, seconds s = seconds{0}) {
  return Clock::wall_time{sys_days{day} + h + m + s};
}

// A clock whose wall time moves on by a minute at every reading: it shows how often the
// composer looks at the time.
class SteppingClock final : public Clock {
 public:
  explicit SteppingClock(wall_time start) : t_(start) {}
  double monotonic() override { return 0; }
  wall_time now() override {
    ++reads;
    const wall_time t = t_;
    t_ += minutes{1};
    return t;
  }
  void sleep_for(double) override {}
  bool wait_for(double, CancelToken&) override { return true; }
  int reads = 0;

 private:
  wall_time t_;
};

// Pearson's chi-square statistic of observed counts against equal chances.
double chi_square_uniform(const std::vector<int>& counts) {
  double total = 0;
  for (int c : counts) total += c;
  const double expected = total / static_cast<double>(counts.size());
  double chi = 0;
  for (int c : counts) chi += (c - expected) * (c - expected) / expected;
  return chi;
}

// ---- pauses ----------------------------------------------------------------------------

TEST(RandomDelay, SleepsTheDrawnPauseWithinTheBounds) {
  test::VirtualClock clock;
  std::mt19937_64 rng(1);
  double sum = 0;
  for (int k = 0; k < 1000; ++k) {
    const double before = clock.slept();
    const double ms = random_delay(clock, rng, 300, 600);
    ASSERT_GE(ms, 300);
    ASSERT_LE(ms, 600);
    ASSERT_NEAR(clock.slept() - before, ms / 1000.0, 1e-9);
    sum += ms;
  }
  EXPECT_NEAR(sum / 1000, 450, 10);  // the draw covers the range, not one end of it

  const double before = clock.slept();
  EXPECT_EQ(random_delay(clock, rng, 50, 50), 50.0);
  EXPECT_NEAR(clock.slept() - before, 0.05, 1e-12);
}

TEST(RandomDelay, InvalidBoundsTakeNoPause) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const std::pair<double, double> bounds[] = {
      {0, 0}, {10, 0}, {80, 20}, {-10, 50}, {-5, -1}, {nan, 100}, {0, nan}, {0, inf}, {-inf, 10},
  };
  for (const auto& [lo, hi] : bounds) {
    test::VirtualClock clock;
    std::mt19937_64 rng(2);
    for (int k = 0; k < 50; ++k)
      EXPECT_EQ(random_delay(clock, rng, lo, hi), 0.0) << lo << " " << hi;
    EXPECT_EQ(clock.slept(), 0.0) << lo << " " << hi;
  }
}

TEST(FixedDelay, SleepsOnlyPositiveDurations) {
  test::VirtualClock clock;
  fixed_delay(clock, 0);
  fixed_delay(clock, -30);
  fixed_delay(clock, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(clock.slept(), 0.0);
  fixed_delay(clock, 250);
  EXPECT_NEAR(clock.slept(), 0.25, 1e-12);
}

// ---- links -----------------------------------------------------------------------------

TEST(CleanLink, DropsQueryFragmentBlanksAndTrailingSlashes) {
  const std::pair<std::optional<std::string_view>, std::string_view> cases[] = {
      {"https://x.com/u/status/1/?s=20", "https://x.com/u/status/1"},
      {"https://x.com/u/status/1#m", "https://x.com/u/status/1"},
      {"https://x.com/u/status/1", "https://x.com/u/status/1"},
      {"  https://x.com/u/status/1?s=20#top  ", "https://x.com/u/status/1"},
      {"https://x.com/u#a?b", "https://x.com/u"},
      {"https://x.com/u/ ?s=1", "https://x.com/u"},
      {"https://x.com/u///", "https://x.com/u"},
      {"\u00a0https://x.com/u\u3000", "https://x.com/u"},
      {"///", ""},
      {"  ", ""},
      {"", ""},
      {std::nullopt, ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(clean_link(in), out) << in.value_or("<missing>");
}

// ---- placeholders ----------------------------------------------------------------------

class Placeholders : public ::testing::Test {
 protected:
  TzGuard tz{kMadrid};
  // 5 March 2024, 09:07 in Madrid (winter time, UTC+1).
  test::VirtualClock clock{utc(2024y / March / 5, 8h, 7min)};
  std::mt19937_64 rng{3};

  std::string compose(std::string_view text, std::string_view link = "L", std::int64_t rt = 7,
                      std::span<const std::string> pool = {}) {
    return resolve_placeholders(clock, rng, text, link, rt, pool);
  }
};

TEST_F(Placeholders, ReplacesKnownWordsInEveryLanguageAndKeepsOthers) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"{LINK}", "L"},
      {"{link}", "L"},
      {"{Link}", "L"},
      {"{RT}", "7"},
      {"{rt}", "7"},
      {"{RT} y {RT}", "7 y 7"},
      {"{DATA}", "05/03/2024"},
      {"{date}", "05/03/2024"},
      {"{Datum}", "05/03/2024"},
      {"{fecha}", "05/03/2024"},
      {"{ORA}", "09:07"},
      {"{hora}", "09:07"},
      {"{Time}", "09:07"},
      {"{zeit}", "09:07"},
      {"{HEURE}", "09:07"},
      {"{FECHA} {HORA}", "05/03/2024 09:07"},
      {"¡Hola {LINK}! 🔥", "¡Hola L! 🔥"},
      {"{{LINK}}", "{L}"},
      {"{Rt2}", "{Rt2}"},
      {"{FOO}", "{FOO}"},
      {"{ LINK}", "{ LINK}"},
      {"{LINK", "{LINK"},
      {"{}", "{}"},
      {"{LÍNK}", "{LÍNK}"},
      {"{ALEATORIOS}", "{ALEATORIOS}"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(compose(in), out) << in;
}

TEST_F(Placeholders, RandomWordsDrawAWholeNumberEachTime) {
  const std::regex number("[1-9][0-9]{0,3}");
  for (const char* word : {"{RANDOM}", "{zufall}", "{Casuale}", "{ALEATOIRE}", "{aleatorio}"}) {
    const std::string n = compose(word);
    EXPECT_TRUE(std::regex_match(n, number)) << word << " -> " << n;
  }
  int lo = 10000, hi = 0, same = 0;
  double sum = 0;
  constexpr int kDraws = 20000;
  for (int k = 0; k < kDraws; ++k) {
    const std::string pair = compose("{RANDOM} {RANDOM}");
    const auto blank = pair.find(' ');
    const int a = std::stoi(pair.substr(0, blank));
    const int b = std::stoi(pair.substr(blank + 1));
    ASSERT_TRUE(a >= 1 && a <= 9999 && b >= 1 && b <= 9999) << pair;
    lo = std::min(lo, a);
    hi = std::max(hi, a);
    sum += a;
    same += a == b;
  }
  EXPECT_LT(lo, 20);
  EXPECT_GT(hi, 9980);
  EXPECT_NEAR(sum / kDraws, 5000, 100);
  EXPECT_LT(same, 20);  // each occurrence draws again
}

TEST_F(Placeholders, EmojiDrawsIndependentlyFromThePool) {
  const std::vector<std::string> pool = {"A", "B", "C", "D"};
  std::map<std::string, int> pairs;
  constexpr int kDraws = 16000;
  for (int k = 0; k < kDraws; ++k) ++pairs[compose("{EMOJI}{EMOJI}", "L", 7, pool)];
  ASSERT_EQ(pairs.size(), 16u);  // every ordered pair of the four entries, nothing else
  std::vector<int> counts;
  for (const auto& [text, n] : pairs) {
    EXPECT_EQ(text.size(), 2u) << text;
    counts.push_back(n);
  }
  EXPECT_LT(chi_square_uniform(counts), 37.7);  // 15 degrees of freedom, p = 0.001
}

TEST_F(Placeholders, EmptyPoolDrawsFromTheDefaults) {
  std::map<std::string, int> seen;
  for (int k = 0; k < 3200; ++k) ++seen[compose("{emoji}", "L", 7, {})];
  std::set<std::string> defaults(EMOJI_POOL.begin(), EMOJI_POOL.end());
  std::vector<int> counts;
  for (const auto& [e, n] : seen) {
    EXPECT_TRUE(defaults.count(e)) << e;
    counts.push_back(n);
  }
  EXPECT_EQ(seen.size(), 16u);
  EXPECT_LT(chi_square_uniform(counts), 37.7);
}

TEST_F(Placeholders, SpintaxFirstThenOnePassWithoutRescanning) {
  std::set<std::string> seen;
  for (int k = 0; k < 200; ++k) seen.insert(compose("{Hola|Buenas} {LINK}"));
  EXPECT_EQ(seen, (std::set<std::string>{"Hola L", "Buenas L"}));

  // A group holding a placeholder holds braces, so it is no group.
  const std::vector<std::string> pool = {"E"};
  EXPECT_EQ(compose("{{EMOJI}|hola}", "L", 7, pool), "{E|hola}");
  // A link that looks like a template goes in as it is.
  EXPECT_EQ(compose("{LINK}", "{RT}{a|b}"), "{RT}{a|b}");
  EXPECT_EQ(resolve_placeholders(clock, rng, "[{LINK}] {RT}"), "[] 0");
  EXPECT_EQ(compose("{RT}", "L", -3), "-3");
  EXPECT_EQ(compose("{RT}", "L", 1234567890123), "1234567890123");
}

TEST(PlaceholderTime, DateAndTimeComeFromOneReadingOfTheClock) {
  TzGuard tz(kMadrid);
  std::mt19937_64 rng(4);
  // 31 December 2024, 23:59:30 local: a second reading would be in the next year.
  SteppingClock clock(utc(2024y / December / 31, 22h, 59min, 30s));
  EXPECT_EQ(resolve_placeholders(clock, rng, "{FECHA} {HORA} {ZEIT} {DATE}"),
            "31/12/2024 23:59 23:59 31/12/2024");
  EXPECT_EQ(clock.reads, 1);

  // Summer time (UTC+2) is applied from the zone's rule.
  test::VirtualClock summer(utc(2024y / July / 1, 22h, 5min));
  EXPECT_EQ(resolve_placeholders(summer, rng, "{DATUM} {TIME}"), "02/07/2024 00:05");
}

// ---- spintax ---------------------------------------------------------------------------

TEST(Spintax, EveryOptionHasTheSameChanceEmptyOnesToo) {
  std::mt19937_64 rng(5);
  std::map<std::string, int> seen;
  constexpr int kDraws = 30000;
  for (int k = 0; k < kDraws; ++k) ++seen[resolve_spintax(rng, "{a|b|}")];
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen.count(""), 1u);
  EXPECT_LT(chi_square_uniform({seen["a"], seen["b"], seen[""]}), 13.8);  // 2 dof, p = 0.001
}

TEST(Spintax, NestedGroupsResolveFromTheInside) {
  // Inside out, ‘{a|{b|c}}’ gives a half the time and b and c a quarter each.
  std::mt19937_64 rng(6);
  std::map<std::string, int> seen;
  constexpr int kDraws = 40000;
  for (int k = 0; k < kDraws; ++k) ++seen[resolve_spintax(rng, "{a|{b|c}}")];
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_LT(chi_square_uniform({seen["a"], seen["b"] + seen["c"]}), 10.8);  // 1 dof
  EXPECT_LT(chi_square_uniform({seen["b"], seen["c"]}), 10.8);
  // Removing a group's braces can make a group of the text around it.
  EXPECT_EQ(resolve_spintax(rng, "{x|{y|y}}{z|z}", 1), "{x|y}{z|z}");
  EXPECT_THAT(resolve_spintax(rng, "{x|{y|y}}{z|z}", 2), ::testing::AnyOf("x{z|z}", "y{z|z}"));
}

TEST(Spintax, StopsAfterTheIterationLimit) {
  std::mt19937_64 rng(7);
  std::string tpl;
  for (int k = 0; k < 25; ++k) tpl += "{x|y}";
  const std::string out = resolve_spintax(rng, tpl);
  ASSERT_EQ(out.size(), 20u + 5 * 5);
  EXPECT_EQ(out.find_first_not_of("xy"), 20u);
  EXPECT_EQ(out.substr(20), "{x|y}{x|y}{x|y}{x|y}{x|y}");
  EXPECT_EQ(resolve_spintax(rng, "{a|b}", 0), "{a|b}");
  EXPECT_EQ(resolve_spintax(rng, "{a|b}", -1), "{a|b}");
  EXPECT_EQ(resolve_spintax(rng, "{LINK} {} {a}"), "{LINK} {} {a}");
}

TEST(SpintaxIssues, ReportsEachProblemOnceInOrder) {
  const std::string surplus = "Hay una llave '}' de más (llaves desbalanceadas)";
  const std::string unclosed = "Falta cerrar una llave '{' (llaves desbalanceadas)";
  const std::string empty_group = "Grupo vacío {} en la plantilla";
  const std::pair<std::string_view, std::vector<std::string>> cases[] = {
      {"{a|b}", {}},
      {"", {}},
      {"{LINK} {Hola|Buenas}", {}},
      {"{a||b}", {"Opción vacía en {a||b}"}},
      {"{|}", {"Opción vacía en {|}"}},
      {"{a| }", {"Opción vacía en {a| }"}},
      {"{a|\u3000}", {"Opción vacía en {a|\u3000}"}},
      {"{}", {empty_group}},
      {"{ \t}", {empty_group}},
      {"}{", {surplus}},
      {"{a|b}}{", {surplus}},
      {"{a|b", {unclosed}},
      {"{|a} {|a}", {"Opción vacía en {|a}"}},
      {"{a|}{}{a|}{}", {"Opción vacía en {a|}", empty_group}},
      {"}{a||b}", {surplus, "Opción vacía en {a||b}"}},
      {"{{a|}", {unclosed, "Opción vacía en {a|}"}},
  };
  for (const auto& [tpl, expected] : cases) EXPECT_EQ(spintax_issues(tpl), expected) << tpl;
}

TEST(SpintaxLongest, TakesTheHeaviestOptionTheFirstAmongEquals) {
  Settings settings;
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"{ab|cd|e}", "ab"},
      {"{a|🔥}", "🔥"},
      {"{corto|https://x.com/a}", "https://x.com/a"},
      {"{https://x.com/a|aaaaaaaaaaaaaaaaaaaaaaaa}", "aaaaaaaaaaaaaaaaaaaaaaaa"},
      {"{a|{bb|c}}", "bb"},
      {"Hola {a|bbb} {LINK}", "Hola bbb {LINK}"},
      {"{|}", ""},
  };
  for (const auto& [tpl, out] : cases) EXPECT_EQ(resolve_spintax_longest(settings, tpl), out);

  std::string tpl;
  for (int k = 0; k < 60; ++k) tpl += "{x|yy}";
  const std::string out = resolve_spintax_longest(settings, tpl);
  EXPECT_EQ(out.substr(0, 100), std::string(100, 'y'));
  EXPECT_EQ(out.substr(100), tpl.substr(50 * 6));
}

TEST(SpintaxLongest, WeighsAddressesWithTheConfiguredHosts) {
  const std::string_view tpl = "{example.org/abcdefghij|x.com/a}";
  Settings standard;
  EXPECT_EQ(resolve_spintax_longest(standard, tpl), "x.com/a");  // 23 against 22
  Settings other;
  other.x_web_host = "example.org";
  other.x_former_web_host = "old.example";
  EXPECT_EQ(resolve_spintax_longest(other, tpl), "example.org/abcdefghij");  // 23 against 7
}

// ---- X length rule ---------------------------------------------------------------------

TEST(TcoLen, SharedCasesOfThePageAndTheComposer) {
  const std::string text = test::fixture("data/tco_len_cases.json");
  const ordered_json doc = parse_json(text);
  Settings settings;
  settings.x_web_host = doc.at("x_web_host").get<std::string>();
  settings.x_former_web_host = doc.at("x_former_web_host").get<std::string>();
  ASSERT_GE(doc.at("cases").size(), 40u);
  for (const auto& c : doc.at("cases")) {
    const auto input = c.at("text").get<std::string>();
    EXPECT_EQ(tco_len(settings, input), c.at("expected").get<std::size_t>())
        << c.at("note").get<std::string>() << ": " << input;
  }
}

TEST(TcoLen, HostsComeFromTheSettings) {
  Settings s;
  s.x_web_host = "example.org";
  s.x_former_web_host = "Old.Example";
  EXPECT_EQ(tco_len(s, "example.org/a"), 23u);
  EXPECT_EQ(tco_len(s, "old.EXAMPLE/a"), 23u);
  EXPECT_EQ(tco_len(s, "x.com/a"), 7u);
  EXPECT_EQ(tco_len(s, "twitter.com/a"), 13u);
  EXPECT_EQ(tco_len(s, "www.a"), 23u);
  s.x_former_web_host.clear();  // an empty host must not turn every "/" into an address
  EXPECT_EQ(tco_len(s, "a / b"), 5u);
}

// Random texts and templates made of the pieces the rules care about, weighed and resolved
// by the composer and by python3's regular expressions.
TEST(ComposeOracle, LengthAndLongestFormAgreeWithPython) {
  const std::vector<std::string> pieces = {"http",
                                           "https",
                                           "HTTP",
                                           "://",
                                           "www.",
                                           "WWW.",
                                           "x.com",
                                           "X.COM",
                                           "twitter.com",
                                           "example.org",
                                           "/",
                                           ".",
                                           "_",
                                           "a",
                                           "Z",
                                           "7",
                                           "é",
                                           "\u0663",
                                           "\u216b",
                                           "🔥",
                                           "\u0301",
                                           " ",
                                           "\u00a0",
                                           "\u3000",
                                           "\u200b",
                                           "\ufeff",
                                           "\u0085",
                                           "\n",
                                           "ſ",
                                           "-",
                                           "{",
                                           "}",
                                           "|",
                                           "{a|",
                                           "|bb}",
                                           "{LINK}",
                                           "https://x.com/u",
                                           "x.com/",
                                           "€",
                                           "𝐁"};
  std::mt19937_64 rng(8);
  std::vector<std::string> texts;
  for (int k = 0; k < 3000; ++k) {
    std::string t;
    const auto n = std::uniform_int_distribution<int>(0, 24)(rng);
    for (int p = 0; p < n; ++p) {
      t += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
    }
    texts.push_back(std::move(t));
  }

  for (const auto& [web, former] :
       {std::pair{"x.com", "twitter.com"}, std::pair{"example.org", "twitter.com"}}) {
    Settings settings;
    settings.x_web_host = web;
    settings.x_former_web_host = former;
    test::TempDir dir;
    ordered_json req = {{"web", web}, {"former", former}, {"texts", texts}};
    test::write_file(dir / "req.json", req.dump());
    const auto result = test::run_command(
        "python3 " +
        test::shell_quote(std::string(TAVLIN_SOURCE_DIR) + "/tests/engine/compose_oracle.py") +
        " < " + test::shell_quote((dir / "req.json").string()));
    ASSERT_EQ(result.exit_code, 0);
    const ordered_json answers = parse_json(result.output);
    ASSERT_EQ(answers.size(), texts.size());
    int failures = 0;
    for (std::size_t k = 0; k < texts.size() && failures < 10; ++k) {
      const auto want_len = answers[k].at("tco").get<std::size_t>();
      const auto want_longest = answers[k].at("longest").get<std::string>();
      const bool ok = tco_len(settings, texts[k]) == want_len &&
                      resolve_spintax_longest(settings, texts[k]) == want_longest;
      EXPECT_TRUE(ok) << web << " | " << texts[k] << " | tco " << tco_len(settings, texts[k])
                      << " want " << want_len << " | longest "
                      << resolve_spintax_longest(settings, texts[k]) << " want " << want_longest;
      failures += !ok;
    }
  }
}

// ---- trigger labels --------------------------------------------------------------------

TEST(HotkeyLabels, TableAndFallback) {
  EXPECT_EQ(HOTKEY_OPTIONS.size(), 19u);
  EXPECT_EQ(HOTKEY_OPTIONS.front(), "right_click");
  EXPECT_EQ(HOTKEY_OPTIONS.back(), "scroll_lock");
  EXPECT_EQ(std::set<std::string_view>(HOTKEY_OPTIONS.begin(), HOTKEY_OPTIONS.end()).size(), 19u);
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"num_lock", "Bloq Num"},
      {"scroll_lock", "Bloq Despl"},
      {"button_side1", "Botón lateral 1"},
      {"right_click", "Clic derecho"},
      {"f12", "F12"},
      {"f13", "F13"},
      {"mouse_x", "MOUSE_X"},
      {"", ""},
      {"tecla_ñ", "TECLA_Ñ"},
  };
  for (const auto& [id, label] : cases) EXPECT_EQ(format_hotkey_label(id), label) << id;
}

// ---- hostile input ---------------------------------------------------------------------

class HostileInput : public ::testing::Test {
 protected:
  TzGuard tz{kMadrid};
  test::VirtualClock clock{utc(2024y / March / 5, 8h, 7min)};
  std::mt19937_64 rng{9};
  Settings settings;

  // Runs every text operation on the template; every text that comes back is valid UTF-8.
  void all_operations(const std::string& tpl) {
    EXPECT_TRUE(utf8::is_valid(resolve_placeholders(clock, rng, tpl, "\xfeL", 1)));
    EXPECT_TRUE(utf8::is_valid(resolve_spintax(rng, tpl)));
    EXPECT_TRUE(utf8::is_valid(resolve_spintax_longest(settings, tpl)));
    for (const auto& m : spintax_issues(tpl)) EXPECT_TRUE(utf8::is_valid(m));
    EXPECT_TRUE(utf8::is_valid(clean_link(tpl)));
    EXPECT_LE(tco_len(settings, tpl), 2 * tpl.size());
  }
};

TEST_F(HostileInput, ThousandsOfBracesAndDeepNesting) {
  std::string nested;
  for (int k = 0; k < 5000; ++k) nested += "{a|";
  nested += std::string(5000, '}');
  all_operations(nested);
  // Fully resolved without recursion: every level keeps "a" over the empty option.
  EXPECT_EQ(resolve_spintax_longest(settings, nested, 1 << 20), "a");
  EXPECT_THAT(spintax_issues(nested), ElementsAre("Opción vacía en {a|}"));

  for (const std::string& tpl : std::vector<std::string>{
           std::string(5000, '{'), std::string(5000, '}'), std::string(3000, '|'), "}}}{{{a|b",
           "{" + std::string(200000, 'A') + "}"}) {
    all_operations(tpl);
  }
  EXPECT_THAT(spintax_issues(std::string(5000, '{')),
              ElementsAre("Falta cerrar una llave '{' (llaves desbalanceadas)"));
  EXPECT_THAT(spintax_issues(std::string(5000, '}')),
              ElementsAre("Hay una llave '}' de más (llaves desbalanceadas)"));
}

TEST_F(HostileInput, InvalidUtf8ComesOutRepaired) {
  const std::string tpl = "\xff{a|\xc3}\xa9 {LINK} \xed\xa0\x80 \xf0\x9f\x94{RT}";
  all_operations(tpl);
  // Taking out braces must not join two stray bytes into a character either.
  EXPECT_EQ(resolve_spintax(rng, "\xc3{|}\xa9"), "\uFFFD\uFFFD");
  EXPECT_EQ(resolve_placeholders(clock, rng, "{LINK}", "a\xff"), "a\uFFFD");
  const std::vector<std::string> pool = {"\xe2\x9c"};
  EXPECT_EQ(resolve_placeholders(clock, rng, "{EMOJI}", "", 0, pool), "\uFFFD\uFFFD");
  // Each invalid byte weighs one, as a replacement character would.
  EXPECT_EQ(tco_len(settings, "\xff\xfe"), 2u);
  EXPECT_EQ(tco_len(settings, "\xf0\x9f\x94"), 3u);
  EXPECT_EQ(tco_len(settings, "\xffwww.a"), 24u);
}

TEST_F(HostileInput, OneMegabyteTemplate) {
  const std::string unit = "{Hola|Buenas} {LINK} {EMOJI} {RANDOM} https://x.com/u/status/1 ";
  std::string tpl;
  std::size_t units = 0;
  for (; tpl.size() < (1u << 20); ++units) tpl += unit;
  all_operations(tpl);

  const std::string out = resolve_placeholders(clock, rng, tpl, "L", 7);
  EXPECT_EQ(out.find("{LINK}"), std::string::npos);
  EXPECT_EQ(out.find("{EMOJI}"), std::string::npos);
  std::size_t groups = 0;
  for (auto at = out.find("{Hola|Buenas}"); at != std::string::npos;
       at = out.find("{Hola|Buenas}", at + 1)) {
    ++groups;
  }
  EXPECT_EQ(groups, units - 20);
  // The 24-character address of every unit weighs 23; everything else is ASCII.
  EXPECT_EQ(tco_len(settings, tpl), units * (unit.size() - 24 + 23));
  EXPECT_THAT(spintax_issues(tpl), IsEmpty());
}

}  // namespace
}  // namespace tavlin
