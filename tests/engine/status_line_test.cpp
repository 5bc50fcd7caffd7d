// The status table: each key composes its Spanish line from its arguments, and a key or an
// argument the table does not know is refused instead of shown half-filled.
#include "engine/status_line.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace tavlin {
namespace {

// Each row goes through status_line whole: the text shows the arguments in place, as 08 and 23
// become "08:00 – 23:00", while the key and the arguments must come back unchanged and in the
// order given, since args is compared as a vector of pairs.
TEST(StatusLine, ComposesTheSpanishLineFromTheKeyAndItsArguments) {
  struct Row {
    std::string key;
    std::vector<std::pair<std::string, std::string>> args;
    std::string text;
  };
  for (const Row& r : std::vector<Row>{
           {"eng_ready", {}, "Tavlin listo"},
           {"eng_stopped", {}, "Detenido"},
           {"eng_input_unavailable",
            {{"input", "Entrada global (X11)"}},
            "⚠ Entrada global (X11) no disponible"},
           {"eng_sent",
            {{"n", "3"}, {"session", "3"}, {"total", "3"}},
            "✦ #3  ·  sesión 3  ·  total 3"},
           {"eng_schedule",
            {{"start", "08"}, {"end", "23"}},
            "⏰ Fuera del horario activo  (08:00 – 23:00)"},
           {"eng_min_interval", {{"seconds", "2.7"}}, "⏳ Intervalo mínimo — esperá 2.7s más"},
       }) {
    const StatusLine line = status_line(r.key, r.args);
    EXPECT_EQ(line.text, r.text);
    EXPECT_EQ(line.key, r.key);
    EXPECT_EQ(line.args, r.args);
  }
}

TEST(StatusLine, RefusesUnknownKeysAndMissingOrExtraArguments) {
  EXPECT_THROW(status_line("eng_nothing"), std::invalid_argument);
  // eng_sent takes n, session and total, so n alone leaves two gaps; eng_ready takes no argument,
  // so the same n is one too many there.
  EXPECT_THROW(status_line("eng_sent", {{"n", "1"}}), std::invalid_argument);
  EXPECT_THROW(status_line("eng_ready", {{"n", "1"}}), std::invalid_argument);
}

TEST(StatusLine, KeysAreUniqueAndEveryPatternIsFilled) {
  std::set<std::string_view> keys;
  for (const auto& [key, pattern] : status_patterns()) {
    // insert reports false in second for a key already in the set, which names the repeated key in
    // the failure.
    EXPECT_TRUE(keys.insert(key).second) << key;
    EXPECT_FALSE(pattern.empty()) << key;
  }
  // Adding or removing a key means changing this count along with the table.
  EXPECT_EQ(keys.size(), 24u);
}

}  // namespace
}  // namespace tavlin
