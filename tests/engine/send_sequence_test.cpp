// The send sequence on the fake desktop: what the box held and sent, the counters, the
// history and both stores' rows after each kind of send.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/logging.h"
#include "engine/compose.h"
#include "engine/footer.h"
#include "engine/macro_engine.h"
#include "engine_fixture.h"
#include "support/log_capture.h"

namespace tavlin::test {
namespace {

using clip = FakeDesktop::clipboard_mode;
const std::string LINK = "https://x.com/promo/status/123";

TEST_F(EngineTest, PasteSendRemovesTheLinkAndRecordsEverything) {
  clock->set_frozen(true);
  make_engine();
  send_and_wait();
  // Composed with the cleaned link; the box sent the text without the link and the line
  // feed before it.
  EXPECT_EQ(fake.sent(), std::vector<std::string>{"Mirá esto"});
  EXPECT_EQ(fake.count_event("[Ctrl+V]"), 2u);  // the message, then the text without the link
  EXPECT_EQ(fake.count_event("[Ctrl+A]"), 1u);
  EXPECT_EQ(fake.count_event("[Enter]"), 2u);
  EXPECT_EQ(last_status(), "✦ #1  ·  sesión 1  ·  total 1");
  EXPECT_TRUE(saw_status("⟳ Ejecutando…"));
  // The page's key and arguments travel with the Spanish line.
  const StatusLine sent = last_line();
  EXPECT_EQ(sent.key, "eng_sent");
  EXPECT_EQ(sent.args, (std::vector<std::pair<std::string, std::string>>{
                           {"n", "1"}, {"session", "1"}, {"total", "1"}}));
  const auto c = pm->config();
  EXPECT_EQ(c->total_count, 1);
  EXPECT_EQ(c->profiles[0].counter, 1);
  EXPECT_EQ(c->daily_count, 1);
  const auto h = engine->execution_history();
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].ts, "15:00:00");  // the clock's wall time
  EXPECT_EQ(h[0].profile, "Principal");
  EXPECT_EQ(h[0].text, "Mirá esto\n" + LINK);  // the full composed text, link included
  EXPECT_EQ(rows(dir / "stats.db", "SELECT profile, hour, dry FROM executions"),
            (std::vector<std::vector<std::string>>{{"Principal", "15", "0"}}));
  EXPECT_EQ(rows(dir / "tavlin.db", "SELECT tweet_id, target_url, text_sent FROM actions"),
            (std::vector<std::vector<std::string>>{{"123", LINK, "Mirá esto\n" + LINK}}));
  EXPECT_EQ(rows(dir / "tavlin.db", "SELECT action_type, source, target_handle FROM actions"),
            (std::vector<std::vector<std::string>>{{"dm_rtxrt", "hotkey", ""}}));
}

TEST_F(EngineTest, LinkRemovalByPosition) {
  struct row {
    const char* tpl;
    std::vector<std::string> links;
    bool delete_link;
    const char* sent;
    const char* status;  // a status that must have been shown, or ""
  };
  const std::vector<row> rows_ = {
      {"Mirá esto\n{LINK}", {LINK}, true, "Mirá esto", ""},
      {"antes {LINK} después", {LINK}, true, "antes después", ""},
      {"x{LINK}y", {LINK}, true, "xy", ""},
      {"{LINK} hola", {LINK}, true, "hola", ""},
      {"hola {link}", {LINK}, false, "hola https://x.com/promo/status/123", ""},
      {"sin placeholder",
       {LINK},
       true,
       "sin placeholder",
       "⚠ No encontré el link en el mensaje — no lo borré"},
      {"hola {LINK}", {}, true, "hola ", ""},
  };
  make_engine();
  for (const auto& r : rows_) {
    SCOPED_TRACE(r.tpl);
    pm->update([&](AppConfig& c) {
      c.templates = {r.tpl};
      c.profiles[0].links = r.links;
      c.delete_link = r.delete_link;
    });
    const auto before = fake.sent().size();
    send_and_wait();
    ASSERT_EQ(fake.sent().size(), before + 1);
    EXPECT_EQ(fake.sent().back(), r.sent);
    if (*r.status) {
      EXPECT_TRUE(saw_status(r.status));
    }
    clock->advance(1);
  }
  EXPECT_EQ(pm->config()->total_count, static_cast<std::int64_t>(rows_.size()));
}

TEST_F(EngineTest, FooterGoesBetweenBodyAndAFinalLinkWhichIsThenRemoved) {
  pm->update([](AppConfig& c) {
    c.remove_watermark = false;
    c.language = "es";
  });
  make_engine();
  send_and_wait();
  const std::string composed =
      rows(dir / "tavlin.db", "SELECT text_sent, tweet_id, source FROM actions")[0][0];
  // Body, footer, line feed, link: the link stays last.
  ASSERT_EQ(composed.rfind("Mirá esto\n\n", 0), 0u);
  EXPECT_EQ(composed.substr(composed.size() - LINK.size() - 1), "\n" + LINK);
  EXPECT_NE(composed.find("tavlin.example"), std::string::npos);
  EXPECT_NE(composed.find("𝐓𝐚𝐯𝐥𝐢𝐧"), std::string::npos);  // bold in paste mode
  // The box sent everything but the link and its line feed.
  EXPECT_EQ(fake.sent().back(), composed.substr(0, composed.size() - LINK.size() - 1));
}

TEST_F(EngineTest, TypingModeTypesEmojiBoldAndLineBreaksAndPlainFooter) {
  pm->update([](AppConfig& c) {
    c.type_mode = true;
    c.templates = {"Hola 🚀 𝐁old\nsegunda línea\r\n{LINK}"};
    c.remove_watermark = false;
  });
  fake.set_title("Inicio / X — Mozilla Firefox");
  make_engine();
  send_and_wait();
  const std::string composed =
      rows(dir / "tavlin.db", "SELECT text_sent, tweet_id, source FROM actions")[0][0];
  EXPECT_EQ(composed.find("𝐓𝐚𝐯𝐥𝐢𝐧"), std::string::npos);  // no bold footer when typing
  EXPECT_NE(composed.find("Tavlin"), std::string::npos);
  EXPECT_EQ(fake.count_event("[Ctrl+V]"), 0u);
  // Typed once, and once more when the box is rewritten without the link.
  EXPECT_EQ(fake.count_event("type:🚀"), 2u);
  EXPECT_EQ(fake.count_event("type:𝐁"), 2u);
  // "\n", "\r\n", the footer's three line feeds and the one before the link each type a
  // Shift+Enter; the link removal retypes the text without the link.
  const auto breaks = std::count(composed.begin(), composed.end(), '\n') +
                      std::count(composed.begin(), composed.end(), '\r');
  const auto without = remove_link(composed, LINK);
  ASSERT_TRUE(without);
  const auto breaks_after = std::count(without->begin(), without->end(), '\n') +
                            std::count(without->begin(), without->end(), '\r');
  EXPECT_EQ(fake.count_event("[Shift+Enter]"), static_cast<std::size_t>(breaks + breaks_after));
  std::string expected_box = *without;
  for (auto& ch : expected_box) {
    if (ch == '\r') ch = '\n';
  }
  EXPECT_EQ(fake.sent(), std::vector<std::string>{expected_box});
}

// A keyboard that cannot type what lies past the Basic Multilingual Plane (Chromium on
// Wayland garbles it): each run of such characters goes as one paste amid the typed text,
// after the typing pause and the clipboard's settle, and the next key waits for the paste to
// land and a typing pause; the box sends the text exactly.
TEST_F(EngineTest, CharactersTheKeyboardCannotTypeArePastedRunByRun) {
  fake.set_untypable([](char32_t c) { return c > 0xFFFF; });
  const std::string body = "Hola 🚀😀𝐁 ñ ✓ listo 🎉";
  struct stroke {
    std::string event;  // a paste with what it pasted
    double at;
  };
  std::vector<stroke> strokes;
  fake.on_event([&](const std::string& e) {
    strokes.push_back({e == "[Ctrl+V]" ? e + fake.clipboard() : e, clock->monotonic()});
  });
  make_engine();
  for (const double speed : {0.0, 30.0}) {
    SCOPED_TRACE(speed);
    pm->update([&](AppConfig& c) {
      c.type_mode = true;
      c.templates = {body + "\n{LINK}"};
      c.type_speed_min = speed;
      c.type_speed_max = speed;
    });
    strokes.clear();
    const auto before = fake.sent().size();
    send_and_wait();
    ASSERT_EQ(fake.sent().size(), before + 1);
    EXPECT_EQ(fake.sent().back(), body);  // typed, then typed again without the link
    std::vector<std::string> pasted;
    for (std::size_t i = 1; i + 1 < strokes.size(); ++i) {
      if (strokes[i].event.rfind("[Ctrl+V]", 0) != 0) continue;
      pasted.push_back(strokes[i].event.substr(8));
      const double before_ms = (strokes[i].at - strokes[i - 1].at) * 1000;
      const double after_ms = (strokes[i + 1].at - strokes[i].at) * 1000;
      EXPECT_GE(before_ms, speed + CLIPBOARD_SETTLE_MIN_MS - 1e-6);
      EXPECT_LE(before_ms, 3 * speed + CLIPBOARD_SETTLE_MAX_MS + 1e-6);
      EXPECT_GE(after_ms, TYPED_PASTE_SETTLE_MS + speed - 1e-6) << strokes[i + 1].event;
      if (strokes[i + 1].event.rfind("type:", 0) == 0 || strokes[i + 1].event == "[Shift+Enter]") {
        EXPECT_LE(after_ms, TYPED_PASTE_SETTLE_MS + 3 * speed + 1e-6) << strokes[i + 1].event;
      }
    }
    EXPECT_EQ(pasted, (std::vector<std::string>{"🚀😀𝐁", "🎉", "🚀😀𝐁", "🎉"}));
    clock->advance(1);
  }
}

// Where a character the keyboard cannot type has no clipboard to go through, or its paste
// is never confirmed, the send stops before its Enter with the reason and counts nothing,
// rather than send another text; with the check turned off, the paste goes.
TEST_F(EngineTest, WhatCanBeNeitherTypedNorPastedStopsTheSend) {
  fake.set_untypable([](char32_t c) { return c > 0xFFFF; });
  const StatusLine untypable = status_line("eng_untypable", {{"char", "🚀"}});
  const std::string unconfirmed = status_line("eng_clipboard_unconfirmed").text;
  const struct {
    const char* what;
    bool type_mode;
    clip mode;
    bool verify;
    bool from_ctrl_a;    // the clipboard fails once the link is being taken out
    std::string status;  // the refusal; "" when the message goes
    std::string left;    // what the box holds unsent after a refusal
  } cases[] = {
      {"typing, no clipboard", true, clip::unavailable, true, false, untypable.text, ""},
      {"typed for want of a clipboard", false, clip::unavailable, true, false, untypable.text, ""},
      {"typed, the clipboard refuses", false, clip::write_fails, true, false, untypable.text,
       "Hola "},
      {"typing, never confirmed", true, clip::never_confirms, true, false, unconfirmed, "Hola "},
      {"typing, never confirmed, not checked", true, clip::never_confirms, false, false, "", ""},
      {"typing, never confirmed while the link is taken out", true, clip::never_confirms, true,
       true, unconfirmed, "Hola "},
  };
  pm->update([](AppConfig& c) { c.templates = {"Hola 🚀 ok\n{LINK}"}; });
  make_engine();
  std::int64_t total = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pm->update([&](AppConfig& cfg) {
      cfg.type_mode = c.type_mode;
      cfg.verify_clipboard = c.verify;
    });
    fake.set_clipboard_mode(c.from_ctrl_a ? clip::normal : c.mode);
    fake.on_event([&](const std::string& e) {
      if (c.from_ctrl_a && e == "[Ctrl+A]") fake.set_clipboard_mode(c.mode);
    });
    fake.clear_events();
    fake.clear_box();
    const auto before = fake.sent().size();
    send_and_wait();
    if (c.status.empty()) {
      ASSERT_EQ(fake.sent().size(), before + 1);
      EXPECT_EQ(fake.sent().back(), "Hola 🚀 ok");
      ++total;
    } else {
      EXPECT_EQ(last_status(), c.status);
      EXPECT_EQ(fake.sent().size(), before);
      EXPECT_EQ(fake.count_event("[Enter]"), 0u);
      EXPECT_EQ(fake.box(), c.left);
      // Without a clipboard the send stops before its first key.
      if (c.mode == clip::unavailable) {
        EXPECT_EQ(fake.events(), std::vector<std::string>{});
      }
    }
    EXPECT_EQ(pm->config()->total_count, total);
    clock->advance(1);
  }
  EXPECT_EQ(engine->execution_history().size(), static_cast<std::size_t>(total));
  // The page gets the key and the character; a test send answers the same line.
  fake.on_event(nullptr);
  fake.set_clipboard_mode(clip::unavailable);
  const TestSendResult r = engine->test_send();
  EXPECT_FALSE(r.sent);
  EXPECT_EQ(r.error, untypable.text);
  EXPECT_EQ(last_line(), untypable);
}

TEST_F(EngineTest, DirectMessageModePressesEnterOnce) {
  for (bool dm : {true, false}) {
    pm->update([&](AppConfig& c) { c.dm_mode = dm; });
    fake.clear_events();
    make_engine();
    send_and_wait();
    EXPECT_EQ(fake.count_event("[Enter]"), dm ? 1u : 2u);
    clock->advance(1);
  }
}

TEST_F(EngineTest, PausesAndTheLinkCardWait) {
  clock->set_frozen(true);
  pm->update([](AppConfig& c) {
    c.delay_after_paste_min = 400;
    c.delay_after_paste_max = 400;
    c.link_card_wait_ms = 1000;
    c.delete_link = false;
    c.delay_before_enter = 100;
    c.dm_mode = true;
    c.dm_send_settle_ms = 350;
  });
  make_engine();
  send_and_wait();
  // reaction (90..260) + settle (25..70) + 400 + 600 link-card top-up + 100 + 350, and
  // the wait after the Enter before the send is recorded.
  const double slept_ms = clock->slept() * 1000;
  EXPECT_GE(slept_ms, 90 + 25 + 1000 + 100 + 350 + RECORD_AFTER_ENTER_MS - 1e-6);
  EXPECT_LE(slept_ms, 260 + 70 + 1000 + 100 + 350 + RECORD_AFTER_ENTER_MS + 1e-6);
  pm->update([](AppConfig& c) { c.link_card_wait_ms = 200; });  // shorter than the pause
  const double before = clock->slept();
  clock->advance(1);
  send_and_wait();
  const double second = (clock->slept() - before) * 1000;
  EXPECT_LE(second, 260 + 70 + 400 + 100 + 350 + RECORD_AFTER_ENTER_MS + 1e-6);
}

// With debug records on, each send logs the time of each of its steps in one line.
TEST_F(EngineTest, DebugLineShowsTheTimeOfEachStep) {
  // Every pause moves the virtual time, so the steps show exactly what they slept.
  pm->update([](AppConfig& c) {
    c.delay_after_paste_min = 400;
    c.delay_after_paste_max = 400;
    c.link_card_wait_ms = 1000;
    c.delay_before_enter = 100;
    c.dm_mode = true;
    c.dm_send_settle_ms = 350;
  });
  LogCapture log;
  logging::set_debug(true);
  make_engine();
  send_and_wait();
  logging::set_debug(false);
  std::vector<std::string> sends;
  for (const auto& line : log.lines()) {
    if (line.find("Envío: ") != std::string::npos) sends.push_back(line);
  }
  ASSERT_EQ(sends.size(), 1u);
  const std::string& line = sends[0];
  EXPECT_NE(line.find("[DEBUG] tavlin.engine: Envío: disparo 0.00 ms · reacción "),
            std::string::npos)
      << line;
  // The steps each have their place, in order: the look at the window in front, then the
  // paste's own: the copy, its settle, the read-back, the Ctrl+V and the composer's request
  // for the text.
  std::size_t at = 0;
  for (const char* step :
       {" ms · ventana 0.00 ms · composición 0.00 ms · portapapeles 0.00 ms · "
        "pausa del portapapeles ",
        " ms · comprobación 0.00 ms · Ctrl+V 0.00 ms · texto ",
        " ms · pausa y tarjeta del link 1000.00 ms · borrado del link ",
        " ms · pausa antes de Enter 100.00 ms · Enter 350.00 ms · espera tras Enter 25.00 ms · "
        "registro 0.00 ms"
        " · total "}) {
    const std::size_t found = line.find(step, at);
    EXPECT_NE(found, std::string::npos) << step << "\n" << line;
    if (found != std::string::npos) at = found;
  }
  EXPECT_NE(line.find(fmt::format("total {:.2f} ms — enviado #1", clock->slept() * 1000)),
            std::string::npos)
      << line;
  // Of it, the pacing pauses: all but the link card's rest (600 ms after the 400 ms pause),
  // the pause before Enter, the settle after it and the wait before the bookkeeping, which
  // are fixed waits.
  EXPECT_NE(line.find(fmt::format("— enviado #1 · pausas de ritmo {:.2f} ms",
                                  clock->slept() * 1000 - 600 - 100 - 350 - RECORD_AFTER_ENTER_MS)),
            std::string::npos)
      << line;
  // Off again, a send logs no such line.
  log.clear();
  clock->advance(5);
  send_and_wait();
  EXPECT_EQ(log.count("Envío: "), 0u);
}

TEST_F(EngineTest, ClipboardThatNeverConfirmsCancelsTheSend) {
  fake.set_clipboard_mode(clip::never_confirms);
  make_engine();
  send_and_wait();
  EXPECT_EQ(last_status(), "✗ Portapapeles no confirmado — envío cancelado (reintentá)");
  EXPECT_TRUE(fake.sent().empty());
  EXPECT_EQ(fake.count_event("[Ctrl+V]"), 0u);
  EXPECT_EQ(pm->config()->total_count, 0);
  EXPECT_TRUE(engine->execution_history().empty());
  EXPECT_TRUE(rows(dir / "stats.db", "SELECT profile, hour, dry FROM executions").empty());
}

TEST_F(EngineTest, UnconfirmedLinkRemovalSendsTheMessageWithItsLink) {
  make_engine();
  // The message itself is confirmed; the text without the link never is.
  fake.on_event([&](const std::string& e) {
    if (e == "[Ctrl+A]") fake.set_clipboard_mode(clip::never_confirms);
  });
  send_and_wait();
  EXPECT_TRUE(saw_status("✗ No pude confirmar el borrado del link — quedó con el link"));
  EXPECT_EQ(fake.sent(), std::vector<std::string>{"Mirá esto\n" + LINK});
  EXPECT_EQ(fake.count_event("[Ctrl+V]"), 1u);  // the message; the text without the link never
  EXPECT_EQ(last_status(), "✦ #1  ·  sesión 1  ·  total 1");
  EXPECT_EQ(pm->config()->total_count, 1);
  EXPECT_EQ(rows(dir / "tavlin.db", "SELECT tweet_id, target_url, text_sent FROM actions"),
            (std::vector<std::vector<std::string>>{{"123", LINK, "Mirá esto\n" + LINK}}));
}

TEST_F(EngineTest, MinimumIntervalRunsFromTheAdmissionOfTheLastSend) {
  pm->update([](AppConfig& c) {
    c.min_interval_enabled = true;
    c.min_interval_seconds = 4.0;
    c.delay_after_paste_min = 0;
    c.delay_after_paste_max = 0;
    c.delete_link = false;
    c.delay_before_enter = 2500;  // the send takes about 2.7 s of the clock
  });
  make_engine();
  const double admitted = clock->monotonic();
  send_and_wait();
  ASSERT_GT(clock->monotonic() - admitted, 2.5);
  ASSERT_LT(clock->monotonic() - admitted, 3.5);
  clock->advance(admitted + 3.5 - clock->monotonic());
  engine->_trigger();
  EXPECT_EQ(last_status(), "⏳ Intervalo mínimo — esperá 0.5s más");
  clock->advance(0.6);
  engine->_trigger();
  ASSERT_TRUE(eventually([&] { return runs.load() == 2 && !engine->is_executing(); }))
      << last_status();
  EXPECT_EQ(fake.sent().size(), 2u);
}

TEST_F(EngineTest, WithoutAClipboardTheTextIsTypedAndLineBreaksDoNotSend) {
  for (clip mode : {clip::write_fails, clip::unavailable}) {
    fake.clear_events();
    fake.set_clipboard_mode(mode);
    pm->update([](AppConfig& c) { c.templates = {"uno\ndos\t{LINK}"}; });
    make_engine();
    const auto before = fake.sent().size();
    send_and_wait();
    EXPECT_EQ(fake.count_event("[Ctrl+V]"), 0u);
    ASSERT_EQ(fake.sent().size(), before + 1);  // one message, not a message per line
    EXPECT_EQ(fake.sent().back(), "uno\ndos");
    EXPECT_EQ(fake.count_event("[Tab]"), 1u);
    clock->advance(1);
  }
}

TEST_F(EngineTest, AnUnreadableClipboardDoesNotBlock) {
  fake.set_clipboard_mode(clip::unreadable);
  make_engine();
  send_and_wait();
  EXPECT_EQ(fake.sent(), std::vector<std::string>{"Mirá esto"});
}

TEST_F(EngineTest, GuardFailingAfterTheReactionPauseSendsNothing) {
  pm->update([](AppConfig& c) { c.window_guard_enabled = true; });
  // The gate reads the browser's title; by the time the send looks again a terminal is in front.
  fake.set_titles({std::string("Inicio / X — Chromium"),
                   std::string("root@host: ~/notas-de-trabajo-muy-largas-del-proyecto")});
  make_engine();
  send_and_wait();
  EXPECT_EQ(last_status(),
            "⚠ Ventana activa «root@host: ~/notas-de-trabajo-muy-largas» no parece X — no envié "
            "(revisá el foco)");
  EXPECT_TRUE(fake.events().empty());
  EXPECT_EQ(pm->config()->total_count, 0);
}

// A test send runs the whole sequence into the focused box, whatever the gate would say and
// with the engine stopped, and leaves the counters, the link, the history and both stores as
// they were; the next counted send still gets number 1.
TEST_F(EngineTest, ATestSendRunsTheSequenceAndCountsAndRecordsNothing) {
  const struct {
    bool type_mode;
    bool delete_link;
    std::string in_box;
    std::vector<std::string> events;  // the keys of the sequence, in order
  } cases[] = {
      {false, true, "Mirá esto", {"[Ctrl+V]", "[Ctrl+A]", "[Ctrl+V]", "[Enter]", "[Enter]"}},
      {true, false, "Mirá esto\n" + LINK, {"[Enter]", "[Enter]"}},
  };
  pm->update([](AppConfig& c) {
    c.profiles[0].links = {LINK, "https://x.com/promo/status/456"};
    c.window_guard_enabled = true;  // the window in front names no keyword
    c.rate_limit_enabled = true;
    c.rate_limit_max = 1;
    c.daily_cap_enabled = true;
    c.daily_cap = 1;
    c.daily_count = 1;  // the cap is reached
  });
  fake.set_title(std::string("Tavlin"));
  make_engine();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in_box);
    pm->update([&](AppConfig& cfg) {
      cfg.type_mode = c.type_mode;
      cfg.delete_link = c.delete_link;
    });
    fake.clear_events();
    const auto before = fake.sent().size();
    const TestSendResult r = engine->test_send();
    EXPECT_TRUE(r.sent) << r.error;
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.composed, "Mirá esto\n" + LINK);
    EXPECT_EQ(r.in_box, c.in_box);
    ASSERT_EQ(fake.sent().size(), before + 1);
    EXPECT_EQ(fake.sent().back(), c.in_box);
    std::vector<std::string> keys;
    for (const auto& e : fake.events())
      if (e.front() == '[' && e != "[Shift+Enter]") keys.push_back(e);
    EXPECT_EQ(keys, c.events);
    EXPECT_EQ(last_status(), "✓ Envío de prueba hecho — no se contó ni se registró");
  }
  EXPECT_TRUE(saw_status("⟳ Envío de prueba…"));
  EXPECT_FALSE(saw_status("⟳ Ejecutando…"));
  const auto cfg = pm->config();
  EXPECT_EQ(cfg->total_count, 0);
  EXPECT_EQ(cfg->session_count, 0);
  EXPECT_EQ(cfg->daily_count, 1);
  EXPECT_EQ(cfg->profiles[0].counter, 0);
  EXPECT_EQ(cfg->profiles[0].link_index, 0);
  EXPECT_TRUE(engine->execution_history().empty());
  EXPECT_TRUE(rows(dir / "stats.db", "SELECT profile, hour, dry FROM executions").empty());
  EXPECT_TRUE(
      rows(dir / "tavlin.db", "SELECT tweet_id, target_url, text_sent FROM actions").empty());
  EXPECT_FALSE(engine->is_running());
  EXPECT_TRUE(engine->wait_idle());

  // The gate applies to counted sends as before: the cap refuses; lifted, the send is #1.
  pm->update([](AppConfig& c) {
    c.window_guard_enabled = false;
    c.type_mode = false;  // typing is guarded too
    c.daily_cap_enabled = false;
    c.rate_limit_enabled = false;
  });
  engine->rebuild_rate_limiter();
  send_and_wait();
  EXPECT_EQ(last_status(), "✦ #1  ·  sesión 1  ·  total 1");
}

// A test send asked for while a send is under way is refused at once, and the send goes on.
TEST_F(EngineTest, ATestSendDuringASendIsRefused) {
  make_engine();
  std::optional<TestSendResult> during;
  fake.on_event([&](const std::string& e) {
    if (e == "[Ctrl+A]" && !during) during = engine->test_send();
  });
  send_and_wait();
  fake.on_event(nullptr);
  ASSERT_TRUE(during.has_value());
  EXPECT_FALSE(during->sent);
  EXPECT_EQ(during->error, "✗ Hay un envío en curso — probá de nuevo en un momento");
  EXPECT_EQ(fake.sent(), std::vector<std::string>{"Mirá esto"});
  EXPECT_EQ(pm->config()->total_count, 1);
  // Once it is over, a test send runs.
  EXPECT_TRUE(engine->test_send().sent);
  EXPECT_EQ(fake.sent().size(), 2u);
}

TEST_F(EngineTest, LinkRotationAdvancesOverTheLinksTheProfileHasNow) {
  pm->update([](AppConfig& c) {
    c.profiles[0].links = {"https://x.com/a/status/1", "https://x.com/b/status/2",
                           "https://x.com/c/status/3"};
    c.profiles[0].link_index = 2;
  });
  make_engine();
  send_and_wait();
  EXPECT_EQ(pm->config()->profiles[0].link_index, 0);
  EXPECT_EQ(rows(dir / "tavlin.db", "SELECT tweet_id, target_url, source FROM actions")[0][0], "3");
  // The bridge edits the links while a send runs: the index moves over the new list.
  fake.on_event([&](const std::string& e) {
    if (e != "[Ctrl+A]") return;
    pm->update([](AppConfig& c) {
      c.profiles[0].links = {"https://x.com/n/status/7", "https://x.com/n/status/8"};
      c.profiles[0].link_index = 0;
    });
  });
  clock->advance(1);
  send_and_wait();
  EXPECT_EQ(pm->config()->profiles[0].link_index, 1);
  EXPECT_EQ(pm->config()->profiles[0].links.size(), 2u);
  fake.on_event(nullptr);
  pm->update([](AppConfig& c) { c.profiles[0].links = {LINK}; });
  clock->advance(1);
  send_and_wait();
  EXPECT_EQ(pm->config()->profiles[0].link_index, 1);  // one link: the index stays
}

TEST_F(EngineTest, RotatedProfileIsTheOneCredited) {
  pm->update([](AppConfig& c) {
    c.rotate_profiles = true;
    c.profiles.push_back(Profile{"Segundo", {"https://x.com/s/status/9"}, 0, 0, 0});
    c.profiles[0].links = {};
  });
  make_engine();
  send_and_wait();
  // Only the second profile has a link, so the selected (first) one sends and is credited.
  EXPECT_EQ(pm->config()->profiles[0].counter, 1);
  EXPECT_EQ(engine->execution_history()[0].profile, "Principal");
}

TEST_F(EngineTest, ErrorInsideASendIsReportedAndThePendingTriggerStillRuns) {
  test::LogCapture log;
  bool thrown = false;
  make_engine();
  fake.on_event([&](const std::string& e) {
    if (e == "[Ctrl+V]" && !thrown) {
      thrown = true;
      clock->advance(1);
      engine->_trigger();  // pressed during the send: left pending
      throw std::runtime_error("teclado sintético caído");
    }
  });
  engine->start();
  const int before = runs.load();
  engine->_trigger();
  ASSERT_TRUE(eventually([&] { return runs.load() >= before + 2 && !engine->is_executing(); }));
  EXPECT_TRUE(saw_status("✗ Error: teclado sintético caído"));
  EXPECT_TRUE(log.contains("[ERROR] tavlin.engine: Error macro: teclado sintético caído"));
  EXPECT_EQ(fake.sent().size(), 1u);  // the pending trigger's send
  EXPECT_EQ(pm->config()->total_count, 1);
}

TEST_F(EngineTest, FooterAndBoldHelpers) {
  EXPECT_EQ(_to_bold("Tavlin 7 é!"), "𝐓𝐚𝐯𝐥𝐢𝐧 𝟕 é!");
  EXPECT_EQ(wm_line1("ru", "s.example")[0], "⚡ Written with Tavlin — s.example");
  EXPECT_EQ(wm_line2("s.example"), (std::vector<std::string>{"———— s.example ————", "— s.example —",
                                                             "·· s.example ··", "→ s.example"}));
  AppConfig c;
  c.remove_watermark = false;
  c.language = "ru";  // a language without phrases: English ones
  std::mt19937_64 rng(99);
  const std::string footer = watermark_footer(settings, c.language, false, rng);
  ASSERT_EQ(footer.rfind("\n\n", 0), 0u);
  const auto line1 = footer.substr(2, footer.find('\n', 2) - 2);
  const auto en = wm_line1("en", "tavlin.example");
  EXPECT_NE(std::find(en.begin(), en.end(), line1), en.end()) << line1;
  // A body that does not end with the link keeps its trailing white space.
  EXPECT_EQ(apply_watermark(settings, c, "hola  ", LINK, rng).rfind("hola  \n\n", 0), 0u);
  c.remove_watermark = true;
  EXPECT_EQ(apply_watermark(settings, c, "hola  ", LINK, rng), "hola  ");
}

}  // namespace
}  // namespace tavlin::test
