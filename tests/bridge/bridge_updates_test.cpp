// The update, what's-new, support and feedback operations through the loopback transport:
// the maker's site and the backend on loopback servers, signed archives built here, the
// process end recorded, and the posted bodies checked byte for byte against python3.
#include <gtest/gtest.h>

#include "base/json_text.h"
#include "base/utf8.h"
#include "config/app_config.h"
#include "support/log_capture.h"
#include "support/process.h"
#include "support/signed_archive.h"
#include "tools_fixture.h"

namespace tavlin {
namespace {

namespace fs = std::filesystem;
using test::keys_of;
using test::repeat;
using test::Reply;
using test::ToolsBridgeTest;

// ---- archives ------------------------------------------------------------------------

// A release archive: Tavlin.exe at its root and one more file.
std::string release_zip() {
  // Short text stands in for real file contents, because the tests compare the archive as a whole
  // and never unpack it.
  return test::build_zip({{"Tavlin.exe", "MZ new version"}, {"web/index.html", "<html></html>"}});
}

// GoogleTest builds a new fixture for each test, so every test gets its own key pair and a freshly
// built archive. The same archive bytes are served, signed and later compared with the staged
// file.
class UpdatesTest : public ToolsBridgeTest {
 protected:
  void SetUp() override {
    // The public half of signer goes into the settings before the base SetUp runs. A test that
    // changes settings later has to call rebuild() afterwards.
    settings.update_public_key = signer.public_b64();
    ToolsBridgeTest::SetUp();
  }
  // The site publishes the archive, and its signature unless `signed_` is false.
  void publish(bool signed_ = true) {
    // The signature is computed from archive as it stands at this call, so a test that altered
    // archive afterwards would have to publish again.
    site.reply("GET", "/Tavlin.zip", {200, archive, "application/zip"});
    if (signed_)
      site.reply("GET", "/Tavlin.zip.sig", {200, signer.signature(archive), "text/plain"});
  }
  // Where a verified download must end up. The failure cases check that nothing exists here.
  fs::path staged() const { return data_dir() / "app" / "update" / "Tavlin.zip"; }
  // The installed program that the update replaces.
  void install() { test::write_file(install_dir() / "Tavlin.exe", "MZ old version"); }

  // Being a member, it is constructed before SetUp reads its public key. A separate
  // test::KeyPair() gives a key the settings do not know.
  test::KeyPair signer;
  std::string archive = release_zip();
};

TEST_F(UpdatesTest, StateWithoutAndWithAnUpdateRecord) {
  EXPECT_EQ(call("update_state"), parse_json(R"({"available": false, "version": "", "notes": "",
      "url": "", "downloaded": false, "supported": false})"));
  // The notes are null here, and the state must hand back null, not the empty string it gives when
  // there is no record.
  api->set_update_info(parse_json(R"({"version": "9.0.0", "url": "https://s/d", "notes": null})"));
  EXPECT_EQ(call("update_state"), parse_json(R"({"available": true, "version": "9.0.0",
      "notes": null, "url": "https://s/d", "downloaded": false, "supported": false})"));
  EXPECT_EQ(call("bootstrap")["update"]["version"], "9.0.0");
  // Support depends on Tavlin.exe being in the install folder. Writing the file is enough to flip
  // the answer, with no rebuild().
  install();
  EXPECT_TRUE(call("update_state")["supported"]);
}

// There is no install() here: downloading and staging work even where the program could not
// replace itself.
TEST_F(UpdatesTest, DownloadOfASignedArchiveStagesIt) {
  publish();
  EXPECT_EQ(call("update_download"), (ordered_json{{"ok", true}}));
  EXPECT_EQ(test::read_file(staged()), archive);
  EXPECT_TRUE(call("update_state")["downloaded"]);
}

// The cases share one fixture and their replies stay registered, so order matters. The unsigned
// case must come first, since the second one registers a signature that would still be served to
// it.
TEST_F(UpdatesTest, DownloadFailuresStageNothingAndPassTheirText) {
  struct Case {
    const char* name;
    std::function<void()> serve;
    std::string error_start;
  };
  // The first two texts are whole messages. The third is only a beginning, because what follows
  // the colon depends on the failure.
  const std::vector<Case> cases = {
      {"unsigned", [&] { publish(false); }, "La actualización no está firmada; no se instalará."},
      {"signed by another key",
       [&] {
         // The archive itself is intact. Only the signature is wrong, made by a key pair whose
         // public half is not in the settings.
         publish(false);
         site.reply("GET", "/Tavlin.zip.sig", {200, test::KeyPair().signature(archive)});
       },
       "La firma de la actualización no es válida; no se instalará."},
      {"no archive",
       [&] {
         site.reply("GET", "/Tavlin.zip", {404, "missing", "text/plain"});
       },
       "No se pudo descargar la actualización: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.serve();
    const ordered_json r = call("update_download");
    EXPECT_FALSE(r["ok"]);
    // rfind with position 0 can only match at the very start, so this is a starts-with test.
    EXPECT_EQ(r["error"].get<std::string>().rfind(c.error_start, 0), 0u) << r;
    EXPECT_FALSE(fs::exists(staged()));
    EXPECT_FALSE(call("update_state")["downloaded"]);
  }
}

TEST_F(UpdatesTest, ApplyWhereTheProgramCannotUpdateItselfKeepsItRunning) {
  // The archive is published and properly signed, so the refusal can only come from the missing
  // installed program.
  publish();
  call("engine_start");
  const ordered_json r = call("update_apply");
  EXPECT_EQ(r,
            (ordered_json{{"ok", false},
                          {"error", "La auto-actualización sólo funciona en la app instalada."}}));
  // The refusal has to come before any side effect: the engine runs on, the window stays open and
  // no handover is started.
  EXPECT_TRUE(engine->is_running());
  EXPECT_FALSE(window->closed());
  EXPECT_TRUE(handover->starts().empty());
  // The exit codes are read only after this teardown. Read earlier, an exit still waiting on its
  // thread would go unnoticed.
  client.reset();
  server.reset();
  api.reset();  // joins any exit thread
  EXPECT_TRUE(exit->codes().empty());
}

TEST_F(UpdatesTest, ApplyDownloadsLaunchesTheScriptAndEndsTheProcess) {
  install();
  publish();
  // Watching starts before the update is applied, so that the recorded exit can tell whether the
  // window had closed by then.
  exit->watch(window);
  // Atomic because the closing handler may run on a thread other than the test's.
  std::atomic<bool> closing_ran{false};
  window->set_closing_handler([&] { closing_ran = true; });
  call("engine_start");
  pm->increment_counter();
  // Without a save pending at this point, the zero checked after the update would prove nothing.
  ASSERT_GT(pm->pending_saves(), 0);

  // No update_download call comes first, so applying has to fetch, verify and stage the archive by
  // itself.
  EXPECT_EQ(call("update_apply"), (ordered_json{{"ok", true}}));
  EXPECT_EQ(test::read_file(staged()), archive);
  EXPECT_EQ(handover->starts(), std::vector<std::filesystem::path>{install_dir()});
  EXPECT_FALSE(engine->is_running());
  EXPECT_EQ(pm->pending_saves(), 0) << "pending counters saved";
  EXPECT_EQ(saved_config()["total_count"], pm->config()->total_count);

  // The process end happens apart from the answer to the call, so the test polls for it instead of
  // expecting it at once.
  ASSERT_TRUE(test::eventually([&] { return !exit->codes().empty(); }));
  EXPECT_EQ(exit->codes(), std::vector<int>{0});
  EXPECT_TRUE(exit->window_closed_first());
  EXPECT_TRUE(closing_ran);
  EXPECT_GE(clock->slept(), 0.5);
}

TEST_F(UpdatesTest, ChangelogPassesTheReleasesThrough) {
  // The second release has no date and no changes. It must come through as it is, with no defaults
  // filled in.
  const std::string releases =
      R"([{"version": "1.9.0", "date": "2026-12-01", "changes": ["Más rápido", "ñ"]}, {"version": "1.8.13"}])";
  site.reply("GET", "/changelog.json", {200, R"({"releases": )" + releases + "}"});
  const ordered_json r = call("changelog");
  EXPECT_EQ(keys_of(r), (std::vector<std::string>{"releases", "current"}));
  EXPECT_EQ(r["releases"], parse_json(releases));
  EXPECT_EQ(r["current"], APP_VERSION);

  // Nothing listens on this port, so the request fails. The answer is then an empty list with the
  // current version still present, not an error.
  settings.site_url = "http://127.0.0.1:" + std::to_string(test::unused_port());
  rebuild();
  EXPECT_EQ(call("changelog"),
            (ordered_json{{"releases", ordered_json::array()}, {"current", APP_VERSION}}));
}

TEST_F(UpdatesTest, WhatsNewFollowsTheSeenVersionFile) {
  const fs::path seen = dir / "roaming" / "Tavlin" / "seen_version.txt";
  EXPECT_EQ(Api::_seen_version_path(), seen);
  // With no file yet, the seen version is empty and the news is shown.
  EXPECT_EQ(call("whatsnew_state"),
            (ordered_json{{"show", true}, {"version", APP_VERSION}, {"seen", ""}}));
  EXPECT_EQ(call("mark_version_seen"), (ordered_json{{"ok", true}}));
  EXPECT_EQ(test::read_file(seen), APP_VERSION);
  EXPECT_EQ(call("whatsnew_state"),
            (ordered_json{{"show", false}, {"version", APP_VERSION}, {"seen", APP_VERSION}}));

  // A line ending after the version is trimmed before the comparison, so a file edited by hand
  // still counts as seen.
  test::write_file(seen, std::string(APP_VERSION) + "\r\n");
  EXPECT_FALSE(call("whatsnew_state")["show"]);
  test::write_file(seen, " 1.0.0 ");
  EXPECT_EQ(call("whatsnew_state"),
            (ordered_json{{"show", true}, {"version", APP_VERSION}, {"seen", "1.0.0"}}));
  test::write_file(seen, "1.0\xff");
  EXPECT_EQ(call("whatsnew_state")["seen"], "") << "not UTF-8: nothing seen";

  // A folder where the file should be: neither operation fails.
  fs::remove(seen);
  // The file is removed first, since a directory cannot be created over an existing file of the
  // same name.
  fs::create_directories(seen);
  EXPECT_EQ(call("mark_version_seen"), (ordered_json{{"ok", true}}));
  EXPECT_EQ(call("whatsnew_state")["seen"], "");
}

// ---- support and feedback ------------------------------------------------------------

// The body python3 builds from the same raw arguments: str.strip, cuts by code point,
// json.dumps with its default separators and ASCII escapes.
std::string python_body(const std::string& kind, const ordered_json& args) {
  // The arguments travel in a JSON file, not on the command line, so control characters and quotes
  // reach python3 unchanged.
  test::TempDir tmp;
  test::write_file(tmp / "args.json", args.dump());
  // The order of the keys matters, because json.dumps keeps insertion order and the bodies are
  // compared as bytes. Text is stripped before it is cut, and a rating such as "2.7" goes through
  // float to int and becomes 2.
  const std::string program =
      "import json, sys\n"
      "a = json.load(open(sys.argv[1], encoding='utf-8'))\n"
      "v = a['version']\n"
      "if sys.argv[2] == 'ticket':\n"
      "    subject, message, email = a['args']\n"
      "    body = {'email': email.strip()[:200], 'subject': subject.strip()[:200],\n"
      "            'message': message.strip()[:4000], 'source': 'app', 'app_version': v}\n"
      "else:\n"
      "    rating, message, email, contact = a['args']\n"
      "    body = {'rating': int(float(rating)), 'message': message.strip()[:2000],\n"
      "            'email': email.strip()[:200], 'contact_ok': bool(contact),\n"
      "            'source': 'app', 'app_version': v}\n"
      "sys.stdout.write(json.dumps(body))\n";
  test::write_file(tmp / "body.py", program);
  // Both paths are quoted for the shell. The kind is not, so it must stay a plain word; anything
  // but "ticket" selects the testimonial branch.
  const auto r =
      test::run_command("python3 " + test::shell_quote((tmp / "body.py").string()) + " " +
                        test::shell_quote((tmp / "args.json").string()) + " " + kind);
  if (r.exit_code != 0) throw std::runtime_error("python3 failed");
  return r.output;
}

class SupportTest : public ToolsBridgeTest {
 protected:
  SupportTest() {
    // Both operations succeed by default. A test that needs another outcome registers a new reply
    // for the same path.
    backend.reply("POST", "/rest/v1/tickets", {201, ""});
    backend.reply("POST", "/rest/v1/testimonials", {204, ""});
  }
  std::vector<test::RecordedRequest> posts() const { return backend.requests(); }
};

TEST_F(SupportTest, TicketIsCutAndSerialisedByteForByte) {
  // Escapes of every kind, a character beyond the basic plane, and a message of 5000
  // characters that is cut to 4000.
  const std::string tricky = "ñandú \"q\" \\ / \x7f \x1f \t\n\r\b\f \u2028 🚀 é";
  // After the outer spaces are stripped, exactly 5000 characters remain. The filler ü takes two
  // bytes in UTF-8, so a cut by bytes would give a different result.
  const std::string message = "  " + tricky + repeat("ü", 5000 - utf8::length(tricky)) + "  ";
  const std::string email = " " + repeat("é", 300) + " ";
  const std::string subject = "Asunto: ayuda 🙏";
  const ordered_json args = {subject, message, email};
  EXPECT_EQ(call("submit_ticket", args), (ordered_json{{"ok", true}}));

  // posts() returns a copy. Keeping it in a variable keeps the reference to its first element
  // valid below.
  const auto sent_requests = posts();
  ASSERT_EQ(sent_requests.size(), 1u);
  const auto& req = sent_requests[0];
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.target, "/rest/v1/tickets") << "the base URL's trailing / goes";
  const std::string expected = python_body("ticket", {{"version", APP_VERSION}, {"args", args}});
  EXPECT_EQ(req.body, expected);
  // What python produced holds what the rules say.
  const ordered_json sent = parse_json(req.body);
  EXPECT_EQ(keys_of(sent),
            (std::vector<std::string>{"email", "subject", "message", "source", "app_version"}));
  EXPECT_EQ(utf8::length(sent["message"].get<std::string>()), 4000u);
  EXPECT_EQ(sent["email"], repeat("é", 200));
  // The cast matters where char is signed: a byte of 0x80 or more would be negative there and pass
  // the comparison.
  for (const char c : req.body) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
  // The rocket is U+1F680. Less 0x10000 that is 0xF680, whose upper ten bits 0x3D give d83d and
  // whose lower ten bits 0x280 give de80.
  EXPECT_NE(req.body.find("\\ud83d\\ude80"), std::string::npos);

  const std::vector<std::pair<std::string, std::string>> headers = {
      {"apikey", BACKEND_KEY},
      {"Authorization", std::string("Bearer ") + BACKEND_KEY},
      {"Content-Type", "application/json"},
      {"Prefer", "return=minimal"},
      {"User-Agent", std::string("Tavlin/") + APP_VERSION},
  };
  for (const auto& [name, value] : headers) {
    // Each header must appear exactly once. The assertion stops the test before the lookup below
    // could dereference a missing entry.
    ASSERT_EQ(req.headers.count(name), 1u) << name;
    EXPECT_EQ(req.headers.find(name)->second, value) << name;
  }
}

TEST_F(SupportTest, TestimonialRatingsAndBody) {
  // 0.5 truncates to 0 and so falls below the range, while 5.5e9 is too large for a 32-bit integer
  // and must be refused, not wrapped.
  const std::vector<ordered_json> refused = {0, 6, -1, "word", nullptr, "", 0.5, 5.5e9};
  for (const auto& rating : refused) {
    EXPECT_EQ(call("submit_testimonial", {rating, "hola"}),
              (ordered_json{{"ok", false}, {"error", "Rating inválido."}}))
        << rating;
  }
  EXPECT_TRUE(posts().empty());

  // Numeric strings are accepted and fractions are truncated: 3.9 is sent as 3 and "2.7" as 2. The
  // 2500 letters are cut to 2000.
  const std::vector<ordered_json> accepted = {
      {5, "", "", false},
      {"4", " Muy útil ✨ ", " yo@example.com ", true},
      {3.9, repeat("a", 2500), "", 1},
      {"2.7", "x", "", "yes"},
  };
  for (const auto& args : accepted) {
    SCOPED_TRACE(args.dump());
    // Requests pile up over the loop, so each round checks that exactly one was added.
    const std::size_t before = posts().size();
    EXPECT_EQ(call("submit_testimonial", args), (ordered_json{{"ok", true}}));
    ASSERT_EQ(posts().size(), before + 1);
    EXPECT_EQ(posts().back().target, "/rest/v1/testimonials");
    ordered_json for_python = args;
    // The contact flag is turned into a real boolean first, so python's bool() leaves it as it is
    // and both sides agree on values such as 1 and "yes".
    for_python[3] = to_truth(args[3]);
    EXPECT_EQ(posts().back().body,
              python_body("testimonial", {{"version", APP_VERSION}, {"args", for_python}}));
  }
  // A rating alone is a testimonial.
  EXPECT_TRUE(call("submit_testimonial", {5})["ok"]);
  EXPECT_EQ(parse_json(posts().back().body)["message"], "");
  EXPECT_EQ(parse_json(posts().back().body)["contact_ok"], false);
}

TEST_F(SupportTest, AnswersByOutcome) {
  struct Case {
    Reply reply;
    ordered_json answer;
  };
  // Only 200, 201 and 204 count as sent. 202 is refused without a number in the text, while 401
  // and 500 name their status and keep the backend's own message out of the answer.
  const std::vector<Case> cases = {
      {{200, "[]"}, {{"ok", true}}},
      {{201, ""}, {{"ok", true}}},
      {{204, ""}, {{"ok", true}}},
      {{202, ""}, {{"ok", false}, {"error", "No se pudo enviar."}}},
      {{401, R"({"message": "Invalid API key"})"},
       {{"ok", false}, {"error", "No se pudo enviar (HTTP 401)."}}},
      {{500, ""}, {{"ok", false}, {"error", "No se pudo enviar (HTTP 500)."}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.status);
    backend.reply("POST", "/rest/v1/tickets", c.reply);
    backend.reply("POST", "/rest/v1/testimonials", c.reply);
    EXPECT_EQ(call("submit_ticket", {"", "hola"}), c.answer);
    EXPECT_EQ(call("submit_testimonial", {4}), c.answer);
  }
}

TEST_F(SupportTest, NetworkDownAndMissingSettings) {
  test::LogCapture logs;
  settings.backend_url = "http://127.0.0.1:" + std::to_string(test::unused_port());
  rebuild();
  const ordered_json offline = {{"ok", false}, {"error", "Sin conexión — reintentá."}};
  EXPECT_EQ(call("submit_ticket", {"", "hola"}), offline);
  EXPECT_EQ(call("submit_testimonial", {4}), offline);

  // The address still points at the dead port, yet the answer changes from offline to not
  // configured: the missing key is noticed before any connection is tried.
  settings.backend_key.clear();
  rebuild();
  EXPECT_EQ(call("submit_ticket", {"", "hola"}),
            (ordered_json{{"ok", false}, {"error", "Soporte no configurado."}}));
  EXPECT_EQ(call("submit_testimonial", {4}),
            (ordered_json{{"ok", false}, {"error", "No configurado."}}));

  // Now the program has no settings at all, which gets a text of its own, distinct from the one
  // for an empty key.
  with_settings = false;
  rebuild();
  EXPECT_EQ(call("submit_ticket", {"", "hola"}),
            (ordered_json{{"ok", false}, {"error", "Soporte no disponible."}}));
  EXPECT_EQ(call("submit_testimonial", {4}),
            (ordered_json{{"ok", false}, {"error", "No disponible."}}));
  // The message and the rating are checked first.
  EXPECT_EQ(call("submit_ticket", {"asunto", " \t\n "}),
            (ordered_json{{"ok", false}, {"error", "Escribí tu mensaje."}}));
  EXPECT_EQ(call("submit_testimonial", {9}),
            (ordered_json{{"ok", false}, {"error", "Rating inválido."}}));
  // Covers the whole test: none of the calls above reached the backend.
  EXPECT_TRUE(posts().empty());
}

// Three outcomes are exercised, since each may log differently: a rejected request, an accepted
// one and a failed connection.
TEST_F(SupportTest, TheBackendKeyIsNeverLogged) {
  test::LogCapture logs;
  backend.reply("POST", "/rest/v1/tickets", {401, ""});
  call("submit_ticket", {"", "hola"});
  backend.reply("POST", "/rest/v1/tickets", {201, ""});
  call("submit_ticket", {"", "hola"});
  settings.backend_url = "http://127.0.0.1:" + std::to_string(test::unused_port());
  rebuild();
  call("submit_testimonial", {3});
  // Without at least one captured line the loop below would pass without checking anything.
  EXPECT_FALSE(logs.lines().empty());
  for (const auto& line : logs.lines()) {
    EXPECT_EQ(line.find(BACKEND_KEY), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace tavlin
