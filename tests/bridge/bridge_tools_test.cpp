// The tool operations through the loopback transport: the inspector and the media search
// against X on loopback, the links that leave the page, the clipboard, the backup export
// and import, and the wheel setting.
#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/json_text.h"
#include "base/utf8.h"
#include "platform/null/null_mouse_settings.h"
#include "support/fixtures.h"
#include "support/system_http.h"
#include "tools_fixture.h"
#include "x/timeline.h"
#include "x/tweet_inspector.h"

namespace tavlin {
namespace {

namespace fs = std::filesystem;
using test::fixture;
using test::keys_of;
using test::Reply;
using test::ToolsBridgeTest;

// The paths the stubbed X server answers and counts hits by. This one ends in the handle after
// clean-up, so "@@NASA" has to arrive here as NASA; the two below are the signed-in route, the
// user lookup first and the media list second.
const std::string TIMELINE_PATH = "/srv/timeline-profile/screen-name/NASA";
const std::string GRAPHQL_USER = "/i/api/graphql/G3KGOASz96M-Qu0nwmGXNg/UserByScreenName";
const std::string GRAPHQL_MEDIA = "/i/api/graphql/dexO_2tohK86JDk5nL_lDQ/UserMedia";
// Compared whole with the answer, so a change to the product's wording has to be made here too.
const std::string BAD_HANDLE_TEXT = "Cuenta inválida — usá el @ sin espacios (ej: NASA)";

// Reduces posts to their ids, in order, so two answers can be compared without their other fields.
// `at` throws on an item without an id, which fails the test instead of comparing a blank.
std::vector<std::string> ids_of(const ordered_json& items) {
  std::vector<std::string> ids;
  for (const auto& i : items) ids.push_back(i.at("id").get<std::string>());
  return ids;
}

using ToolsTest = ToolsBridgeTest;

// ---- the inspector ---------------------------------------------------------------

TEST_F(ToolsTest, InspectorAnswersTheRecordOrTheTextOfItsFailure) {
  // Three replies for three requests: the good record, the "20" row, and the numeric 20 at the
  // end. The two inputs refused as invalid must use none of them, which the hit count of 3
  // confirms.
  x.sequence("GET", "/tweet-result",
             {{200, fixture("data/x/tweet-result-text.json")}, {404, "{}"}, {404, "{}"}});
  const ordered_json ok =
      call("tweet_inspect", {"https://x.com/ryoppippi/status/1961355222363570477"});
  EXPECT_EQ(keys_of(ok), (std::vector<std::string>{"ok", "data"}));
  EXPECT_TRUE(ok["ok"]);
  EXPECT_EQ(ok["data"]["id"], "1961355222363570477");
  EXPECT_EQ(ok["data"]["like_count"], 44);
  EXPECT_EQ(ok["data"]["screen_name"], "ryoppippi");

  const std::vector<std::pair<ordered_json, std::string>> failures = {
      {"20",
       "Tweet no encontrado — fue borrado, es de una cuenta privada/suspendida, o el ID es "
       "incorrecto"},
      {"https://x.com/a/b/status/1",
       "URL o ID inválido  (ej: https://x.com/user/status/123…  o  solo el ID numérico)"},
      {nullptr, "URL o ID inválido  (ej: https://x.com/user/status/123…  o  solo el ID numérico)"},
  };
  for (const auto& [input, text] : failures) {
    // `array()` is spelled out because a bare `{input}` around a value that is already JSON may be
    // taken as a copy of it and not as a list of one. The null row must travel as [null].
    const ordered_json r = call("tweet_inspect", ordered_json::array({input}));
    EXPECT_EQ(r, (ordered_json{{"ok", false}, {"error", text}})) << input;
  }
  // A numeric id sent as a number is read as its digits.
  const ordered_json by_number = call("tweet_inspect", {20});
  // The number 20 gets the "not found" text, not the "invalid" one, so it did become an id and was
  // looked up.
  EXPECT_EQ(by_number["error"], failures[0].second);
  EXPECT_EQ(x.hits("/tweet-result"), 3u);
}

TEST_F(ToolsTest, AnInspectorFailureOfMegabytesIsAnsweredInAFewHundredCharacters) {
  // 9 MiB of a text that never closes: the answer is cut at 8 MiB and fails to parse with
  // an error that quotes all of it.
  std::string body = R"({"text": ")";
  while (body.size() < 9u * 1024 * 1024) body += "ñ";
  // The served body is larger than the amount the client reads, so the closing quote's absence and
  // the cut both lead to a parse error.
  x.reply("GET", "/tweet-result", {200, body});
  const ordered_json r = call("tweet_inspect", {"20"});
  EXPECT_FALSE(r["ok"]);
  const std::string error = r["error"].get<std::string>();
  // Length is counted in characters, not bytes: the cut text may have MAX_ERROR_CHARS of them, and
  // the closing "…" is one more although it takes three bytes.
  EXPECT_LE(utf8::length(error), MAX_ERROR_CHARS + 1);
  // "ñ" takes two bytes, so a cut made by bytes could split one and leave text that is not valid
  // UTF-8.
  EXPECT_TRUE(utf8::is_valid(error));
  EXPECT_EQ(error.substr(error.size() - std::string("…").size()), "…");
}

TEST_F(ToolsTest, InspectorWithoutConnection) {
  // A port with no listener makes the connection fail at once. The rebuild is what makes the
  // bridge's parts take up the changed address.
  settings.x_syndication_cdn_url = "http://127.0.0.1:" + std::to_string(test::unused_port());
  rebuild();
  const ordered_json r = call("tweet_inspect", {"20"});
  EXPECT_FALSE(r["ok"]);
  // `rfind(prefix, 0) == 0` is a starts-with test. What follows the prefix is the detail of the
  // failure and is left open.
  EXPECT_EQ(r["error"].get<std::string>().rfind("Sin conexión o timeout: ", 0), 0u) << r;
}

// ---- the media search --------------------------------------------------------------

TEST_F(ToolsTest, MediaSearchWithoutCookiesUsesThePublicPageAndRemembersTheAccounts) {
  x.reply("GET", TIMELINE_PATH,
          {200, fixture("x/data/timeline-profile.html"), "text/html; charset=utf-8"});
  // Five entries give two accounts: "@@NASA" and " nasa " are the same handle once the @, the
  // spaces and the case are set aside, and the first spelling is kept; "" and null are dropped;
  // "bad handle!" stays so that its error can be shown.
  const ordered_json r =
      call("media_search", parse_json(R"([["@@NASA", " nasa ", "", null, "bad handle!"], false])"));
  ASSERT_EQ(r["accounts"].size(), 2u) << r;

  const ordered_json& nasa = r["accounts"][0];
  EXPECT_EQ(keys_of(nasa), (std::vector<std::string>{"account", "ok", "rows", "media_page"}));
  EXPECT_EQ(nasa["account"], "NASA");
  EXPECT_TRUE(nasa["ok"]);
  EXPECT_EQ(nasa["media_page"], "https://x.com/NASA/media");
  // Only the posts with media, in the order the page gave them.
  const ordered_json all = fetch_user_timeline(test::http(), settings, *clock, "NASA", 24, false);
  ordered_json with_media = ordered_json::array();
  for (const auto& item : all) {
    if (item["has_media"]) with_media.push_back(item);
  }
  // These two guard the comparison below: the page must hold posts with media and posts without,
  // or an answer that filtered nothing would pass as well.
  ASSERT_FALSE(with_media.empty());
  ASSERT_LT(with_media.size(), all.size());
  EXPECT_EQ(nasa["rows"], with_media);

  const ordered_json& bad = r["accounts"][1];
  // A refused account is still a full entry, with the error in place of the rows and a media
  // address made from the text as it was typed.
  EXPECT_EQ(bad, (ordered_json{{"account", "bad handle!"},
                               {"ok", false},
                               {"error", BAD_HANDLE_TEXT},
                               {"media_page", "https://x.com/bad handle!/media"}}));

  // Without cookies the signed-in route is skipped altogether, not tried and then abandoned.
  EXPECT_EQ(x.hits(GRAPHQL_USER), 0u);
  const ordered_json saved = saved_config();
  // The refused handle is remembered along with the good one, while the duplicate and the blanks
  // are not.
  EXPECT_EQ(saved["timeline_accounts"], (ordered_json{"NASA", "bad handle!"}));
  EXPECT_EQ(saved["timeline_originals_only"], false);
  // originals_only is true when the page leaves it out.
  call("media_search", parse_json("[[]]"));
  EXPECT_EQ(saved_config()["timeline_originals_only"], true);
  // An empty search replaces the remembered list; it is not merged with the earlier one.
  EXPECT_EQ(saved_config()["timeline_accounts"], ordered_json::array());
}

// Covers both outcomes in one search: an account answered by the signed-in route, and one whose
// lookup fails and is then answered from the public page.
TEST_F(ToolsTest, MediaSearchWithCookiesSignsInFirstAndFallsBackOnItsFailure) {
  const std::string page = fixture("x/data/timeline-profile.html");
  x.reply("GET", TIMELINE_PATH, {200, page, "text/html"});
  // The signed-in path knows XDevelopers; for NASA its user lookup fails.
  x.on("GET", GRAPHQL_USER, [](const httplib::Request& req, httplib::Response& res) {
    // One path serves every user lookup, so the handle has to be picked out of the `variables`
    // query parameter.
    if (req.get_param_value("variables").find("XDevelopers") != std::string::npos) {
      res.set_content(fixture("data/x/graphql-userbyscreenname-sample.json"), "application/json");
    } else {
      res.status = 500;
    }
  });
  x.reply("GET", GRAPHQL_MEDIA, {200, fixture("data/x/graphql-usermedia-sample.json")});
  // The spaces around the first cookie must be gone by the time it is sent, as the Cookie header
  // checked at the end shows.
  call("set_x_cookies", {" auth-cookie ", "ct0-cookie"});

  const ordered_json r = call("media_search", parse_json(R"([["XDevelopers", "NASA"]])"));
  ASSERT_EQ(r["accounts"].size(), 2u) << r;
  const ordered_json& dev = r["accounts"][0];
  EXPECT_TRUE(dev["ok"]);
  EXPECT_EQ(dev["rows"].size(), 21u);
  EXPECT_EQ(dev["rows"][0]["id"], "2067064261264986463");
  const ordered_json& nasa = r["accounts"][1];
  EXPECT_TRUE(nasa["ok"]) << nasa;
  // The second search runs while this line is evaluated and adds its own public request. It passes
  // true outright, which is what the first search got by leaving the flag out, so both lists are
  // filtered alike.
  EXPECT_EQ(ids_of(nasa["rows"]),
            ids_of(call("media_search", parse_json(R"([["NASA"], true])"))["accounts"][0]["rows"]))
      << "the public path answers NASA whatever the cookies";
  EXPECT_FALSE(nasa["rows"].empty());
  EXPECT_EQ(x.hits(TIMELINE_PATH), 2u);  // NASA twice; XDevelopers never

  // Looks at every user lookup made so far, the failed ones for NASA included: each must carry
  // both cookies, in this order and trimmed.
  for (const auto& req : x.requests()) {
    if (req.path != GRAPHQL_USER) continue;
    EXPECT_EQ(req.headers.find("Cookie")->second, "auth_token=auth-cookie; ct0=ct0-cookie");
  }
}

TEST_F(ToolsTest, MediaSearchSignedInWithoutItemsIsNotRetriedInPublic) {
  x.reply("GET", GRAPHQL_USER, {200, fixture("data/x/graphql-userbyscreenname-sample.json")});
  x.reply("GET", GRAPHQL_MEDIA, {200, fixture("data/x/graphql-usermedia-sample.json")});
  call("set_x_cookies", {"a", "c"});
  const ordered_json r = call("media_search", parse_json(R"([["XDevelopers"]])"));
  // A signed-in answer that succeeds is final, so the public page for the same account gets no
  // request.
  EXPECT_TRUE(r["accounts"][0]["ok"]);
  EXPECT_EQ(x.hits("/srv/timeline-profile/screen-name/XDevelopers"), 0u);
  // With one cookie only the signed-in path is not tried.
  call("set_x_cookies", {"a", " "});
  // The blank second cookie counts as missing. The search goes straight to the public page, which
  // this server does not have for XDevelopers, so the account fails there.
  const ordered_json pub = call("media_search", parse_json(R"([["XDevelopers"]])"));
  EXPECT_FALSE(pub["accounts"][0]["ok"]);  // no public page for it on this server
  EXPECT_EQ(x.hits("/srv/timeline-profile/screen-name/XDevelopers"), 1u);
  // Still the one lookup from the first search; the second added none.
  EXPECT_EQ(x.hits(GRAPHQL_USER), 1u);
}

// ---- links ---------------------------------------------------------------------------

TEST_F(ToolsTest, OnlyWebAddressesAreOpenedAndExactlyAsGiven) {
  // Each input with the address that should be opened, or nothing when it is refused. Outer spaces
  // go and the rest keeps its case. The scheme is matched in any case but as a whole, so "httpx"
  // does not pass for "http", and "//example.com" fails for having no scheme.
  const std::vector<std::pair<ordered_json, std::optional<std::string>>> cases = {
      {"https://example.com/a?b=1", "https://example.com/a?b=1"},
      {"  HTTPS://Example.com/X  ", "HTTPS://Example.com/X"},
      {"http://127.0.0.1:9/", "http://127.0.0.1:9/"},
      {"javascript:alert(1)", std::nullopt},
      {" JaVaScRiPt:alert(document.cookie)", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"FILE:///C:/Windows/System32/calc.exe", std::nullopt},
      {"data:text/html,<script>alert(1)</script>", std::nullopt},
      {"mailto:someone@example.com", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"httpx://example.com", std::nullopt},
      {"//example.com", std::nullopt},
      {"", std::nullopt},
      {nullptr, std::nullopt},
  };
  std::vector<std::string> expected_opened;
  for (const auto& [input, opened] : cases) {
    // The check is tested by itself first and then through the operation, so a failing row tells
    // which of the two is at fault.
    EXPECT_EQ(Api::_safe_http_url(input), opened) << input;
    const ordered_json r = call("open_url", ordered_json::array({input}));
    if (opened) {
      EXPECT_EQ(r, (ordered_json{{"ok", true}})) << input;
      expected_opened.push_back(*opened);
    } else {
      EXPECT_EQ(r, (ordered_json{{"ok", false}, {"error", "URL no permitida"}})) << input;
    }
  }
  // Compares the complete list of opened addresses: the three accepted ones in order, and nothing
  // left behind by a refused row.
  EXPECT_EQ(desktop->urls(), expected_opened);

  // An accepted address that the desktop fails to open gets its own error, distinct from the one
  // for a refused address.
  desktop->answer = false;
  EXPECT_EQ(call("open_url", {"https://example.com"}),
            (ordered_json{{"ok", false}, {"error", "No se pudo abrir el navegador"}}));
}

TEST_F(ToolsTest, MediaPageOpensTheAccountsMediaTab) {
  // Handles are cleaned as in the search and then checked: "abcdefghijklmnop" has 16 characters,
  // one more than X allows, and a space or a colon inside is refused. Here the refusal opens
  // nothing, whereas the search still reports a media address.
  const std::vector<std::pair<ordered_json, std::optional<std::string>>> cases = {
      {"@@NASA", "https://x.com/NASA/media"},
      {" user_01 ", "https://x.com/user_01/media"},
      {"abcdefghijklmnop", std::nullopt},
      {"NA SA", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"", std::nullopt},
      {nullptr, std::nullopt},
  };
  std::vector<std::string> expected_opened;
  for (const auto& [input, opened] : cases) {
    const ordered_json r = call("open_media_page", ordered_json::array({input}));
    if (opened) {
      EXPECT_EQ(r, (ordered_json{{"ok", true}})) << input;
      expected_opened.push_back(*opened);
    } else {
      EXPECT_EQ(r, (ordered_json{{"ok", false}, {"error", "Cuenta inválida"}})) << input;
    }
  }
  EXPECT_EQ(desktop->urls(), expected_opened);
}

TEST_F(ToolsTest, ExtensionFolderIsOpenedWhenItExists) {
  EXPECT_EQ(call("open_extension_install"),
            (ordered_json{{"ok", false}, {"error", "no encontrada"}}));
  fs::create_directories(resource_dir());
  // Something with the right name that is not a folder must count as not found, and no folder may
  // have been opened by either refusal.
  test::write_file(resource_dir() / "extension", "a file, not a folder");
  EXPECT_EQ(call("open_extension_install")["error"], "no encontrada");
  EXPECT_TRUE(desktop->folders().empty());

  // The plain file has to go first, since a folder cannot be created under a name that is taken.
  fs::remove(resource_dir() / "extension");
  fs::create_directories(resource_dir() / "extension");
  const ordered_json r = call("open_extension_install");
  EXPECT_EQ(r, (ordered_json{{"ok", true}, {"path", (resource_dir() / "extension").string()}}));
  EXPECT_EQ(desktop->folders(), std::vector<fs::path>{resource_dir() / "extension"});
  // The file manager failing to open it changes nothing in the answer.
  desktop->answer = false;
  EXPECT_TRUE(call("open_extension_install")["ok"]);
}

TEST_F(ToolsTest, ClipboardTakesTheTextFormOfItsArgument) {
  // Mixes two-byte and four-byte UTF-8 characters, so text damaged on its way through the JSON or
  // to the clipboard would show.
  EXPECT_EQ(call("clipboard_set", {"hola ñandú 🚀"}), (ordered_json{{"ok", true}}));
  EXPECT_EQ(fake.clipboard(), "hola ñandú 🚀");
  call("clipboard_set", {42});
  EXPECT_EQ(fake.clipboard(), "42");
  // From here the fake desktop's clipboard refuses writes, and the operation must report that
  // instead of answering ok.
  fake.set_clipboard_mode(test::FakeDesktop::clipboard_mode::write_fails);
  EXPECT_EQ(call("clipboard_set", {"x"}),
            (ordered_json{{"ok", false}, {"error", "No se pudo copiar al portapapeles"}}));
}

// ---- backup --------------------------------------------------------------------------

TEST_F(ToolsTest, ExportWritesTheConfigurationWithoutTheCookies) {
  // Both values contain "secret", so a single search of the exported text covers the two cookies.
  call("set_x_cookies", {"auth-secret", "ct0-secret"});
  call("profile_update", parse_json(R"([0, "Perfil ñandú", ["https://x.com/a/status/1"]])"));
  const fs::path file = dir / "out" / "copia.json";
  fs::create_directories(file.parent_path());
  // Leftover text of the older file would make the export fail to parse or to match below, so this
  // also checks that the file is replaced and not added to.
  test::write_file(file, "an older file that is replaced");
  // Sets the path the fake window's next dialogs return, as if the user had picked it.
  window->answer_with(file);

  EXPECT_EQ(call("export_config"), (ordered_json{{"ok", true}}));
  const auto dialogs = window->dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].kind, "save");
  EXPECT_EQ(dialogs[0].default_name, "tavlin-backup.json");
  EXPECT_EQ(dialogs[0].filter.label, "JSON (*.json)");
  EXPECT_EQ(dialogs[0].filter.patterns, std::vector<std::string>{"*.json"});

  const std::string text = test::read_file(file);
  EXPECT_EQ(text.find("secret"), std::string::npos);
  EXPECT_NE(text.find("\"Perfil ñandú\""), std::string::npos) << "non-ASCII as itself";
  EXPECT_EQ(text.rfind("{\n  \"", 0), 0u) << "indented by two";
  ordered_json backup = parse_json(text);
  // The keys themselves must be absent, not merely empty.
  EXPECT_FALSE(backup.contains("timeline_auth_token"));
  EXPECT_FALSE(backup.contains("timeline_ct0"));
  // Everything else is the configuration file's record, in its order.
  ordered_json saved = saved_config();
  // The configuration file does keep both cookie keys, in protected form, so they are taken out
  // before the two records are compared.
  saved.erase("timeline_auth_token");
  saved.erase("timeline_ct0");
  EXPECT_EQ(backup.dump(), saved.dump());
}

TEST_F(ToolsTest, ExportWithTheDialogClosedWritesNothingAndWithoutAWindowGoesThroughThePage) {
  // No path stands for a dialog the user closed. That is answered as a cancel, without an error
  // text to show.
  window->answer_with(std::nullopt);
  EXPECT_EQ(call("export_config"), (ordered_json{{"ok", false}, {"cancel", true}}));
  EXPECT_EQ(call("import_config"), (ordered_json{{"ok", false}, {"cancel", true}}));
  EXPECT_EQ(window->dialogs().size(), 2u);

  // No window (the page in a browser): the export's text comes back for the browser to save,
  // the same text a dialog's file gets, and the import asks the page for the file.
  call("set_x_cookies", {"auth-secret", "ct0-secret"});
  // An export through the dialog comes first, to have a file to compare the windowless text with.
  // Its dialog is the third, and the count must still be 3 after the windowless calls.
  const fs::path file = dir / "dialog.json";
  window->answer_with(file);
  ASSERT_TRUE(call("export_config")["ok"]);
  // The flag takes effect when the bridge is rebuilt, not when it is set.
  with_window = false;
  rebuild();
  const ordered_json text = call("export_config");
  EXPECT_EQ(keys_of(text), (std::vector<std::string>{"ok", "name", "text"}));
  EXPECT_EQ(text["name"], "tavlin-backup.json");
  EXPECT_EQ(text["text"], test::read_file(file));
  EXPECT_EQ(text["text"].get<std::string>().find("secret"), std::string::npos);
  EXPECT_EQ(call("import_config"), (ordered_json{{"ok", false}, {"need_file", true}}));
  EXPECT_EQ(window->dialogs().size(), 3u) << "no dialog without a window";

  // The folder does not exist, so the file cannot be written; the failure has to come back as an
  // error with a text.
  window->answer_with(dir / "no-such-folder" / "x.json");
  with_window = true;
  rebuild();
  const ordered_json r = call("export_config");
  EXPECT_FALSE(r["ok"]);
  EXPECT_FALSE(r["error"].get<std::string>().empty());
}

TEST_F(ToolsTest, ImportRoundTripKeepsTheCookiesInForceAndRedrawsFromBoot) {
  call("set_x_cookies", {"auth-old", "ct0-old"});
  call("profile_update", parse_json(R"([0, "Exportado", ["https://x.com/a/status/1"]])"));
  call("set_config", parse_json(R"([{"hotkey": "f8", "rate_limit_max": 7, "language": "en"}])"));
  const fs::path file = dir / "tavlin-backup.json";
  // The same path answers both dialogs, the save now and the open later, so the import reads
  // exactly what the export wrote.
  window->answer_with(file);
  ASSERT_TRUE(call("export_config")["ok"]);

  // Later: other settings, new cookies, a running engine with sends this session.
  call("profile_update", {0, "Cambiado", ordered_json::array()});
  call("set_config", parse_json(R"([{"hotkey": "f9", "rate_limit_max": 2, "language": "es"}])"));
  // The cookies differ from those in force at the export, so the checks below can tell kept
  // cookies from restored ones.
  call("set_x_cookies", {"auth-new", "ct0-new"});
  // Raises the session count to 1, so that the 0 expected after the import is a real reset.
  call("rt_add");
  call("engine_start");
  ASSERT_TRUE(engine->is_running());
  ASSERT_EQ(call("state")["session"], 1);

  const ordered_json r = call("import_config");
  ASSERT_TRUE(r["ok"]) << r;
  // The answer carries all the page needs to redraw itself, and an `undo` value that can be handed
  // back to reverse the import.
  EXPECT_EQ(keys_of(r), (std::vector<std::string>{"ok", "boot", "undo"}));
  EXPECT_EQ(window->dialogs().back().kind, "open");
  EXPECT_EQ(window->dialogs().back().filter.label, "JSON (*.json)");
  const ordered_json& boot = r["boot"];
  EXPECT_EQ(boot["profiles"][0]["name"], "Exportado");
  EXPECT_EQ(boot["config"]["hotkey"], "f8");
  EXPECT_EQ(boot["config"]["rate_limit_max"], 7);
  EXPECT_EQ(boot["state"]["session"], 0);
  EXPECT_EQ(boot["state"]["hotkey"], "f8");
  // The texts must be those a fresh start would get, and the next check rules out that both are
  // empty.
  EXPECT_EQ(boot["strings"], call("bootstrap")["strings"]);
  EXPECT_NE(boot["strings"], ordered_json::object());

  EXPECT_EQ(pm->config()->timeline_auth_token.value, "auth-new");
  EXPECT_EQ(pm->config()->timeline_ct0.value, "ct0-new");
  EXPECT_TRUE(engine->is_running()) << "restarted with the imported trigger";
  // Saved at once, and read back by the next start with the cookies in force.
  EXPECT_EQ(saved_config()["hotkey"], "f8");
  call("engine_stop");
  restart();
  EXPECT_EQ(pm->config()->timeline_auth_token.value, "auth-new");
  EXPECT_EQ(pm->config()->profiles[0].name, "Exportado");
}

TEST_F(ToolsTest, AnImportedRateLimitAppliesToTheRunningEngine) {
  // The exported record allows 3 sends in a window of 600. The limit is lowered to 1 after the
  // export, so only the import can bring the 3 back.
  call("set_config", parse_json(R"([{"remove_watermark": true, "sound_enabled": false,
      "rate_limit_enabled": true, "rate_limit_max": 3, "rate_limit_window": 600}])"));
  call("profile_update", parse_json(R"([0, "Principal", ["https://x.com/a/status/1"]])"));
  call("template_save", parse_json(R"([0, "Mirá {LINK}", ""])"));
  const fs::path file = dir / "tavlin-backup.json";
  window->answer_with(file);
  ASSERT_TRUE(call("export_config")["ok"]);
  call("set_config", parse_json(R"([{"rate_limit_max": 1}])"));
  call("engine_start");
  // A right click runs the gate on the clicking thread: admitted or refused when it returns.
  const auto click = [&] {
    // The six clicks of this test move the virtual clock by 6 in all, far short of the 600 of the
    // window, so no send drops out of the window by age.
    clock->advance(1.0);
    EXPECT_TRUE(fake.click(MouseButton::right));
    // The send runs apart from the click; reading the count before the engine is done could miss
    // it.
    EXPECT_TRUE(test::eventually([&] { return !engine->is_executing(); }));
    // The total since the start of the test, so a refused click shows as the same number twice.
    return fake.sent().size();
  };
  // With a limit of 1 the first click sends and the second is refused: 1, then 1.
  EXPECT_EQ(click(), 1u);
  EXPECT_EQ(click(), 1u);
  EXPECT_EQ(call("state")["status"], "⚠ Límite de velocidad alcanzado");

  ASSERT_TRUE(call("import_config")["ok"]);
  EXPECT_TRUE(engine->is_running());
  EXPECT_EQ(click(), 2u);  // three a window again, in a window that starts empty
  EXPECT_EQ(click(), 3u);
  // This is the click that shows the window was emptied: had the send made before the import still
  // counted, the limit of 3 would have been reached at a total of 3.
  EXPECT_EQ(click(), 4u);
  EXPECT_EQ(click(), 4u);
  EXPECT_EQ(call("state")["status"], "⚠ Límite de velocidad alcanzado");
}

TEST_F(ToolsTest, ImportNeverTakesCookies) {
  call("set_x_cookies", {"auth-in-file", "ct0-in-file"});
  const fs::path copy = dir / "copy.json";
  // The hardest case: a copy of the program's own file, whose protected cookies were sealed by
  // this same installation and so might be readable on import.
  fs::copy_file(config_path(), copy);
  ASSERT_EQ(test::read_file(copy).find("auth-in-file"), std::string::npos) << "kept protected";
  call("set_x_cookies", {"auth-now", "ct0-now"});
  // The stored, protected form of the cookies in force. Each import must leave exactly this text
  // in the file.
  const ordered_json sealed_now = saved_config();
  struct Case {
    const char* name;
    fs::path file;
  };
  const fs::path crafted = dir / "crafted.json";
  test::write_file(crafted, R"({"profiles": [{"name": "Otro"}], "timeline_auth_token": "auth-x",
                                "timeline_ct0": "ct0-x"})");
  const fs::path emptied = dir / "emptied.json";
  // Empty cookies must not be taken as a request to sign out.
  test::write_file(
      emptied,
      R"({"profiles": [{"name": "Otro"}], "timeline_auth_token": "", "timeline_ct0": ""})");
  // The order matters for the last check of the test: the configuration copy comes first and the
  // files with the profile "Otro" after it, so "Otro" is what remains.
  for (const Case& c : std::vector<Case>{{"the configuration file itself", copy},
                                         {"plain cookies of another session", crafted},
                                         {"empty cookies", emptied}}) {
    SCOPED_TRACE(c.name);
    window->answer_with(c.file);
    ASSERT_TRUE(call("import_config")["ok"]);
    EXPECT_EQ(pm->config()->timeline_auth_token.value, "auth-now");
    EXPECT_EQ(pm->config()->timeline_ct0.value, "ct0-now");
    EXPECT_EQ(saved_config()["timeline_auth_token"], sealed_now["timeline_auth_token"]);
    EXPECT_EQ(saved_config()["timeline_ct0"], sealed_now["timeline_ct0"]);
  }
  EXPECT_EQ(pm->config()->profiles[0].name, "Otro") << "the rest of the backup is taken";
}

TEST_F(ToolsTest, ImportRefusesWhatIsNoConfigurationAndChangesNothing) {
  call("set_x_cookies", {"auth", "ct0"});
  call("profile_update", {0, "En uso", ordered_json::array()});
  const std::string file_before = test::read_file(config_path());
  // The record in force with the cookies in plain.
  const auto in_force = [&] {
    // The record is fetched once, so both parts of the text describe the same moment.
    const auto c = pm->config();
    return c->to_dict().dump() +
           ordered_json{c->timeline_auth_token.value, c->timeline_ct0.value}.dump();
  };
  const std::string record_before = in_force();

  struct Case {
    const char* name;
    std::string content;
    std::optional<std::string> error;  // the exact text, when it is the bridge's own
  };
  // The first three rows are sound JSON but not an object with `profiles`, and get the bridge's
  // "invalid". The others fail in parsing or in reading a field, and the error is whatever that
  // step reports.
  const std::vector<Case> cases = {
      {"a list", R"([{"profiles": []}])", "invalid"},
      {"no profiles", R"({"templates": ["x"], "hotkey": "f2"})", "invalid"},
      {"a text", R"("profiles")", "invalid"},
      {"not JSON", "{\"profiles\": [", std::nullopt},
      {"not UTF-8", "{\"profiles\": [], \"hotkey\": \"\xff\"}", std::nullopt},
      {"profiles not a list", R"({"profiles": "none"})", std::nullopt},
      {"a bad field", R"({"profiles": [{"name": "x"}], "daily_cap": "many"})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / "import.json";
    test::write_file(file, c.content);
    window->answer_with(file);
    const ordered_json r = call("import_config");
    EXPECT_FALSE(r["ok"]);
    // Without `boot` the page has nothing to redraw from, so it stays as it is.
    EXPECT_FALSE(r.contains("boot"));
    if (c.error) {
      EXPECT_EQ(r["error"], *c.error);
    } else {
      EXPECT_FALSE(r["error"].get<std::string>().empty());
      EXPECT_NE(r["error"], "invalid");
    }
    // Checked after each row, in memory and on disk, so a file that was taken up halfway before
    // its bad field was found would show here.
    EXPECT_EQ(in_force(), record_before);
    EXPECT_EQ(test::read_file(config_path()), file_before);
  }
  window->answer_with(dir / "missing.json");
  EXPECT_FALSE(call("import_config")["ok"]);
  EXPECT_EQ(pm->config()->profiles[0].name, "En uso");

  // The same refusals for the text of a file the page read (no window: the page in a
  // browser), and nothing changes.
  with_window = false;
  rebuild();
  for (const auto& c : cases) {
    if (!utf8::is_valid(c.content)) continue;  // a page's JSON text is UTF-8 by itself
    SCOPED_TRACE(std::string("through the page: ") + c.name);
    const ordered_json r = call("import_config", {c.content});
    EXPECT_FALSE(r["ok"]);
    EXPECT_FALSE(r.contains("boot"));
    if (c.error) {
      EXPECT_EQ(r["error"], *c.error);
    } else {
      EXPECT_NE(r["error"], "invalid");
    }
    EXPECT_EQ(in_force(), record_before);
    EXPECT_EQ(test::read_file(config_path()), file_before);
  }
}

// A backup the page read is taken as the dialog's file is, and its undo puts the
// configuration before it back whole, the engine taking its trigger up again.
TEST_F(ToolsTest, ImportOfTheTextThePageReadIsUndoneWhole) {
  // Without a window the text of the backup comes as the argument of the call, and no dialog is
  // involved.
  with_window = false;
  rebuild();
  call("set_x_cookies", {"auth-now", "ct0-now"});
  call("profile_update", parse_json(R"([0, "Antes", ["https://x.com/a/status/1"]])"));
  call("set_config", parse_json(R"([{"hotkey": "f8"}])"));
  call("rt_add");
  // The state the undo has to restore, taken before the engine starts and before anything is
  // imported.
  const ordered_json before = call("bootstrap");
  const std::string backup =
      R"({"profiles": [{"name": "Del backup", "links": ["https://x.com/b/status/2"]}], "hotkey": "f9"})";
  // The engine runs through both changes, so its trigger has to go from f8 to f9 with the import
  // and back to f8 with the undo.
  call("engine_start");
  const ordered_json r = call("import_config", {backup});
  ASSERT_TRUE(r["ok"]) << r;
  EXPECT_EQ(r["boot"]["profiles"][0]["name"], "Del backup");
  EXPECT_EQ(r["boot"]["state"]["hotkey"], "f9");
  EXPECT_EQ(pm->config()->timeline_auth_token.value, "auth-now");

  // The value from the import's answer is passed back untouched; the test assumes nothing about
  // its form.
  const ordered_json back = call("undo", ordered_json::array({r["undo"]}));
  ASSERT_TRUE(back["ok"]) << back;
  const ordered_json now = call("bootstrap");
  EXPECT_EQ(now["config"], before["config"]);
  EXPECT_EQ(now["profiles"], before["profiles"]);
  EXPECT_EQ(now["templates"], before["templates"]);
  EXPECT_EQ(call("state")["hotkey"], "f8");
  EXPECT_EQ(pm->config()->timeline_auth_token.value, "auth-now");
  call("engine_stop");
}

// ---- the wheel ---------------------------------------------------------------------

TEST_F(ToolsTest, WheelLinesAreConvertedAndClampedAlike) {
  struct Case {
    ordered_json n;
    std::optional<std::uint32_t> applied;  // nothing: refused
  };
  // Values become whole numbers first and are then held to 1..20: 7.9 is cut to 7, -0.5 becomes 0
  // and then 1, and 1e300 ends at 20 instead of overflowing. Text must be a whole number, spaces
  // aside, so "7.9" is refused although the number 7.9 is accepted.
  const std::vector<Case> cases = {
      {5, 5u},      {0, 1u},     {-4, 1u},    {25, 20u},     {50, 20u},   {20, 20u},
      {1, 1u},      {7.9, 7u},   {-0.5, 1u},  {"12", 12u},   {" 3 ", 3u}, {true, 1u},
      {1e300, 20u}, {"abc", {}}, {"7.9", {}}, {nullptr, {}}, {"", {}},    {{1}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n.dump());
    const int writes_before = fake_mouse->writes;
    // No row results in 9, so any write shows, and a refused row can be seen to leave it alone.
    fake_mouse->system_lines = 9;
    const ordered_json r = call("set_wheel_lines", ordered_json::array({c.n}));
    if (c.applied) {
      EXPECT_EQ(r, (ordered_json{{"lines", *c.applied}}));
      EXPECT_EQ(fake_mouse->system_lines.load(), *c.applied);
      EXPECT_EQ(call("wheel_lines"), (ordered_json{{"lines", *c.applied}, {"supported", true}}));
      // The same rule without a system to write to.
      EXPECT_EQ(NullMouseSettings().set_lines(to_integer(c.n, "n")), *c.applied);
    } else {
      EXPECT_EQ(keys_of(r), (std::vector<std::string>{"lines", "error"}));
      // A refusal still gives the page a number to display, the default 3 and not the system's 9.
      EXPECT_EQ(r["lines"], 3);
      EXPECT_NE(r["error"].get<std::string>().find("\"n\""), std::string::npos) << r;
      EXPECT_EQ(fake_mouse->writes.load(), writes_before) << "nothing applied";
      EXPECT_EQ(fake_mouse->system_lines.load(), 9u);
      // The refusal starts in the conversion, which throws; the operation turns that into the
      // answer checked above.
      EXPECT_THROW(to_integer(c.n, "n"), ConfigError);
    }
  }
  // The system's one-screen-per-notch value passes through; a read that fails gives 3.
  fake_mouse->system_lines = 4294967295u;
  // The limit of 20 holds for what is set, not for what is read.
  EXPECT_EQ(call("wheel_lines")["lines"], 4294967295u);
  fake_mouse->read_throws = true;
  EXPECT_EQ(call("wheel_lines"), (ordered_json{{"lines", 3}, {"supported", true}}));
}

TEST_F(ToolsTest, WheelWithoutASystemSetting) {
  // With no mouse settings at all the operations must still answer, so the page can show the
  // control as unsupported.
  mouse = nullptr;
  rebuild();
  EXPECT_EQ(call("wheel_lines"), (ordered_json{{"lines", 3}, {"supported", false}}));
  // The value is limited and echoed as usual, 50 becoming 20, but it goes nowhere: the next read
  // gives 3 again.
  EXPECT_EQ(call("set_wheel_lines", {50}), (ordered_json{{"lines", 20}}));
  EXPECT_EQ(call("wheel_lines")["lines"], 3);
  const std::string before = test::read_file(config_path());
  call("set_wheel_lines", {8});
  EXPECT_EQ(test::read_file(config_path()), before) << "nothing of it is stored";
}

TEST_F(ToolsTest, ArgumentCountsAreChecked) {
  // Too few arguments, too many, and one of the wrong type: "NASA" where the search takes a list.
  for (const auto& [op, args] : std::vector<std::pair<std::string, ordered_json>>{
           {"tweet_inspect", ordered_json::array()},
           {"media_search", {ordered_json::array(), true, 3}},
           {"media_search", {"NASA"}},
           {"open_url", ordered_json::array()},
           {"export_config", {1}},
       }) {
    EXPECT_EQ(client->call(op, args).status, 400) << op << args;
  }
  // The test of links calls this function directly, but by name over the transport it does not
  // exist: 404, even though its argument would be acceptable.
  EXPECT_EQ(client->call("_safe_http_url", {"https://x.com"}).status, 404);
}

}  // namespace
}  // namespace tavlin
