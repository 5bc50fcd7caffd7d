// The gate, the hooks, the single pending trigger and the cool-down, in virtual time.
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace tavlin::test {
namespace {

// Drives the engine's gate with presses at chosen instants and checks which of them become sends.
// A test sets limits through pm->update, builds the engine, presses by _trigger, a fake hook or
// press(), and then reads the last status, runs and fake.sent(). A refusal's status can be read as
// soon as _trigger returns, while a send ends later and has to be waited for. Time stands still
// between advance calls, except in the closing race test, which unfreezes the clock.
class GateTest : public EngineTest {
 protected:
  GateTest() { clock->set_frozen(true); }  // every instant is set by the test
};

TEST_F(GateTest, DebounceDropsASecondPressWithin120ms) {
  make_engine();
  engine->start();  // a press admitted by mistake would run, not wait for a start
  send_and_wait();
  for (double step : {0.05, 0.06}) {  // 0.05 s, then 0.11 s after the first press
    clock->advance(step);
    engine->_trigger();  // within 0.12 s of the first: dropped before any check
    // Waits before counting, so that a send admitted by mistake would have ended and would show up
    // in the count.
    ASSERT_TRUE(engine->wait_idle());
    EXPECT_EQ(fake.sent().size(), 1u) << step;
  }
  clock->advance(0.02);  // 0.13 s from the first press, not from the dropped ones: passes
  send_and_wait();
  EXPECT_EQ(runs.load(), 2);
  EXPECT_EQ(fake.sent().size(), 2u);
}

// Makes six checks fail at once and lifts them one by one in the order of the table. Each press
// must be refused by the first check still in force, so a change of order in the gate shows as the
// wrong message.
TEST_F(GateTest, ChecksRunInOrderAndTheFirstThatFailsSpeaks) {
  pm->update([](AppConfig& c) {
    c.cooldown_enabled = true;
    c.cooldown_threshold = 1;
    c.daily_cap_enabled = true;
    c.daily_cap = 1;
    c.min_interval_enabled = true;
    // The 100 s interval and the 1000 s window far outlast the six 1 s steps of the loop, so both
    // still block when their turn comes.
    c.min_interval_seconds = 100.0;
    c.rate_limit_enabled = true;
    c.rate_limit_max = 1;
    c.rate_limit_window = 1000.0;
  });
  make_engine();
  engine->start();
  send_and_wait();  // cooling now, the cap used up, the interval and the window running
  ASSERT_TRUE(engine->is_cooling());
  // These two are switched on only after the first send, because they would have refused it and
  // left the cap, interval and window unused.
  pm->update([](AppConfig& c) {
    c.schedule_enabled = true;
    c.schedule_start = 8;
    c.schedule_end = 9;  // 15:00 is outside
    c.window_guard_enabled = true;
  });
  fake.set_title(std::string("Terminal"));
  const std::vector<std::pair<std::string, std::function<void(AppConfig&)>>> checks = {
      {"⏰ Fuera del horario activo", [](AppConfig& c) { c.schedule_enabled = false; }},
      {"❄ Cooldown activo", [](AppConfig& c) { c.cooldown_enabled = false; }},
      {"🚫 Tope diario alcanzado", [](AppConfig& c) { c.daily_cap_enabled = false; }},
      {"⚠ Ventana activa «Terminal»", [](AppConfig& c) { c.window_guard_enabled = false; }},
      {"⏳ Intervalo mínimo", [](AppConfig& c) { c.min_interval_enabled = false; }},
      {"⚠ Límite de velocidad alcanzado", [](AppConfig& c) { c.rate_limit_enabled = false; }},
  };
  for (const auto& [blocked_by, lift] : checks) {
    SCOPED_TRACE(blocked_by);
    // Moves past the 0.12 s debounce; at the instant of the first send the press would be dropped
    // without a status.
    clock->advance(1);
    engine->_trigger();
    // A prefix match, since the messages go on with details such as the cap or the time left.
    EXPECT_EQ(last_status().rfind(blocked_by, 0), 0u) << last_status();
    pm->update(lift);
  }
  engine->rebuild_rate_limiter();  // the limit lifted (a rebuild empties its window too)
  clock->advance(1);
  send_and_wait();
  EXPECT_EQ(fake.sent().size(), 2u);
}

// The start hour is inside and the end hour outside: 8–23 admits 8:00, 22–6 refuses 6:00. A start
// later than the end wraps past midnight, so 22–6 admits 3:00, and equal hours (9–9) do not block
// 4:00. The engine is not started here; _trigger reaches the gate without it.
TEST_F(GateTest, ActiveHours) {
  struct row {
    int start, end, hour, minute;
    bool allowed;
  };
  make_engine();
  for (const row& r : std::vector<row>{{8, 23, 23, 30, false},
                                       {22, 6, 3, 0, true},
                                       {9, 9, 4, 0, true},
                                       {8, 23, 8, 0, true},
                                       {22, 6, 6, 0, false}}) {
    pm->update([&](AppConfig& c) {
      c.schedule_enabled = true;
      c.schedule_start = r.start;
      c.schedule_end = r.end;
    });
    // The wall time selects the hour under test; the step after it only clears the debounce of the
    // previous row's press.
    clock->set_wall(local_time(2026, 12, 20, r.hour, r.minute));
    clock->advance(1);
    const int before = runs.load();
    engine->_trigger();
    if (r.allowed) {
      ASSERT_TRUE(eventually([&] { return runs.load() > before && !engine->is_executing(); }));
    } else {
      char expected[96];
      // Hours are padded to two digits, so the 22–6 row expects "(22:00 – 06:00)".
      std::snprintf(expected, sizeof expected, "⏰ Fuera del horario activo  (%02d:00 – %02d:00)",
                    r.start, r.end);
      EXPECT_EQ(last_status(), expected);
      ASSERT_TRUE(engine->wait_idle());
      EXPECT_EQ(runs.load(), before);
    }
  }
}

TEST_F(GateTest, DailyCapAndMinimumInterval) {
  pm->update([](AppConfig& c) {
    c.daily_cap_enabled = true;
    c.daily_cap = 400;
    c.daily_count = 400;
    // The stored count belongs to this date, and the gate is expected to take its 400 as today's,
    // which meets the cap without a single send.
    c.daily_date = "2026-12-20";
  });
  make_engine();
  engine->_trigger();
  EXPECT_EQ(last_status(), "🚫 Tope diario alcanzado (400) — pausá hasta mañana");
  pm->update([](AppConfig& c) {
    c.daily_cap_enabled = false;
    c.min_interval_enabled = true;
    c.min_interval_seconds = 4.0;
  });
  clock->advance(1);
  send_and_wait();
  // 1.3 s into a 4 s interval leaves the 2.7 s named in the message.
  clock->advance(1.3);
  engine->_trigger();
  EXPECT_EQ(last_status(), "⏳ Intervalo mínimo — esperá 2.7s más");
  // 1.3 + 2.7 makes exactly 4.0 s since the send, which is enough. The refused press in between
  // did not restart the interval.
  clock->advance(2.7);
  send_and_wait();
  EXPECT_EQ(runs.load(), 2);
}

TEST_F(GateTest, RateLimitThreePerTenSecondsAndARebuildOnStart) {
  pm->update([](AppConfig& c) {
    c.rate_limit_enabled = true;
    c.rate_limit_max = 3;
    c.rate_limit_window = 10.0;
  });
  make_engine();
  engine->start();
  // These are steps, not instants: the sends fall at t = 0, 1 and 2 and fill the window of three.
  for (double at : {0.0, 1.0, 1.0}) {
    clock->advance(at);
    send_and_wait();
  }
  clock->advance(3.0);  // t = 5
  engine->_trigger();
  EXPECT_EQ(last_status(), "⚠ Límite de velocidad alcanzado");
  // The press refused at t = 5 took no slot; had it done so, the window would hold 1, 2 and 5 and
  // refuse this one too.
  clock->advance(5.0);  // t = 10: the first admission is exactly one window old
  send_and_wait();
  EXPECT_EQ(runs.load(), 4);
  // At t = 10.5 the window holds 1, 2 and 10, and the oldest is only 9.5 s old.
  clock->advance(0.5);
  engine->_trigger();
  EXPECT_EQ(last_status(), "⚠ Límite de velocidad alcanzado");
  engine->restart();  // a start begins with an empty window
  clock->advance(0.5);
  send_and_wait();
  EXPECT_EQ(runs.load(), 5);
  // A maximum of 0 admits nothing, even with the window emptied by the rebuild.
  pm->update([](AppConfig& c) { c.rate_limit_max = 0; });
  engine->rebuild_rate_limiter();
  clock->advance(1);
  engine->_trigger();
  EXPECT_EQ(last_status(), "⚠ Límite de velocidad alcanzado");
}

TEST_F(GateTest, PressesDuringASendLeaveOnePendingTrigger) {
  make_engine();
  engine->start();
  int presses = 0;
  fake.on_event([&](const std::string& e) {
    // Only the first send presses. Without the check on presses, the pending send would queue
    // another at its own paste, and the engine would never fall idle.
    if (e == "[Ctrl+V]" && presses == 0) {
      for (presses = 0; presses < 3; ++presses) {
        // 0.2 s apart, the presses clear the debounce, so it is the single pending slot that folds
        // three into one.
        clock->advance(0.2);
        engine->_trigger();
      }
    }
  });
  engine->_trigger();
  ASSERT_TRUE(engine->wait_idle());  // the pending trigger's send has ended, no other follows
  EXPECT_EQ(runs.load(), 2);
  EXPECT_EQ(fake.sent().size(), 2u);
}

// Stopping discards the pending trigger but lets the current run reach its end, so one run is
// counted. stop() is called from within the send's own event here, so it must not wait for that
// send to finish.
TEST_F(GateTest, APressDuringASendThenStopRunsNoFurtherSend) {
  make_engine();
  engine->start();
  bool pressed = false;
  fake.on_event([&](const std::string& e) {
    if (e == "[Ctrl+V]" && !pressed) {
      pressed = true;
      clock->advance(0.2);
      engine->_trigger();
      engine->stop();
    }
  });
  engine->_trigger();
  ASSERT_TRUE(engine->wait_idle());
  EXPECT_EQ(runs.load(), 1);
  EXPECT_FALSE(engine->is_running());
}

TEST_F(GateTest, HooksFollowTheConfiguredTrigger) {
  struct row {
    const char* hotkey;
    bool suppress;
    std::function<bool(FakeDesktop&)> press;
    bool sends;
  };
  // Wrong inputs sit next to right ones: a left click for right_click, side button 2 for
  // button_side1, f9 for f8. The "F8" row shows that the case of a key name does not matter.
  const std::vector<row> rows_ = {
      {"right_click", true, [](FakeDesktop& f) { return f.click(MouseButton::right); }, true},
      {"right_click", true, [](FakeDesktop& f) { return f.click(MouseButton::left); }, false},
      {"button_side1", true, [](FakeDesktop& f) { return f.press_side_button(1); }, true},
      {"button_side1", true, [](FakeDesktop& f) { return f.press_side_button(2); }, false},
      {"button_side2", false, [](FakeDesktop& f) { return f.click(MouseButton::side2); }, true},
      {"f8", true, [](FakeDesktop& f) { return f.press_key("F8"); }, true},
      {"f8", true, [](FakeDesktop& f) { return f.press_key("f9"); }, false},
      {"scroll_lock", true, [](FakeDesktop& f) { return f.press_key("scroll_lock"); }, true},
  };
  make_engine();
  for (const auto& r : rows_) {
    SCOPED_TRACE(std::string(r.hotkey) + (r.suppress ? " withheld" : ""));
    pm->update([&](AppConfig& c) {
      c.hotkey = r.hotkey;
      c.suppress_mouse_hotkey = r.suppress;
    });
    // Restarting puts the listener on this row's trigger, and the status that names the key
    // confirms it.
    engine->restart();
    EXPECT_EQ(last_status(), std::string("✦ Tavlin activo  ·  tecla: ") + r.hotkey);
    clock->advance(1);
    const int before = runs.load();
    r.press(fake);
    if (r.sends) {
      ASSERT_TRUE(eventually([&] { return runs.load() > before && !engine->is_executing(); }));
    } else {
      ASSERT_TRUE(engine->wait_idle());
      EXPECT_EQ(runs.load(), before);
    }
  }
  // Over all the restarts the old hook was removed before the next was installed; with the reverse
  // order two would have been present for a moment.
  EXPECT_EQ(fake.max_hooks_at_once(), 1);
  engine->stop();
  EXPECT_EQ(fake.hooks_installed(), 0);
}

// The result of press() says whether a running engine took the press, not whether a send followed.
// It is true even when the debounce or the window guard then drops the press.
TEST_F(GateTest, AnOutsidePressPassesTheSameGateAndOnlyWhileRunning) {
  make_engine();
  EXPECT_FALSE(engine->press());  // stopped: nobody takes it
  ASSERT_TRUE(engine->wait_idle());
  EXPECT_EQ(runs.load(), 0);
  engine->start();
  ASSERT_TRUE(engine->press());
  ASSERT_TRUE(eventually([&] { return runs.load() == 1 && !engine->is_executing(); }));
  clock->advance(0.05);  // within the debounce of the first: taken, then dropped by the gate
  EXPECT_TRUE(engine->press());
  ASSERT_TRUE(engine->wait_idle());
  EXPECT_EQ(runs.load(), 1);
  pm->update([](AppConfig& c) { c.window_guard_enabled = true; });
  fake.set_title(std::string("Terminal"));
  // Past the debounce, so that the window guard is what refuses the press and leaves its message.
  clock->advance(1);
  EXPECT_TRUE(engine->press());
  ASSERT_TRUE(engine->wait_idle());
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(last_status().rfind("⚠ Ventana activa «Terminal»", 0), 0u) << last_status();
  engine->stop();
  EXPECT_FALSE(engine->press());
}

// A start that fails leaves the engine stopped and puts the reason in the status. Input is made
// available again before the second case, which would otherwise fail for the first reason and not
// reach the refused grab.
TEST_F(GateTest, UnavailableInputAndARefusedGrabAreReported) {
  fake.set_input_available(false);
  make_engine();
  engine->start();
  EXPECT_EQ(last_status(), "⚠ Entrada de prueba no disponible");
  EXPECT_FALSE(engine->is_running());
  fake.set_input_available(true);
  fake.refuse_withhold("otro programa tiene el botón");
  pm->update([](AppConfig& c) { c.hotkey = "button_side2"; });
  engine->start();
  EXPECT_EQ(last_status(),
            "⚠ No pude escuchar la tecla button_side2: otro programa tiene el botón");
  EXPECT_FALSE(engine->is_running());
}

// Calls the guard's check directly with a local config, so neither the debounce nor the other
// checks take part. The guard applies when it is enabled or when type_mode is on. Own keywords
// replace the default ones: "Chrome" passes by default but fails with "mi-app". Case is ignored,
// and a title that cannot be read (nullopt) passes, while an empty or blank one is refused.
TEST_F(GateTest, WindowGuardMessagesAndDefaults) {
  make_engine();
  struct row {
    bool enabled, type_mode;
    std::vector<std::string> keywords;
    std::optional<std::string> title;
    bool passes;
    const char* message;
  };
  // Longer than the message shows: the title is cut after 40 characters, at "textos", with the
  // dash counted as one character although it takes three bytes in UTF-8.
  const std::string long_title = "Documento sin guardar — Editor de textos avanzado del sistema";
  for (const row& r : std::vector<row>{
           {true, false, {}, std::string("Nueva pestaña - Google Chrome"), true, ""},
           {false,
            true,
            {},
            std::string("Terminal"),
            false,
            "⚠ Ventana activa «Terminal» no parece X — no envié (revisá el foco)"},
           {false, false, {}, std::string("Terminal"), true, ""},
           {true,
            false,
            {},
            std::string(""),  // nothing in front
            false,
            "⚠ Ventana activa «(sin título)» no parece X — no envié (revisá el foco)"},
           {true,
            false,
            {},
            std::string("   "),
            false,
            "⚠ Ventana activa «(sin título)» no parece X — no envié (revisá el foco)"},
           {true,
            false,
            {},
            long_title,
            false,
            "⚠ Ventana activa «Documento sin guardar — Editor de textos» no parece X — no envié "
            "(revisá el foco)"},
           {true, false, {}, std::nullopt, true, ""},
           {true,
            false,
            {"mi-app"},
            std::string("Chrome"),
            false,
            "⚠ Ventana activa «Chrome» no parece X — no envié (revisá el foco)"},
           {true, false, {"mi-app"}, std::string("MI-APP · Ventana"), true, ""},
           {true, false, {}, std::string("Inicio / X.COM"), true, ""},
       }) {
    AppConfig c;
    c.window_guard_enabled = r.enabled;
    c.type_mode = r.type_mode;
    c.window_guard_keywords = r.keywords;
    fake.set_title(r.title);
    const auto [passed, message] = engine->_window_guard_check(c);
    EXPECT_EQ(passed, r.passes) << (r.title ? *r.title : "(unreadable)");
    if (!r.passes) {
      EXPECT_EQ(message.text, r.message);
    }
  }
}

TEST_F(GateTest, CoolDownAfterABurstEndsByItselfEvenAfterAUserStop) {
  pm->update([](AppConfig& c) {
    c.cooldown_enabled = true;
    c.cooldown_threshold = 3;
    c.cooldown_minutes = 5.0;
  });
  make_engine();
  engine->start();
  for (int i = 0; i < 3; ++i) {
    clock->advance(1);
    send_and_wait();
  }
  EXPECT_TRUE(saw_status("❄ Cooldown activado — pausa de 5 min"));
  EXPECT_TRUE(engine->is_cooling());
  EXPECT_FALSE(engine->is_running());
  // Five minutes exactly, as the frozen clock has not moved since the third send began the pause.
  EXPECT_EQ(engine->cooldown_seconds_left(), 300);
  // The status shows 75.4 s as 1:15 and the getter gives 75. The later step of 70.4 s leaves 5 s,
  // hence 0:05.
  clock->advance(224.6);  // 75.4 s left
  engine->_trigger();
  EXPECT_EQ(last_status(), "❄ Cooldown activo — 1:15 restantes");
  EXPECT_EQ(engine->cooldown_seconds_left(), 75);
  engine->start();  // started by hand while cooling: listens, but the gate still blocks
  clock->advance(70.4);
  engine->_trigger();
  EXPECT_EQ(last_status(), "❄ Cooldown activo — 0:05 restantes");
  engine->stop();
  // The timer has to be asleep on the fake clock before the last 5 s are added, which bring the
  // total to 300.
  ASSERT_TRUE(clock->await_sleepers(1));
  clock->advance(5);
  ASSERT_TRUE(eventually([&] { return engine->is_running(); }));
  EXPECT_FALSE(engine->is_cooling());
  EXPECT_EQ(engine->cooldown_seconds_left(), 0);
  // Polled, because the status may arrive a moment after is_running() turns true.
  EXPECT_TRUE(eventually([&] { return last_status() == "✦ Cooldown completado — motor activo"; }));
  clock->advance(1);
  send_and_wait();
  EXPECT_EQ(runs.load(), 4);
}

// The message shows 2.5 minutes as "2 min", but the pause itself lasts the full 150 s: after 149 s
// the engine is still cooling with 1 s left.
TEST_F(GateTest, CoolDownOfAFractionalLengthAndItsCancel) {
  pm->update([](AppConfig& c) {
    c.cooldown_enabled = true;
    c.cooldown_threshold = 1;
    c.cooldown_minutes = 2.5;
  });
  make_engine();
  engine->start();
  send_and_wait();
  EXPECT_TRUE(saw_status("❄ Cooldown activado — pausa de 2 min"));
  ASSERT_TRUE(clock->await_sleepers(1));
  clock->advance(149);
  // Gives the timer thread time to react to the step; counting sleepers at once could catch it
  // before it woke.
  ASSERT_TRUE(clock->await_settled());
  EXPECT_EQ(clock->sleepers(), 1);  // the timer saw 149 s go by and waits on
  EXPECT_TRUE(engine->is_cooling());
  EXPECT_EQ(engine->cooldown_seconds_left(), 1);
  engine->cancel_cooldown();
  EXPECT_FALSE(engine->is_cooling());
  EXPECT_TRUE(engine->is_running());
  EXPECT_EQ(last_status(), "✦ Cooldown cancelado — motor activo");
  // Takes the clock to 159 s, past the original end at 150, where a live timer would have replaced
  // the status with the completed one.
  clock->advance(10);                // the cancelled timer never fires
  ASSERT_TRUE(engine->wait_idle());  // its thread has ended
  EXPECT_EQ(last_status(), "✦ Cooldown cancelado — motor activo");
  // Cancelling with no cool-down starts a stopped engine.
  engine->stop();
  engine->cancel_cooldown();
  EXPECT_TRUE(engine->is_running());
}

// Presses, config changes and starts and stops run on three threads at once. How many sends result
// depends on the interleaving, so the test checks only what must hold for any of them: the hook
// limits and counts that agree.
TEST_F(GateTest, TriggersConfigChangesAndStartStopRace) {
  clock->set_frozen(false);
  make_engine();
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    for (int i = 0; i < 300; ++i) {
      // Longer than the 0.12 s debounce, so that presses get as far as the checks and the send.
      clock->advance(0.2);
      engine->_trigger();
      fake.press_key("f8");
      fake.click(MouseButton::right);
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < 200; ++i) {
      pm->update([&](AppConfig& c) {
        c.hotkey = i % 2 ? "f8" : "right_click";
        c.profiles[0].links = {"https://x.com/a/status/" + std::to_string(i),
                               "https://x.com/b/status/1"};
        c.rate_limit_enabled = i % 3 == 0;
      });
      engine->rebuild_rate_limiter();
      (void)engine->execution_history();
      (void)engine->cooldown_seconds_left();
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < 100; ++i) {
      engine->start();
      engine->restart();
      engine->stop();
    }
  });
  for (auto& t : threads) t.join();
  done = true;
  ASSERT_TRUE(eventually([&] { return !engine->is_executing(); }));
  // With the engine gone no callback can still change runs, so the counts below are final.
  engine.reset();  // joins every thread it started
  EXPECT_LE(fake.max_hooks_at_once(), 1);
  EXPECT_EQ(fake.hooks_installed(), 0);
  // The saved total, the recorded sends and the ended runs must match; a config update that
  // overwrote a concurrent one would leave the total short.
  EXPECT_EQ(pm->config()->total_count, static_cast<std::int64_t>(fake.sent().size()));
  EXPECT_EQ(runs.load(), static_cast<int>(fake.sent().size()));
}

}  // namespace
}  // namespace tavlin::test
