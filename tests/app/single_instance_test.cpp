// One Tavlin per user and data folder; a second start asks the first to come forward.
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <atomic>

#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tavlin {
namespace {

using kind = SingleInstanceOutcome::kind;

TEST(SingleInstance, SecondStartRaisesTheFirstAndTheLockIsReleasedAtExit) {
  test::TempDir dir;
  std::atomic<int> raised{0};
  {
    SingleInstanceOutcome first = ensure_single_instance(dir.path());
    ASSERT_EQ(first.outcome, kind::held);
    first.guard->set_raise_handler([&] { ++raised; });
    EXPECT_EQ(ensure_single_instance(dir.path()).outcome, kind::other_running);
    EXPECT_EQ(raised.load(), 1);
    // Another data folder is another user's instance.
    test::TempDir other;
    EXPECT_EQ(ensure_single_instance(other.path()).outcome, kind::held);
  }
  EXPECT_EQ(ensure_single_instance(dir.path()).outcome, kind::held);
}

TEST(SingleInstance, ATriggerRequestIsAnsweredWithWhetherThePressWasTaken) {
  test::TempDir dir;
  SingleInstanceOutcome first = ensure_single_instance(dir.path());
  ASSERT_EQ(first.outcome, kind::held);
  std::atomic<int> raised{0}, pressed{0};
  first.guard->set_raise_handler([&] { ++raised; });
  // Before the engine exists nobody takes a press.
  auto out = ensure_single_instance(dir.path(), InstanceRequest::trigger);
  EXPECT_EQ(out.outcome, kind::other_running);
  EXPECT_EQ(out.reply, "off");
  std::atomic<bool> running{true};
  first.guard->set_trigger_handler([&] {
    ++pressed;
    return running.load();
  });
  for (const bool r : {true, false}) {
    running = r;
    out = ensure_single_instance(dir.path(), InstanceRequest::trigger);
    EXPECT_EQ(out.outcome, kind::other_running);
    EXPECT_EQ(out.reply, r ? "ok" : "off");
  }
  EXPECT_EQ(pressed.load(), 2);
  EXPECT_EQ(raised.load(), 0);  // a press raises nothing
  out = ensure_single_instance(dir.path());
  EXPECT_EQ(out.reply, "ok");
  EXPECT_EQ(raised.load(), 1);
  EXPECT_EQ(pressed.load(), 2);  // and a plain second start presses nothing
}

TEST(SingleInstance, AFolderWithoutAccessGivesNoLockAndALogLine) {
  test::LogCapture log;
  const auto out = ensure_single_instance("/nonexistent/tavlin-data");
  EXPECT_EQ(out.outcome, kind::no_lock);
  EXPECT_TRUE(
      log.contains("[ERROR] tavlin.main_web: No se pudo crear el mutex de instancia única"));
}

}  // namespace
}  // namespace tavlin
