// One Tavlin per user and data folder; a second start asks the first to come forward.
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <atomic>

#include "app/trigger_requests.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tavlin {
namespace {

using kind = SingleInstanceOutcome::kind;

TEST(SingleInstance, SecondStartRaisesTheFirstAndTheLockIsReleasedAtExit) {
  test::TempDir dir;
  // Declared outside the block so that it outlives the guard, whose raise handler keeps a
  // reference to it.
  std::atomic<int> raised{0};
  {
    SingleInstanceOutcome first = ensure_single_instance(dir.path());
    ASSERT_EQ(first.outcome, kind::held);
    first.guard->set_raise_handler([&] { ++raised; });
    // The second start runs while `first` still holds the guard. The count is read as soon as that
    // start returns, so the handler must have run before the call comes back.
    EXPECT_EQ(ensure_single_instance(dir.path()).outcome, kind::other_running);
    EXPECT_EQ(raised.load(), 1);
    // Another data folder is another user's instance.
    test::TempDir other;
    EXPECT_EQ(ensure_single_instance(other.path()).outcome, kind::held);
  }
  // The end of the block destroyed `first` and with it the guard, so getting the lock again in the
  // same process shows that it went with them.
  EXPECT_EQ(ensure_single_instance(dir.path()).outcome, kind::held);
}

TEST(SingleInstance, ATriggerRequestIsAnsweredWithWhetherThePressWasTaken) {
  test::TempDir dir;
  test::expect_trigger_requests_answered(
      [&](InstanceRequest request) { return ensure_single_instance(dir.path(), request); });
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
