// What a running instance answers a trigger request with, whichever lock the system keeps it
// by: "off" until a handler takes presses, then whether the press was taken; a press raises
// nothing and a plain second start presses nothing.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "platform/single_instance.h"

namespace tavlin::test {

// `start` is one start of the program with the request given: the first holds the lock, the
// later ones hand their request to it.
inline void expect_trigger_requests_answered(
    const std::function<SingleInstanceOutcome(InstanceRequest)>& start) {
  using kind = SingleInstanceOutcome::kind;
  // Declared before the instance, so that its handlers never outlive what they count.
  std::atomic<int> raised{0}, pressed{0};
  std::atomic<bool> running{true};
  SingleInstanceOutcome first = start(InstanceRequest::raise);
  ASSERT_EQ(first.outcome, kind::held);
  first.guard->set_raise_handler([&] { ++raised; });
  // Before the engine exists nobody takes a press.
  auto out = start(InstanceRequest::trigger);
  EXPECT_EQ(out.outcome, kind::other_running);
  EXPECT_EQ(out.reply, "off");
  first.guard->set_trigger_handler([&] {
    ++pressed;
    return running.load();
  });
  for (const bool r : {true, false}) {
    running = r;
    out = start(InstanceRequest::trigger);
    EXPECT_EQ(out.outcome, kind::other_running);
    EXPECT_EQ(out.reply, r ? "ok" : "off");
  }
  EXPECT_EQ(pressed.load(), 2);
  EXPECT_EQ(raised.load(), 0);  // a press raises nothing
  out = start(InstanceRequest::raise);
  EXPECT_EQ(out.reply, "ok");
  EXPECT_EQ(raised.load(), 1);
  EXPECT_EQ(pressed.load(), 2);  // and a plain second start presses nothing
}

}  // namespace tavlin::test
