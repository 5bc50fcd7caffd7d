// The page's fixed tables (web/js/state.js) against the core's: the profile cap, the trigger
// ids in their order, the emoji pool and the accent presets, so a change on one side that the
// other does not follow fails here.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "bridge/theme.h"
#include "config/app_config.h"
#include "engine/compose.h"
#include "support/temp_dir.h"

namespace tavlin {
namespace {

std::string page_tables() {
  return test::read_file(std::string(TAVLIN_SOURCE_DIR) + "/web/js/state.js");
}

// The text between `opening` and the first `closing` after it.
std::string between(const std::string& text, const std::string& opening,
                    const std::string& closing) {
  const auto begin = text.find(opening);
  if (begin == std::string::npos) return {};
  const auto end = text.find(closing, begin + opening.size());
  if (end == std::string::npos) return {};
  return text.substr(begin + opening.size(), end - begin - opening.size());
}

std::vector<std::string> matches(const std::string& text, const std::regex& pattern) {
  std::vector<std::string> out;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
    out.push_back((*it)[1].str());
  return out;
}

template <typename Range>
std::vector<std::string> strings_of(const Range& range) {
  std::vector<std::string> out;
  for (const auto& v : range) out.emplace_back(v);
  return out;
}

TEST(PageTables, AreTheCoresOwn) {
  const std::string page = page_tables();
  const std::regex quoted(R"re("([^"]*)")re");

  EXPECT_EQ(between(page, "export const MAX_PROFILES = ", ";"), std::to_string(MAX_PROFILES));
  EXPECT_EQ(matches(between(page, "export const HOTKEYS = [", "];"), quoted),
            strings_of(HOTKEY_OPTIONS));
  EXPECT_EQ(matches(between(page, "export const EMOJI_POOL = [", "];"), quoted),
            strings_of(EMOJI_POOL));

  std::vector<std::string> presets;
  for (const auto& [key, preset] : ACCENT_PRESETS().items()) presets.push_back(key);
  const std::regex row(R"re(\n\s*([a-z]+): \[)re");
  EXPECT_EQ(matches(between(page, "export const ACCENT_NAMES = {", "};"), row), presets);
}

}  // namespace
}  // namespace tavlin
