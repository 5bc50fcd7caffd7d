// The configuration's file text without a document: the writer gives the bytes nlohmann's
// serializer gives for the same record, and the text loader gives what the document loader
// gives (the values, the refusal with its text, the warning lines) for every text, in the
// plain shape a save writes or not.
#include "config/record_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <typeinfo>

#include "base/json_text.h"
#include "config/app_config.h"
#include "config/config_fields.h"
#include "config/secure_store.h"
#include "support/large_config.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tavlin {
namespace {

using json = ordered_json;

const SecureStore& plain_store() {
  static const SecureStore store;  // no key: older plain cookies stay plain, with a warning
  return store;
}

// The file form as nlohmann's serializer writes it, which the file had before its own writer.
std::string serializer_text(const json& record) {
  return record.dump(2, ' ', false, json::error_handler_t::replace);
}

// Texts that test the escaping and the UTF-8 handling: quotes, backslashes, every kind of
// control character, DEL, a NUL, characters of two to four bytes, U+2028, a byte-order
// mark inside a text, and invalid sequences (a stray continuation, a cut sequence, an
// encoded surrogate, a code point past U+10FFFF, an overlong form).
const std::vector<std::string>& awkward_texts() {
  static const std::vector<std::string> texts = {
      "",
      "plain",
      "https://x.com/cuenta/status/1874097816571910000",
      "ñandú — ¡sí!",
      "🚀🔥",
      "\"quoted\" \\ back/slash",
      "\n\r\t\b\f",
      std::string("nul\0inside", 10),
      "\x01\x1f\x7f",
      "\xe2\x80\xa8 line separator",
      "\xef\xbb\xbf bom inside",
      "bad \xff byte",
      "cut \xc3",
      "surrogate \xed\xa0\x80",
      "too high \xf4\x90\x80\x80",
      "overlong \xc0\xaf",
      "{Hola|Buenas} {link} #1",
  };
  return texts;
}

const std::vector<double>& awkward_numbers() {
  static const std::vector<double> numbers = {0.0,
                                              -0.0,
                                              0.1,
                                              1e-7,
                                              1e16,
                                              1e21,
                                              300.0,
                                              1.0 / 3,
                                              5e-324,
                                              1.7976931348623157e308,
                                              123456789.125,
                                              std::numeric_limits<double>::quiet_NaN(),
                                              std::numeric_limits<double>::infinity(),
                                              -std::numeric_limits<double>::infinity()};
  return numbers;
}

// A configuration with every field drawn from the awkward values.
AppConfig random_config(std::mt19937& rng) {
  const auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  const auto text = [&] { return awkward_texts()[pick(awkward_texts().size())]; };
  const auto texts = [&] {
    std::vector<std::string> out(pick(5));
    for (auto& s : out) s = text();
    return out;
  };
  const std::vector<std::int64_t> integers = {0,
                                              1,
                                              -1,
                                              1000,
                                              std::numeric_limits<std::int64_t>::max(),
                                              std::numeric_limits<std::int64_t>::min()};
  const auto integer = [&] { return integers[pick(integers.size())]; };
  AppConfig c;
  c.profiles.resize(pick(4));
  for (Profile& p : c.profiles) {
    p.name = text();
    p.links = texts();
    p.link_index = integer();
    p.counter = integer();
  }
  c.templates = texts();
  c.template_names = texts();
  c.template_groups = texts();
  c.active_profile = integer();
  c.tpl_active = integer();
  for (const ConfigField& f : config_fields()) {
    std::visit(
        [&](const auto& rule) {
          using R = std::decay_t<decltype(rule)>;
          if constexpr (std::is_same_v<R, TruthField>) {
            c.*rule.member = pick(2) == 1;
          } else if constexpr (std::is_same_v<R, IntegerField>) {
            c.*rule.member = integer();
          } else if constexpr (std::is_same_v<R, NumberField>) {
            c.*rule.member = awkward_numbers()[pick(awkward_numbers().size())];
          } else if constexpr (std::is_same_v<R, TextField>) {
            c.*rule.member = text();
          } else if constexpr (std::is_same_v<R, TextListField>) {
            c.*rule.member = texts();
          }
        },
        f.rule);
  }
  c.timeline_auth_token.stored = text();
  c.timeline_ct0.stored = text();
  return c;
}

// The benchmark's configuration, with a quote and a line break in every template, fewer
// names and groups than templates, and the last profile and template selected.
AppConfig large_config() {
  AppConfig c = test::large_config();
  for (std::size_t i = 0; i < c.profiles.size(); ++i) {
    c.profiles[i].link_index = static_cast<std::int64_t>(i * 7);
    c.profiles[i].counter = static_cast<std::int64_t>(i * 1000);
  }
  for (std::string& t : c.templates) t += " \"{link}\"\n";
  c.template_names.resize(10);
  c.template_groups.resize(500);
  c.tpl_active = 999;
  c.active_profile = 9;
  return c;
}

TEST(ConfigText, TheFileWriterWritesWhatTheSerializerWrote) {
  const std::string data = std::string(TAVLIN_SOURCE_DIR) + "/tests/data";
  int fixtures = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) {
    if (entry.path().extension() != ".json") continue;
    const json doc = json::parse(test::read_file(entry.path()));
    EXPECT_EQ(to_file_text(doc), serializer_text(doc)) << entry.path();
    ++fixtures;
  }
  EXPECT_GE(fixtures, 5);
  const json shapes = json::parse(
      R"({"empty": {}, "none": [], "nested": [[], [{}], {"a": [1, -2, 18446744073709551615]}],
          "scalars": [1.5, -0.0, 1e-7, 1e300, null, true, false, "t"], "": ""})");
  EXPECT_EQ(to_file_text(shapes), serializer_text(shapes));
  for (const std::string& s : awkward_texts()) {
    const json one = json::array({s, json::object({{s, s}})});
    EXPECT_EQ(to_file_text(one), serializer_text(one))
        << json(s).dump(-1, ' ', true, json::error_handler_t::replace);
  }
}

TEST(ConfigText, AConfigurationsTextIsWhatTheSerializerWroteForItsRecord) {
  EXPECT_EQ(AppConfig{}.file_text(), serializer_text(AppConfig{}.to_dict()));
  const AppConfig large = large_config();
  EXPECT_EQ(large.file_text(), serializer_text(large.to_dict()));
  std::mt19937 rng(20);
  for (int i = 0; i < 300; ++i) {
    const AppConfig c = random_config(rng);
    const std::string text = c.file_text();
    ASSERT_EQ(text, serializer_text(c.to_dict())) << "configuration " << i;
  }
}

// What a loader made of a text: the configuration as the file would hold it with its
// opened cookies, or the exception's type and text; and the warning lines it wrote.
struct Outcome {
  std::string loaded;
  std::string error;
  std::vector<std::string> log;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << (o.error.empty() ? "loaded" : o.error);
  for (const auto& l : o.log) os << "\n  " << l;
  return os;
}

Outcome outcome(const std::function<AppConfig()>& load) {
  test::LogCapture log;
  Outcome o;
  try {
    const AppConfig c = load();
    o.loaded = c.file_text() + "\n" + c.timeline_auth_token.value + "\n" + c.timeline_ct0.value;
  } catch (const std::exception& e) {
    o.error = std::string(typeid(e).name()) + ": " + e.what();
  }
  for (const std::string& line : log.lines()) o.log.push_back(line.substr(line.find(" [")));
  return o;
}

Outcome through_text(const std::string& text) {
  return outcome([&] { return AppConfig::from_text(text, plain_store()); });
}

Outcome through_document(const std::string& text) {
  return outcome([&] { return AppConfig::from_dict(parse_json(text), plain_store()); });
}

struct LoadRow {
  const char* what;
  std::string text;
  bool split;           // read without the document (the plain shape)
  const char* refusal;  // a part of the refusal's text, or nullptr when it loads
};

std::string nested(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') +
         std::string(static_cast<std::size_t>(depth), ']');
}

TEST(ConfigText, TheTextLoaderGivesWhatTheDocumentLoaderGives) {
  const std::string saved = large_config().file_text();
  const std::vector<LoadRow> rows = {
      {"a saved configuration", saved, true, nullptr},
      {"the least plain record", R"({"templates": []})", true, nullptr},
      {"escaped keys and texts",
       R"({"pro\u0066iles": [{"n\u0061me": "\ud83d\ude80", "links": ["a\/b\u0000c\u00e9"]}],
           "templates": ["\"\\\b\f\n\r\t"], "t\u0065mplate_names": ["N"]})",
       true, nullptr},
      {"white space of every kind", "\t\r\n {\n\t\"templates\"\r:\n[ \"a\" ,\t\"b\" ] }\r\n", true,
       nullptr},
      {"a repeated setting: the last wins", R"({"templates": [""], "theme": "light", "theme": 5})",
       true, nullptr},
      {"a repeated profile key: the last wins",
       R"({"templates": [""], "profiles": [{"name": "a", "name": "b", "counter": 1, "counter": 2}]})",
       true, nullptr},
      {"unknown keys are dropped", R"({"templates": [""], "future": {"a": [1, {"b": null}]}})",
       true, nullptr},
      {"values out of range read as the default with a warning",
       R"({"templates": [""], "daily_cap": 0, "sound_volume": 7, "profiles": [{"counter": -5}]})",
       true, nullptr},
      {"plain cookies of an older file", R"({"templates": [""], "timeline_auth_token": " tok "})",
       true, nullptr},
      {"the older per-profile layout", R"({"profiles": [{"templates": ["A", "B"]}]})", false,
       nullptr},
      {"a repeated library: the last wins", R"({"templates": ["a"], "templates": ["b", "c"]})",
       false, nullptr},
      {"links that are not texts",
       R"({"profiles": [{"links": ["a", 1.5, null, {"k": 1}]}], "templates": [""]})", false,
       nullptr},
      {"a null library", R"({"templates": null})", false, nullptr},
      {"a bad profile past the tenth is never read",
       R"({"templates": [""], "profiles": [{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {"links": null}]})",
       false, nullptr},
      {"a byte-order mark", "\xef\xbb\xbf{\"templates\": []}", false, nullptr},
      {"nesting the document still reads", R"({"templates": [], "future": )" + nested(200) + "}",
       false, nullptr},
      {"nesting past the bound", R"({"templates": [], "future": )" + nested(300) + "}", false,
       "anidamiento"},
      {"not an object", "[]", false, "objeto"},
      {"no text", "", false, "syntax error"},
      {"cut short", R"({"templates": ["a"])", false, "syntax error"},
      {"something after the record", R"({"templates": ["a"]} x)", false, "syntax error"},
      {"a raw control character", "{\"templates\": [\"a\x01\"]}", false, "syntax error"},
      {"invalid UTF-8", "{\"templates\": [\"a\xff\"]}", false, "syntax error"},
      {"an encoded surrogate", "{\"templates\": [\"\xed\xa0\x80\"]}", false, "syntax error"},
      {"a lone high surrogate", R"({"templates": ["\ud800"]})", false, "syntax error"},
      {"a lone low surrogate", R"({"templates": ["\udc00"]})", false, "syntax error"},
      {"a high surrogate before another escape", R"({"templates": ["\ud800\u0041"]})", false,
       "syntax error"},
      {"an unknown escape", R"({"templates": ["\x"]})", false, "syntax error"},
      {"a comma before the bracket", R"({"templates": ["a",]})", false, "syntax error"},
      {"a comma before the brace", R"({"templates": ["a"],})", false, "syntax error"},
      {"no colon", R"({"templates" ["a"]})", false, "syntax error"},
      {"a bad literal", R"({"templates": [], "theme": tru})", false, "syntax error"},
      {"a leading zero", R"({"templates": [], "daily_cap": 01})", false, "syntax error"},
      {"a repeated links list, the last refused",
       R"({"profiles": [{"links": ["a"], "links": 3}], "templates": []})", false, "links"},
      {"profiles that are not a list", R"({"profiles": "x", "templates": []})", false, "profiles"},
      {"a profile that is not an object", R"({"profiles": [{}, 1], "templates": []})", false,
       "profiles"},
      {"names that are not a list", R"({"templates": [], "template_names": {}})", false,
       "template_names"},
      {"a library that is not a list", R"({"templates": "abc"})", false, "templates"},
      {"a number that is a word", R"({"templates": [], "sound_frequency": "loud"})", true,
       "sound_frequency"},
      {"a counter that is not whole", R"({"templates": [], "profiles": [{"counter": "1.5"}]})",
       true, "counter"},
      {"a selection that is a list", R"({"templates": [], "active_profile": []})", true,
       "active_profile"},
      {"a selected template that is a word", R"({"templates": [], "tpl_active": "x"})", true,
       "tpl_active"},
      {"a keyword list that is a text", R"({"templates": [], "window_guard_keywords": "a"})", true,
       "window_guard_keywords"},
  };
  for (const LoadRow& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(split_record_text(row.text).has_value(), row.split);
    const Outcome text = through_text(row.text);
    EXPECT_EQ(text, through_document(row.text));
    if (row.refusal == nullptr) {
      EXPECT_EQ(text.error, "");
    } else {
      EXPECT_NE(text.error.find(row.refusal), std::string::npos) << text.error;
    }
  }
  // Each kind of row warned where it should: the test above compares real lines.
  EXPECT_EQ(through_text(rows[7].text).log.size(), 3u);
  EXPECT_EQ(through_text(rows[8].text).log.size(),
            2u);  // no key can be kept, the cookie stays plain
}

TEST(ConfigText, EveryCutOrDamagedTextLoadsOrIsRefusedAsTheDocumentSays) {
  AppConfig c;
  c.profiles = {Profile{"uno ñ", {"https://x.com/a/status/1", "b\"\\"}, 1, 2, 0},
                Profile{"dos", {}, -1, 0, 0}};
  c.templates = {"Hola 🚀\n{link}", "\t\u00e9"};
  c.template_names = {"Primera"};
  c.emoji_pool = {"🔥"};
  c.timeline_ct0.stored = "plain";
  const std::string text = c.file_text();
  // Every proper prefix, and each byte replaced by one of the bytes that matter to the grammar.
  const std::string swaps = "\"\\,:[]{}\x01\xc3 0x-";
  std::size_t split = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string cut = text.substr(0, i);
    ASSERT_EQ(through_text(cut), through_document(cut)) << "cut at " << i;
    std::string damaged = text;
    damaged[i] = swaps[i % swaps.size()];
    if (split_record_text(damaged)) ++split;
    ASSERT_EQ(through_text(damaged), through_document(damaged))
        << "byte " << i << " as " << json(std::string(1, damaged[i])).dump();
  }
  // Many damaged texts stay in the plain shape (a changed letter in a text, a digit):
  // the comparison covered the split path, not only the fall-back.
  EXPECT_GT(split, text.size() / 10);
}

TEST(ConfigText, GeneratedConfigurationsLoadBackAsTheDocumentLoadsThem) {
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    const std::string text = random_config(rng).file_text();
    ASSERT_EQ(through_text(text), through_document(text)) << "configuration " << i;
  }
  const AppConfig large = large_config();
  const Outcome loaded = through_text(large.file_text());
  EXPECT_EQ(loaded, through_document(large.file_text()));
  EXPECT_EQ(loaded.loaded, large.file_text() + "\n\n");  // saved, loaded and saved again: the same
}

}  // namespace
}  // namespace tavlin
