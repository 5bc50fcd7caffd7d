// What the bridge stores, as the page and the next start see it: an edit whose save fails
// is answered with the save's error and not applied; numeric settings keep their ranges;
// texts and lists keep the bounds that keep config.json loadable.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "base/utf8.h"
#include "bridge_fixture.h"
#include "config/config_fields.h"
#include "support/log_capture.h"
#include "support/save_failures.h"
#include "support/setting_ranges.h"

namespace tavlin::test {
namespace {

// The configuration as a restart would see it: the record with the cookies in the clear
// (their sealed form differs at every sealing).
ordered_json comparable(const AppConfig& c) {
  ordered_json r = c.to_dict();
  r["timeline_auth_token"] = c.timeline_auth_token.value;
  r["timeline_ct0"] = c.timeline_ct0.value;
  return r;
}

// The error text of a refusal, or "" for an answer without one (never a failed lookup,
// which would end the whole test binary and hide the rows after it).
std::string error_of(const BridgeReply& r) {
  // A body without "ok" counts as a success, because the default is true. An answer that is not a
  // JSON object gives "" as well, so callers that need a refusal compare the text and fail on the
  // empty one.
  if (!r.body.is_object() || r.body.value("ok", true) != false) return "";
  const auto it = r.body.find("error");
  // The type is checked before get, which would throw on an "error" that is not a string.
  return it != r.body.end() && it->is_string() ? it->get<std::string>() : "";
}

// Compares two views of one configuration: live() reads the manager the bridge is working with,
// on_disk() loads the file afresh. A refused or failed edit must leave both as they were; an
// accepted one must reach the file.
class SavesTest : public BridgeTest {
 protected:
  ordered_json live() const { return comparable(*pm->config()); }
  ordered_json on_disk() const {
    // The second manager shares the fixture's secure object and clock and lives only to the end of
    // this statement. comparable returns its record by value, so nothing refers to the manager
    // afterwards.
    return comparable(*ProfileManager(config_path(), secure, clock).config());
  }
  // A library with something for every edit to change: two profiles, a count on the
  // first, two templates in two groups, the first selected.
  void prepare() {
    // Must run while saves still work. The indexes and names in the table of edits rest on this:
    // index 1 needs the second profile and the second template, and the group edits need "G2" to
    // exist.
    call("profile_add");
    call("rt_add");
    call("template_group_create", {"G2"});
    call("template_select", {0});
    call("template_save", ordered_json::array({0, "hola", "uno"}));
  }
};

// Runs every edit under each way of breaking the save. The library is prepared once per failure,
// not once per edit: since no edit may take effect, each one starts from the same state, and a
// leak from one would show in the comparisons that follow it.
TEST_F(SavesTest, AnEditWhoseSaveFailsAnswersTheErrorAndIsNotApplied) {
  struct op {
    const char* name;
    const char* args;
  };
  // The arguments are kept as JSON text and parsed at the call. An edit added here should change
  // something in the prepared library, otherwise an unchanged configuration afterwards proves
  // nothing.
  const op ops[] = {
      {"set_config", R"([{"theme": "light", "daily_cap": 7}])"},
      {"set_x_cookies", R"(["tok", "ct"])"},
      {"profile_switch", "[1]"},
      {"profile_add", "[]"},
      {"profile_remove", "[1]"},
      {"profile_update", R"([0, "Nuevo", ["https://x.com/a/status/1"]])"},
      {"profile_reset_counter", "[0]"},
      {"rt_add", "[]"},
      {"rt_subtract", "[]"},
      {"template_add", "[]"},
      {"template_remove", "[1]"},
      {"template_select", "[1]"},
      {"template_save", R"([0, "texto", "nombre"])"},
      {"template_set_rotate", "[true]"},
      {"template_group_switch", R"(["G2"])"},
      {"template_group_create", R"(["Nuevo"])"},
      {"template_group_rename", R"(["G2", "G3"])"},
      {"template_group_delete", R"(["G2"])"},
      {"emoji_set", R"([["🔥"]])"},
      {"media_search", R"([["nasa"], false])"},
  };
  using Failure = std::function<std::shared_ptr<void>(const std::filesystem::path&)>;
  // Each entry makes an object that breaks saving for as long as it lives. shared_ptr<void> lets
  // two unrelated types share one signature and still runs the right destructor, which ends the
  // failure.
  const std::pair<const char*, Failure> failures[] = {
      {"the disk takes no more (a file size limit)",
       [](const std::filesystem::path&) { return std::make_shared<FileSizeLimit>(64); }},
      {"the temporary file cannot be made",
       [](const std::filesystem::path& p) { return std::make_shared<BlockedTemporaryFile>(p); }},
  };
  for (const auto& [failure, make_failure] : failures) {
    fresh_start();
    prepare();
    const ordered_json before = live();
    const std::string file_before = read_file(config_path());
    // Memory and file have to agree before the first edit; otherwise comparing both with the same
    // record later would mean nothing.
    ASSERT_EQ(on_disk(), before);
    for (const auto& o : ops) {
      SCOPED_TRACE(std::string(failure) + ": " + o.name);
      // A new capture for each edit, so the count of error lines below belongs to this edit alone.
      LogCapture log;
      BridgeReply r;
      {
        // The failure covers only the call. It has to be gone before the checks, which read the
        // file and build another manager on it; that is why the reply is declared outside this
        // block.
        const auto broken = make_failure(config_path());
        r = client->call(o.name, ordered_json::parse(o.args));
      }
      // A save that fails is a 500; a value refused for its content is a 400, as the tests below
      // expect.
      EXPECT_EQ(r.status, 500) << r.text;
      ASSERT_TRUE(r.body.is_object()) << r.text;
      // rfind with position 0 tests for a prefix. What follows the prefix is left open, since the
      // two failures need not give the same reason.
      EXPECT_EQ(error_of(r).rfind("No se pudo guardar la configuración: ", 0), 0u) << r.text;
      EXPECT_EQ(log.count("[ERROR] tavlin.profiles: Error guardando config:"), 1u);
      // The page and the next start see the same, unchanged configuration.
      EXPECT_EQ(live(), before);
      // Compares the raw text, so even a rewrite with the same settings in another form would be
      // noticed; the reload on the next line shows that the file can still be loaded.
      EXPECT_EQ(read_file(config_path()), file_before);
      EXPECT_EQ(on_disk(), before);
    }
  }
  // Once the disk takes it again, the same edit is saved and shown.
  const ordered_json r = call("set_config", ordered_json::parse(R"([{"theme": "light"}])"));
  // There is no fresh_start before this edit: it goes to the bridge whose saves have just failed,
  // which shows that the failures left nothing stuck.
  EXPECT_EQ(r["applied"]["theme"], "light");
  EXPECT_EQ(on_disk()["theme"], "light");
}

// Each row carries a key, a value as JSON text and whether it is in range. An accepted value must
// come back in the answer and from the file unchanged; a refused one must not be pulled to the
// nearest limit instead.
TEST_F(SavesTest, SetConfigKeepsEveryNumericSettingInItsRange) {
  for (const auto& row : setting_range_rows()) {
    SCOPED_TRACE(std::string(row.key) + " = " + row.value);
    fresh_start();
    const ordered_json before = live();
    // The value is pasted in as text, so it reaches the bridge just as the row writes it:
    // daily_cap with 7 becomes {"daily_cap": 7}.
    const std::string partial = "{\"" + std::string(row.key) + "\": " + row.value + "}";
    const BridgeReply r =
        client->call("set_config", ordered_json::array({ordered_json::parse(partial)}));
    if (row.in_range) {
      ASSERT_EQ(r.status, 200) << r.text;
      // A key missing from "applied" gives null here, so the row fails with a readable difference.
      EXPECT_EQ(r.body.at("applied").value(row.key, ordered_json()),
                ordered_json::parse(row.value));
      EXPECT_EQ(on_disk()[row.key], ordered_json::parse(row.value));
    } else {
      EXPECT_EQ(r.status, 400) << r.text;
      EXPECT_EQ(error_of(r).rfind(std::string(row.key) + ": debe estar entre", 0), 0u) << r.text;
      EXPECT_EQ(live(), before);
      // This works as proof because every row begins with a fresh start, after which the file does
      // not exist until something is saved.
      EXPECT_FALSE(std::filesystem::exists(config_path()));  // nothing saved
    }
  }
}

// Valid settings stand before or after the bad one, so applying values one by one until the first
// error would leave a trace in some row. The rows cover both numbers out of range and values of
// the wrong type. The huge negative number is the lowest a signed 64-bit integer holds; cut to its
// low 32 bits it would read as 0.
TEST_F(SavesTest, OneRefusedValueRefusesTheWholeSetConfig) {
  const std::pair<const char*, const char*> rows[] = {
      {R"({"theme": "light", "daily_cap": 5, "sound_volume": 2})", "sound_volume: debe estar"},
      {R"({"daily_cap": -9223372036854775808, "theme": "light"})", "daily_cap: debe estar"},
      {R"({"theme": "light", "rate_limit_max": "doce"})", "campo \"rate_limit_max\""},
      {R"({"cooldown_minutes": [1], "theme": "light"})", "campo \"cooldown_minutes\""},
  };
  for (const auto& [partial, error] : rows) {
    SCOPED_TRACE(partial);
    fresh_start();
    // Saves a theme first, so that there is a file to compare and the "light" in each row would be
    // a visible change.
    call("set_config", ordered_json::parse(R"([{"theme": "dark"}])"));
    const ordered_json before = live();
    const std::string file_before = read_file(config_path());
    const BridgeReply r =
        client->call("set_config", ordered_json::array({ordered_json::parse(partial)}));
    EXPECT_EQ(r.status, 400) << r.text;
    EXPECT_NE(error_of(r).find(error), std::string::npos) << r.text;
    EXPECT_EQ(live(), before);
    EXPECT_EQ(read_file(config_path()), file_before);
  }
  // The daily cap of the report: refused, so the cap still counts down from 400.
  call("set_config", ordered_json::parse(R"([{"daily_cap_enabled": true}])"));
  // No send has been counted since the last fresh start, so the whole cap remains: 400 - 0 = 400.
  EXPECT_EQ(call("state")["daily_remaining"], 400);
}

TEST_F(SavesTest, EveryStoredTextAndListHasItsBound) {
  const std::string fire = "🔥";  // four bytes: the bounds count characters
  const auto links = [](std::size_t n, std::size_t chars) {
    ordered_json l = ordered_json::array();
    const std::string link = "https://x.com/" + std::string(chars - 14, 'a');
    for (std::size_t i = 0; i < n; ++i) l.push_back(link);
    return l;
  };
  const auto list = [](std::size_t n, const std::string& item) {
    ordered_json l = ordered_json::array();
    for (std::size_t i = 0; i < n; ++i) l.push_back(item);
    return l;
  };
  struct row {
    std::string name;
    std::string op;
    ordered_json at_bound;
    ordered_json beyond;
    std::string error;
  };
  // The outer braces of each argument make the JSON argument list; in the set_config rows the
  // inner ones make its single object, [{"theme": "..."}]. Multibyte characters tell characters
  // from bytes: 20001 flames take 80004 bytes, yet the error says 20001. The template name at its
  // bound is sent with four extra spaces, 84 characters in all, and is taken, so the length is
  // judged after trimming.
  const row rows[] = {
      {"template text",
       "template_save",
       {0, repeat(fire, MAX_TEMPLATE_CHARS), "n"},
       {0, repeat(fire, MAX_TEMPLATE_CHARS + 1), "n"},
       "Texto de la plantilla: como máximo 20000 caracteres (tiene 20001)"},
      {"template name",
       "template_save",
       {0, "t", "  " + repeat("ñ", MAX_NAME_CHARS) + "  "},
       {0, "t", repeat("ñ", MAX_NAME_CHARS + 1)},
       "Nombre de la plantilla: como máximo 80 caracteres (tiene 81)"},
      {"profile name",
       "profile_update",
       {0, repeat("ñ", MAX_NAME_CHARS), ordered_json::array()},
       {0, repeat("ñ", MAX_NAME_CHARS + 1), ordered_json::array()},
       "Nombre del perfil: como máximo 80 caracteres (tiene 81)"},
      {"link count",
       "profile_update",
       {0, "p", links(MAX_LINKS, 60)},
       {0, "p", links(MAX_LINKS + 1, 60)},
       "Links del perfil: como máximo 1000 (serían 1001)"},
      {"link length",
       "profile_update",
       {0, "p", links(1, MAX_LINK_CHARS)},
       {0, "p", links(1, MAX_LINK_CHARS + 1)},
       "Link: como máximo 500 caracteres (tiene 501)"},
      {"new group",
       "template_group_create",
       {repeat("ñ", MAX_NAME_CHARS)},
       {repeat("ñ", MAX_NAME_CHARS + 1)},
       "Nombre del grupo: como máximo 80 caracteres (tiene 81)"},
      {"group of a new template",
       "template_add",
       {repeat("ñ", MAX_NAME_CHARS)},
       {repeat("ñ", MAX_NAME_CHARS + 1)},
       "Nombre del grupo: como máximo 80 caracteres (tiene 81)"},
      {"renamed group",
       "template_group_rename",
       {"", repeat("ñ", MAX_NAME_CHARS)},
       {"", repeat("ñ", MAX_NAME_CHARS + 1)},
       "Nombre del grupo: como máximo 80 caracteres (tiene 81)"},
      {"emoji count",
       "emoji_set",
       {list(MAX_EMOJIS, fire)},
       {list(MAX_EMOJIS + 1, fire)},
       "Emojis: como máximo 500 (serían 501)"},
      {"emoji length",
       "emoji_set",
       {list(1, repeat(fire, MAX_EMOJI_CHARS))},
       {list(1, repeat(fire, MAX_EMOJI_CHARS + 1))},
       "Emoji: como máximo 16 caracteres (tiene 17)"},
      {"auth_token",
       "set_x_cookies",
       {repeat("a", MAX_COOKIE_CHARS), "c"},
       {repeat("a", MAX_COOKIE_CHARS + 1), "c"},
       "Cookie auth_token: como máximo 4096 caracteres (tiene 4097)"},
      {"ct0",
       "set_x_cookies",
       {"a", repeat("c", MAX_COOKIE_CHARS)},
       {"a", repeat("c", MAX_COOKIE_CHARS + 1)},
       "Cookie ct0: como máximo 4096 caracteres (tiene 4097)"},
      {"guard keyword",
       "set_config",
       {{{"window_guard_keywords", list(1, repeat("ñ", MAX_GUARD_KEYWORD_CHARS))}}},
       {{{"window_guard_keywords", list(1, repeat("ñ", MAX_GUARD_KEYWORD_CHARS + 1))}}},
       "Palabra clave de la ventana: como máximo 200 caracteres (tiene 201)"},
      {"sound file",
       "set_config",
       {{{"sound_wav_path", repeat("ñ", MAX_PATH_CHARS)}}},
       {{{"sound_wav_path", repeat("ñ", MAX_PATH_CHARS + 1)}}},
       "sound_wav_path: como máximo 4096 caracteres (tiene 4097)"},
      {"text setting",
       "set_config",
       {{{"theme", repeat("ñ", MAX_SETTING_CHARS)}}},
       {{{"theme", repeat("ñ", MAX_SETTING_CHARS + 1)}}},
       "theme: como máximo 64 caracteres (tiene 65)"},
  };
  // The refused call comes first on purpose: the file must still be missing after it, and its
  // appearance after the second call then shows that the value at the bound was saved.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    fresh_start();
    const BridgeReply refused = client->call(r.op, r.beyond);
    // Cuts the reply in the failure message, as these answers may carry texts of thousands of
    // characters.
    EXPECT_EQ(refused.status, 400) << refused.text.substr(0, 300);
    EXPECT_EQ(error_of(refused), r.error);
    EXPECT_FALSE(std::filesystem::exists(config_path()));  // nothing saved
    const BridgeReply taken = client->call(r.op, r.at_bound);
    EXPECT_EQ(taken.status, 200) << taken.text.substr(0, 300);
    EXPECT_TRUE(std::filesystem::exists(config_path()));
  }
  // The media search keeps its accounts: bounded, refused before anything is fetched.
  const BridgeReply accounts =
      client->call("media_search", ordered_json::array({list(1, repeat("a", MAX_NAME_CHARS + 1))}));
  EXPECT_EQ(error_of(accounts), "Cuenta: como máximo 80 caracteres (tiene 81)");
  ordered_json many = ordered_json::array();
  // The loop runs up to and including the maximum, giving 51 names, "u0" to "u50". They differ, so
  // dropping duplicates could not bring the list back within the bound.
  for (std::size_t i = 0; i <= MAX_TIMELINE_ACCOUNTS; ++i) many.push_back("u" + std::to_string(i));
  EXPECT_EQ(error_of(client->call("media_search", ordered_json::array({many}))),
            "Cuentas: como máximo 50 (serían 51)");
}

TEST_F(SavesTest, TheLibraryHoldsAtMostItsTemplates) {
  call("template_group_create", {"G"});
  // Starts at 2 because the library begins with one template and the new group brought another.
  // Adding for n = 2 to 199 makes 198 more, 200 in all.
  for (std::size_t n = 2; n < MAX_TEMPLATES; ++n) call("template_add");
  EXPECT_EQ(pm->config()->templates.size(), MAX_TEMPLATES);
  const std::string file_before = read_file(config_path());
  // Creating a group is refused too, since a new group comes with a template of its own and would
  // be the 201st.
  for (const auto& [op, args] : {std::pair<const char*, const char*>{"template_add", "[]"},
                                 {"template_group_create", R"(["otro"])"}}) {
    SCOPED_TRACE(op);
    const BridgeReply r = client->call(op, ordered_json::parse(args));
    EXPECT_EQ(r.status, 400) << r.text;
    EXPECT_EQ(error_of(r), "Plantillas: como máximo 200 (serían 201)");
    EXPECT_EQ(pm->config()->templates.size(), MAX_TEMPLATES);
    EXPECT_EQ(read_file(config_path()), file_before);
  }
  // An existing group is still reached: nothing is added for it.
  call("template_select", {0});
  // The name is matched without its outer spaces and regardless of case, so " g " finds "G", and
  // the answer gives the stored spelling. Taken as a new group, it would be refused in a full
  // library.
  EXPECT_EQ(call("template_group_create", {" g "})["active_group"], "G");
  EXPECT_EQ(pm->config()->templates.size(), MAX_TEMPLATES);
}

}  // namespace
}  // namespace tavlin::test
