// The low-level hooks against events injected with SendInput, as a user's tool (or the
// user) would make them, and against our own keyboard's events, which they skip.
#include "platform/windows/win32_input.h"

#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

#include "platform/windows/win32_keyboard.h"
#include "support/seen.h"
#include "test_window.h"

namespace tavlin::win32 {
namespace {

using test::eventually;
using test::Seen;

// A key pressed and released by another program: no tag of ours.
void foreign_key(WORD vk) {
  // Zeroed, so dwExtraInfo stays 0 and neither event carries INJECTION_TAG.
  INPUT in[2] = {};
  for (auto& i : in) {
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = vk;
  }
  // Only the second entry becomes a release. Both go in one SendInput call, so no other input can
  // come between press and release.
  in[1].ki.dwFlags = KEYEVENTF_KEYUP;
  // SendInput returns how many events it inserted. A failed ASSERT here leaves only this helper:
  // the calling test is marked failed but runs on.
  ASSERT_EQ(SendInput(2, in, sizeof(INPUT)), 2u);
}

// Sends one mouse event. `data` holds the wheel distance or which X button is meant, depending on
// `flags`; `extra` is 0 for a foreign event and INJECTION_TAG for one that passes as ours.
void mouse(DWORD flags, DWORD data = 0, ULONG_PTR extra = 0) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = flags;
  in.mi.mouseData = data;
  in.mi.dwExtraInfo = extra;
  ASSERT_EQ(SendInput(1, &in, sizeof(INPUT)), 1u);
}

// Keys that are no trigger give an empty string rather than an error. F12 and F13 pin the upper
// end of the function key range.
TEST(Win32KeyName, NamesTheTriggerKeysAndNothingElse) {
  const std::pair<unsigned, const char*> rows[] = {{VK_F1, "f1"},
                                                   {VK_F8, "f8"},
                                                   {VK_F12, "f12"},
                                                   {VK_INSERT, "insert"},
                                                   {VK_PAUSE, "pause"},
                                                   {VK_NUMLOCK, "num_lock"},
                                                   {VK_SCROLL, "scroll_lock"},
                                                   {'A', ""},
                                                   {'7', ""},
                                                   {VK_RETURN, ""},
                                                   {VK_F13, ""},
                                                   {VK_SPACE, ""}};
  for (const auto& [vk, name] : rows) EXPECT_EQ(key_name(vk), name) << "virtual key " << vk;
}

// Our keyboard's events are sent between foreign ones, so one that leaked through would show up
// inside the list and break the comparison.
TEST(Win32Input, KeyHookReportsEveryForeignPressAndSkipsOurKeyboard) {
  Win32Input input;
  Win32Keyboard keyboard;
  Seen<std::string> seen;
  auto result = input.hook_keys([&](const std::string& k) { seen.add(k); });
  ASSERT_TRUE(result.hook) << result.error;

  foreign_key(VK_F8);
  keyboard.key(Key::enter);  // ours: never reported
  foreign_key(VK_INSERT);
  keyboard.combo(Key::ctrl, U'a');
  keyboard.type(U'ñ');
  foreign_key('A');
  foreign_key(VK_PAUSE);
  keyboard.chord(Key::shift, Key::enter);
  foreign_key(VK_F12);

  // Five foreign presses give five entries, so releases add none. The empty string is the 'A'
  // press: a key without a name is still reported, as "".
  const std::vector<std::string> expected{"f8", "insert", "", "pause", "f12"};
  // Waits with >= because the hook's reports may arrive after SendInput has returned; surplus
  // entries are then caught by the exact comparison.
  EXPECT_TRUE(eventually([&] { return seen.size() >= expected.size(); }));
  EXPECT_EQ(seen.items(), expected);
}

TEST(Win32Input, ClickHookReportsPressesAndReleasesOfEveryButton) {
  Win32Input input;
  Seen<std::pair<MouseButton, bool>> seen;
  auto result = input.hook_clicks([&](MouseButton b, bool pressed) { seen.add({b, pressed}); });
  ASSERT_TRUE(result.hook) << result.error;

  mouse(MOUSEEVENTF_RIGHTDOWN);
  mouse(MOUSEEVENTF_RIGHTUP);
  mouse(MOUSEEVENTF_WHEEL, static_cast<DWORD>(WHEEL_DELTA));  // a notch is no click
  mouse(MOUSEEVENTF_LEFTDOWN, 0, INJECTION_TAG);              // tagged as ours: skipped
  mouse(MOUSEEVENTF_LEFTUP, 0, INJECTION_TAG);
  // Both side buttons share the XDOWN and XUP flags; only the data tells them apart.
  mouse(MOUSEEVENTF_XDOWN, XBUTTON1);
  mouse(MOUSEEVENTF_XUP, XBUTTON1);
  mouse(MOUSEEVENTF_MIDDLEDOWN);
  mouse(MOUSEEVENTF_MIDDLEUP);
  mouse(MOUSEEVENTF_XDOWN, XBUTTON2);
  mouse(MOUSEEVENTF_XUP, XBUTTON2);

  // Eleven events are sent; without the wheel notch and the two tagged ones, eight remain, in the
  // order sent.
  const std::vector<std::pair<MouseButton, bool>> expected{
      {MouseButton::right, true},  {MouseButton::right, false}, {MouseButton::side1, true},
      {MouseButton::side1, false}, {MouseButton::middle, true}, {MouseButton::middle, false},
      {MouseButton::side2, true},  {MouseButton::side2, false}};
  EXPECT_TRUE(eventually([&] { return seen.size() >= expected.size(); }));
  EXPECT_EQ(seen.items(), expected);
}

// The parameter is the side button to withhold, 1 or 2, as withhold_side_button numbers them.
class Win32Withhold : public ::testing::TestWithParam<int> {};

// The hook installed first is asked last: it stands for every program behind the filter.
TEST_P(Win32Withhold, ItsSideButtonReachesNoLaterHookAndTheOtherPasses) {
  const int button = GetParam();
  // With button 1, XBUTTON1 is withheld and XBUTTON2 must come through, reported as side2; with
  // button 2 the roles swap.
  const WORD mine = button == 1 ? XBUTTON1 : XBUTTON2;
  const WORD other = button == 1 ? XBUTTON2 : XBUTTON1;
  const MouseButton other_button = button == 1 ? MouseButton::side2 : MouseButton::side1;
  Win32Input input;
  Seen<std::pair<MouseButton, bool>> behind;
  auto observer = input.hook_clicks([&](MouseButton b, bool p) { behind.add({b, p}); });
  ASSERT_TRUE(observer.hook) << observer.error;
  Seen<int> presses;
  // The callback runs for the press only: two full clicks of the withheld button add two entries,
  // not four.
  auto filter = input.withhold_side_button(button, [&] { presses.add(1); });
  ASSERT_TRUE(filter.hook) << filter.error;

  mouse(MOUSEEVENTF_XDOWN, mine);
  mouse(MOUSEEVENTF_XUP, mine);
  mouse(MOUSEEVENTF_XDOWN, mine);
  mouse(MOUSEEVENTF_XUP, mine);
  mouse(MOUSEEVENTF_XDOWN, other);
  mouse(MOUSEEVENTF_XUP, other);

  // Events arrive in order: once the other button's release is behind the filter, any
  // withheld event that had passed would be there before it.
  const std::vector<std::pair<MouseButton, bool>> expected{{other_button, true},
                                                           {other_button, false}};
  // Both lists are awaited because different callbacks fill them.
  EXPECT_TRUE(eventually([&] { return behind.size() >= 2 && presses.size() >= 2; }));
  EXPECT_EQ(behind.items(), expected);
  EXPECT_EQ(presses.size(), 2u);

  filter.hook.reset();  // removed: the button reaches the programs again
  mouse(MOUSEEVENTF_XDOWN, mine);
  mouse(MOUSEEVENTF_XUP, mine);
  // The two entries already there plus this press and release make four, while `presses` stays at
  // 2 because its hook is gone.
  EXPECT_TRUE(eventually([&] { return behind.size() >= 4; }));
  EXPECT_EQ(presses.size(), 2u);
}

// Each side button is tested once as the withheld one and once as the one that passes.
INSTANTIATE_TEST_SUITE_P(SideButtons, Win32Withhold, ::testing::Values(1, 2));

// Only 1 and 2 name a side button; 3 yields no hook and an error text.
TEST(Win32Input, RefusesToWithholdAnUnknownButton) {
  Win32Input input;
  auto result = input.withhold_side_button(3, [] {});
  EXPECT_FALSE(result.hook);
  EXPECT_EQ(result.error, "botón lateral desconocido");
}

TEST(Win32Input, AHookRemovedFromItsOwnCallbackReportsNothingMore) {
  Win32Input input;
  Seen<std::string> seen;
  std::unique_ptr<InputHook> hook;
  std::mutex hook_mutex;
  // Without this lock, a key arriving early would reset a still empty `hook`, and the assignment
  // below would then leave the hook installed.
  std::unique_lock hold(hook_mutex);  // the callback waits until `hook` is set
  auto result = input.hook_keys([&](const std::string& k) {
    // Recorded before the reset, so `k` is not used once the hook that passed it has been
    // destroyed.
    seen.add(k);
    std::lock_guard lock(hook_mutex);
    hook.reset();
  });
  ASSERT_TRUE(result.hook) << result.error;
  hook = std::move(result.hook);
  // Must come before the key is sent and awaited, or the callback would stay blocked on the mutex.
  hold.unlock();

  foreign_key(VK_F2);
  EXPECT_TRUE(eventually([&] {
    // The callback changes `hook` under this mutex, so the check takes it too.
    std::lock_guard lock(hook_mutex);
    return hook == nullptr;
  }));
  // A second hook proves the press below happened after the first one was gone.
  Seen<std::string> later;
  auto second = input.hook_keys([&](const std::string& k) { later.add(k); });
  ASSERT_TRUE(second.hook) << second.error;
  foreign_key(VK_F3);
  EXPECT_TRUE(eventually([&] { return later.size() >= 1; }));
  // F3 reached the second hook, yet the first one's list still holds only the F2 that removed it.
  EXPECT_EQ(seen.items(), std::vector<std::string>{"f2"});
}

}  // namespace
}  // namespace tavlin::win32
