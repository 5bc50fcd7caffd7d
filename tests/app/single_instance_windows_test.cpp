// One Tavlin per session on Windows: the named mutex, and a second start asking the first to
// come forward through the session's pipe. Each test has a mutex name of its own, so that
// it meets neither a running program nor another test.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>

#include "app/trigger_requests.h"
#include "platform/single_instance.h"
#include "support/log_capture.h"

namespace tavlin {
namespace {

using kind = SingleInstanceOutcome::kind;

std::string own_name(const std::string& test) {
  return "Tavlin_Test_" + test + "_" + std::to_string(GetCurrentProcessId());
}

bool mutex_exists(const std::string& name) {
  const HANDLE m = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
  if (m == nullptr) return false;
  CloseHandle(m);
  return true;
}

TEST(SingleInstanceWindows, SecondStartRaisesTheFirstAndTheMutexGoesAtExit) {
  const std::string name = own_name("raise");
  std::atomic<int> raised{0};
  {
    SingleInstanceOutcome first = ensure_single_instance_named(name);
    ASSERT_EQ(first.outcome, kind::held);
    EXPECT_TRUE(mutex_exists(name));
    first.guard->set_raise_handler([&] { ++raised; });
    EXPECT_EQ(ensure_single_instance_named(name).outcome, kind::other_running);
    EXPECT_EQ(raised.load(), 1);
    EXPECT_EQ(ensure_single_instance_named(name).outcome, kind::other_running);
    EXPECT_EQ(raised.load(), 2);
    // Another name is another program.
    EXPECT_EQ(ensure_single_instance_named(name + "_other").outcome, kind::held);
  }
  EXPECT_FALSE(mutex_exists(name));
  EXPECT_EQ(ensure_single_instance_named(name).outcome, kind::held);
}

TEST(SingleInstanceWindows, ATriggerRequestIsAnsweredWithWhetherThePressWasTaken) {
  const std::string name = own_name("trigger");
  test::expect_trigger_requests_answered(
      [&](InstanceRequest request) { return ensure_single_instance_named(name, request); });
}

TEST(SingleInstanceWindows, WithoutAHandlerTheRequestIsAnsweredAndNothingRuns) {
  const std::string name = own_name("quiet");
  SingleInstanceOutcome first = ensure_single_instance_named(name);
  ASSERT_EQ(first.outcome, kind::held);
  EXPECT_EQ(ensure_single_instance_named(name).outcome, kind::other_running);
}

TEST(SingleInstanceWindows, AMutexThatCannotBeMadeGivesNoLockAndALogLine) {
  test::LogCapture log;
  // A namespace that does not exist.
  const auto out = ensure_single_instance_named("NoSuchNamespace\\Tavlin_Test");
  EXPECT_EQ(out.outcome, kind::no_lock);
  EXPECT_TRUE(
      log.contains("[ERROR] tavlin.main_web: No se pudo crear el mutex de instancia única"));
}

}  // namespace
}  // namespace tavlin
