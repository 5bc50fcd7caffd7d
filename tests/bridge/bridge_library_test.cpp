// Profiles, templates, groups, the emoji pool and the preview through the loopback
// transport: long edit sequences with the record after each step, checked against the
// file that the next start reads.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "bridge_fixture.h"

namespace tavlin::test {
namespace {

// Drives edits to profiles, templates, groups and the emoji pool through the loopback bridge and
// holds the answers against the saved configuration. A table row gives an operation, its JSON
// arguments and the keys expected in the answer. Rows are played in order on one bridge, so each
// builds on the state left by those before it, and the file is compared with the live record along
// the way. The other tests cover what resets a counter, undo by number, and previews, which must
// leave counts and stored templates as they were.
struct Step {
  const char* op;
  const char* args;
  const char* expect;  // every key given here must match the answer
};

// Only the keys named in a row are compared, so a row can stay short and show just what its step
// changes. `after_each` gets the whole answer and is the place for checks that hold after every
// step. A row inserted in a table changes the starting point of all the rows after it.
void run_steps(BridgeClient& client, const std::vector<Step>& steps,
               const std::function<void(const ordered_json& answer)>& after_each) {
  int n = 0;
  for (const auto& s : steps) {
    // The step's number, operation and arguments go into each failure message, including those
    // raised inside `after_each`.
    SCOPED_TRACE("step " + std::to_string(++n) + ": " + s.op + " " + s.args);
    const ordered_json answer = client.ok(s.op, ordered_json::parse(s.args));
    const ordered_json want = ordered_json::parse(s.expect);
    for (const auto& [k, v] : want.items()) EXPECT_EQ(answer[k], v) << k;
    after_each(answer);
  }
}

// Adds nothing to BridgeTest; it only gives these tests a suite name of their own.
class LibraryTest : public BridgeTest {};

// Index arguments are converted before use: "1" means 1 and 2.9 means 2. An index outside the
// list, such as 99, -1 or 7, changes nothing and still answers the record. The same goes for
// renaming or deleting an unknown group and for creating one with a blank name.
TEST_F(LibraryTest, TemplateAndGroupEditsStepByStep) {
  // A template's text is kept as typed, blanks included ("  Hola C "), while its name is trimmed,
  // and a blank name keeps the old one. New names go on from the numbers in use: with "Plantilla
  // 6" the last of five templates, its name is not renumbered. The selection follows its template:
  // at 3, removing template 0 while six exist leaves position 3, which now holds "Venta 2", in the
  // same group.
  const std::vector<Step> steps = {
      {"template_add", "[]",
       R"({"templates":["",""],"names":["Plantilla 1","Plantilla 2"],"groups":["",""],
           "group_list":[""],"active_group":"","active":1})"},
      {"template_add", "[null]",
       R"({"templates":["","",""],"names":["Plantilla 1","Plantilla 2","Plantilla 3"],"active":2})"},
      {"template_save", R"([0, "Hola A", "  Alfa  "])",
       R"({"templates":["Hola A","",""],"names":["Alfa","Plantilla 2","Plantilla 3"],"active":2})"},
      {"template_save", R"(["1", "Hola B", "Beta"])",
       R"({"templates":["Hola A","Hola B",""],"names":["Alfa","Beta","Plantilla 3"]})"},
      {"template_save", R"([2.9, "  Hola C ", "   "])",
       R"({"templates":["Hola A","Hola B","  Hola C "],"names":["Alfa","Beta","Plantilla 3"]})"},
      {"template_group_create", R"(["  Ventas "])",
       R"({"templates":["Hola A","Hola B","  Hola C ",""],
           "names":["Alfa","Beta","Plantilla 3","Plantilla 4"],"groups":["","","","Ventas"],
           "group_list":["","Ventas"],"active_group":"Ventas","active":3})"},
      {"template_add", "[]",
       R"({"groups":["","","","Ventas","Ventas"],"active_group":"Ventas","active":4,
           "names":["Alfa","Beta","Plantilla 3","Plantilla 4","Plantilla 5"]})"},
      {"template_save", R"([4, "Venta 2", ""])",
       R"({"templates":["Hola A","Hola B","  Hola C ","","Venta 2"],
           "names":["Alfa","Beta","Plantilla 3","Plantilla 4","Plantilla 5"]})"},
      // The same group in other case and with blanks: switched to, nothing added.
      {"template_group_create", R"([" vENTAS "])", R"({"active":3,"group_list":["","Ventas"]})"},
      {"template_select", "[0]", R"({"active":0,"active_group":""})"},
      {"template_add", R"(["Soporte"])",
       R"({"groups":["","","","Ventas","Ventas","Soporte"],"group_list":["","Ventas","Soporte"],
           "active":5,"active_group":"Soporte"})"},
      // A name that another group has, ignoring case, is refused.
      {"template_group_rename", R"(["Ventas", " soporte "])",
       R"({"groups":["","","","Ventas","Ventas","Soporte"],"active":5})"},
      // Only the case of its own name: allowed.
      {"template_group_rename", R"(["Ventas", "VENTAS"])",
       R"({"groups":["","","","VENTAS","VENTAS","Soporte"],"group_list":["","VENTAS","Soporte"]})"},
      {"template_group_switch", R"(["VENTAS"])", R"({"active":3,"active_group":"VENTAS"})"},
      {"template_group_switch", R"(["ventas"])", R"({"active":3})"},
      // Removing ahead of the selection keeps its position; names and groups stay their own.
      {"template_remove", "[0]",
       R"({"templates":["Hola B","  Hola C ","","Venta 2",""],
           "names":["Beta","Plantilla 3","Plantilla 4","Plantilla 5","Plantilla 6"],
           "groups":["","","VENTAS","VENTAS","Soporte"],"active":3,"active_group":"VENTAS"})"},
      {"template_remove", "[99]", R"({"templates":["Hola B","  Hola C ","","Venta 2",""]})"},
      {"template_remove", "[-1]", R"({"templates":["Hola B","  Hola C ","","Venta 2",""]})"},
      {"template_select", "[1]", R"({"active":1,"active_group":""})"},
      {"template_select", "[7]", R"({"active":1})"},
      // Renaming the general group gives every template without a group the new one.
      {"template_group_rename", R"([null, "General"])",
       R"({"groups":["General","General","VENTAS","VENTAS","Soporte"],
           "group_list":["General","VENTAS","Soporte"],"active_group":"General"})"},
      {"template_group_rename", R"(["Nadie", "Otro"])",
       R"({"group_list":["General","VENTAS","Soporte"]})"},
      {"template_group_delete", R"(["VENTAS"])",
       R"({"templates":["Hola B","  Hola C ",""],"names":["Beta","Plantilla 3","Plantilla 6"],
           "groups":["General","General","Soporte"],"group_list":["General","Soporte"],"active":0})"},
      {"template_group_delete", R"(["Nada"])", R"({"templates":["Hola B","  Hola C ",""]})"},
      {"template_group_create", R"(["   "])", R"({"templates":["Hola B","  Hola C ",""]})"},
      {"template_set_rotate", R"([1])", R"({"ok":true})"},
      {"emoji_set", R"([["🔥", " ", "🔥", "", "✨", null]])", R"({"emoji_pool":["🔥","🔥","✨"]})"},
      {"template_group_delete", R"(["General"])",
       R"({"templates":[""],"names":["Plantilla 6"],"groups":["Soporte"],"group_list":["Soporte"],
           "active":0,"active_group":"Soporte","rotate":true,"emoji_pool":["🔥","🔥","✨"]})"},
      // The library never becomes empty.
      {"template_group_delete", R"(["Soporte"])", R"({"templates":[""],"groups":["Soporte"]})"},
      {"template_remove", "[0]", R"({"templates":[""]})"},
      {"template_set_rotate", R"([""])", R"({"ok":true})"},
      {"emoji_set", "[null]", R"({"emoji_pool":[]})"},
  };
  // Runs after every row, so a step that answers correctly but does not save, or saves something
  // else, fails at that step and not at the end of the sequence.
  run_steps(*client, steps, [&](const ordered_json& answer) {
    const ordered_json lib = call("bootstrap")["templates"];
    // Some steps, such as template_set_rotate, answer only ok and have no library record to
    // compare. The checks against the file below still apply to them.
    if (answer.contains("templates")) {
      ordered_json shown = answer;
      shown.erase("undo");  // a removal's number for putting it back
      // The whole record is compared here, so keys that a row leaves out are checked too.
      EXPECT_EQ(shown, lib);
    }
    // What the page saw is what the file holds.
    const ordered_json file = saved_config();
    // The file uses other names than the page for the same values: template_names for names,
    // tpl_active for active, rotate_templates for rotate. A renamed field has to be followed on
    // both sides.
    EXPECT_EQ(file["templates"], lib["templates"]);
    EXPECT_EQ(file["template_names"], lib["names"]);
    EXPECT_EQ(file["template_groups"], lib["groups"]);
    EXPECT_EQ(file["tpl_active"], lib["active"]);
    EXPECT_EQ(file["rotate_templates"], lib["rotate"]);
    EXPECT_EQ(file["emoji_pool"], lib["emoji_pool"]);
  });
  // Rotation was switched on halfway through the table and off again near its end, so this shows
  // that the second change took effect.
  EXPECT_EQ(call("bootstrap")["templates"]["rotate"], false);
}

// A fresh library already holds "Plantilla 1", so the first template added is number 2 and the
// next number 3.
TEST_F(LibraryTest, TemplateAddOnAFreshLibraryNumbersFromTwo) {
  call("template_add");
  const ordered_json r = call("template_add");
  EXPECT_EQ(r["names"], ordered_json::parse(R"(["Plantilla 1","Plantilla 2","Plantilla 3"])"));
}

// The counter belongs to a profile's list of links. It survives a new name and links that are
// merely written differently, and goes back to 0 only when it is reset or the cleaned list
// changes.
TEST_F(LibraryTest, ProfileEditsStepByStep) {
  const std::vector<Step> steps = {
      {"profile_add", "[]",
       R"({"profiles":[{"name":"Perfil 1","links":[],"link_index":0,"counter":0},
                       {"name":"Perfil 2","links":[],"link_index":0,"counter":0}],
           "active":0,"rotate":false})"},
      {"profile_update",
       R"([1, " Segundo ", ["https://x.com/a/status/1?s=20 ", " https://x.com/b/status/2/#f",
                           "   ", "?q", null, "https://x.com/a/status/1"]])",
       R"({"profiles":[{"name":"Perfil 1","links":[],"link_index":0,"counter":0},
                       {"name":" Segundo ","links":["https://x.com/a/status/1",
                        "https://x.com/b/status/2","https://x.com/a/status/1"],
                        "link_index":0,"counter":0}]})"},
      {"profile_switch", "[1]",
       R"({"active_profile_name":" Segundo ","active_profile_counter":0})"},
      {"rt_add", "[]", R"({"active_profile_counter":1,"total":1})"},
      {"rt_add", "[]", R"({"active_profile_counter":2,"total":2})"},
      // Links that clean to the same list keep the counter.
      {"profile_update",
       R"([1, "Segundo", ["https://x.com/a/status/1", "https://x.com/b/status/2?x=1",
                          "https://x.com/a/status/1/"]])",
       R"({"active":1,"profiles":[{"name":"Perfil 1","links":[],"link_index":0,"counter":0},
          {"name":"Segundo","links":["https://x.com/a/status/1","https://x.com/b/status/2",
           "https://x.com/a/status/1"],"link_index":0,"counter":2}]})"},
      {"profile_update", R"(["5", "X", []])",
       R"({"profiles":[{"name":"Perfil 1"},{"name":"Segundo"}]})"},
      {"profile_switch", "[9]", R"({"active_profile_name":"Segundo"})"},
      {"profile_remove", "[0]",
       R"({"profiles":[{"name":"Segundo","links":["https://x.com/a/status/1",
           "https://x.com/b/status/2","https://x.com/a/status/1"],"link_index":0,"counter":2}],
           "active":0})"},
      // The last profile stays.
      {"profile_remove", "[0]", R"({"active":0})"},
      {"profile_reset_counter", "[0.7]",
       R"({"profiles":[{"name":"Segundo","links":["https://x.com/a/status/1",
           "https://x.com/b/status/2","https://x.com/a/status/1"],"link_index":0,"counter":0}]})"},
      {"profile_counters", "[]", R"([{"name":"Segundo","counter":0}])"},
  };
  // profile_counters answers a list: compare it whole.
  int n = 0;
  // A loop of its own instead of run_steps, because the last row expects a list and the profiles
  // in the others are compared key by key.
  for (const auto& s : steps) {
    SCOPED_TRACE("step " + std::to_string(++n) + ": " + s.op + " " + s.args);
    const ordered_json answer = call(s.op, ordered_json::parse(s.args));
    const ordered_json want = ordered_json::parse(s.expect);
    if (want.is_array()) {
      // A list has no named keys to go through, so it is compared whole, and the file check below
      // is skipped for it.
      EXPECT_EQ(answer, want);
      continue;
    }
    for (const auto& [k, v] : want.items()) {
      if (k == "profiles") {
        // The sizes must agree before the entries are indexed, so this is an ASSERT and ends the
        // test. It also catches a profile too many, which the loop over the expected entries would
        // not see.
        ASSERT_EQ(answer[k].size(), v.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
          // A row may give part of a profile: {"name":"Perfil 1"} says nothing about its links or
          // counter.
          for (const auto& [pk, pv] : v[i].items()) EXPECT_EQ(answer[k][i][pk], pv) << pk;
        }
      } else {
        EXPECT_EQ(answer[k], v) << k;
      }
    }
    const ordered_json file = saved_config();
    const ordered_json record = call("profiles");
    // Checked after every row that answers a record, whatever the operation was, so that rt_add
    // and profile_switch have to save as well.
    EXPECT_EQ(file["profiles"], record["profiles"]);
    EXPECT_EQ(file["active_profile"], record["active"]);
  }
  EXPECT_EQ(call("state")["total"], 2);  // resetting a profile leaves the total alone
}

// Two values hang on the list of links: the counter and link_index, the position that rotation has
// reached. Both must survive a save that changes nothing and be cleared by one that does.
TEST_F(LibraryTest, ReorderedLinksResetCounterAndLinkIndex) {
  call("profile_update", ordered_json::parse(R"([0, "P", ["https://x.com/a/status/1",
                                                         "https://x.com/b/status/2"]])"));
  call("rt_add");
  // A send rotated the link.
  pm->update([](AppConfig& c) { c.profiles[0].link_index = 1; });
  // The same list is sent again, as a page does when only the name was edited. The counter of 1
  // and the position of 1 stay.
  ordered_json p =
      call("profile_update", ordered_json::parse(R"([0, "P", ["https://x.com/a/status/1",
                                                                          "https://x.com/b/status/2"]])"))
          ["profiles"][0];
  EXPECT_EQ(p["counter"], 1);
  EXPECT_EQ(p["link_index"], 1);
  // The same two links in the other order count as a different list. Kept at 1, the position would
  // now point at another link than before.
  p = call("profile_update", ordered_json::parse(R"([0, "P", ["https://x.com/b/status/2",
                                                              "https://x.com/a/status/1"]])"))
      ["profiles"][0];
  EXPECT_EQ(p["counter"], 0);
  EXPECT_EQ(p["link_index"], 0);
  // Moved off 0 again, so that the 0 expected at the end comes from the update and not from the
  // check before it.
  pm->update([](AppConfig& c) { c.profiles[0].link_index = 1; });
  // None of the three entries leaves a link after cleaning. With the list empty no position other
  // than 0 would make sense.
  p = call("profile_update",
           ordered_json::parse(R"([0, "P", ["?solo", "#nada", " "]])"))["profiles"][0];
  EXPECT_EQ(p["links"], ordered_json::array());
  EXPECT_EQ(p["link_index"], 0);
}

// One profile exists at the start, so nine of the twelve calls fill the list up to ten and the
// last three change nothing. They are still answered normally, since `call` is used for each of
// them.
TEST_F(LibraryTest, ProfilesStopAtTheLimit) {
  for (int i = 0; i < 12; ++i) call("profile_add");
  const ordered_json r = call("profiles");
  ASSERT_EQ(r["profiles"].size(), 10u);
  EXPECT_EQ(r["profiles"][9]["name"], "Perfil 10");
  // Adding a profile does not select it, however many are added.
  EXPECT_EQ(r["active"], 0);
}

// Each delete and reset answers a number that `undo` takes once: the profile comes back in
// its place (active again), the counts come back on top of the sends made since, the
// templates and folders come back where they stood; an older or spent number puts nothing back.
TEST_F(LibraryTest, DeletesAndResetsAreUndoneOnceByTheirNumber) {
  // Two profiles with the second active and counted twice: removing it then has to bring back its
  // place, its counter and the selection.
  call("profile_update", ordered_json::parse(R"([0, "Uno", ["https://x.com/a/status/1"]])"));
  call("profile_add");
  call("profile_update", ordered_json::parse(R"([1, "Dos", ["https://x.com/b/status/2"]])"));
  call("profile_switch", ordered_json::parse("[1]"));
  call("rt_add");
  call("rt_add");
  const ordered_json before = call("profiles");

  const ordered_json removed = call("profile_remove", ordered_json::parse("[1]"));
  ASSERT_EQ(removed["profiles"].size(), 1u);
  ASSERT_TRUE(removed["undo"].is_number_integer());
  ordered_json back = call("undo", ordered_json::array({removed["undo"]}));
  EXPECT_EQ(back["ok"], true);
  EXPECT_EQ(back["profiles"]["profiles"], before["profiles"]);
  EXPECT_EQ(back["profiles"]["active"], 1);
  // Spent: the same number again puts nothing back.
  EXPECT_EQ(call("undo", ordered_json::array({removed["undo"]}))["ok"], false);
  EXPECT_EQ(call("profiles")["profiles"].size(), 2u);

  // A reset comes back on top of a send counted since.
  const ordered_json reset = call("profile_reset_counter", ordered_json::parse("[1]"));
  EXPECT_EQ(reset["profiles"][1]["counter"], 0);
  call("rt_add");
  back = call("undo", ordered_json::array({reset["undo"]}));
  // The counter was 2, the reset made it 0 and one send made it 1. The undo adds the 2 back and
  // gives 3; writing the old value back would have lost the send made in between.
  EXPECT_EQ(back["profiles"]["profiles"][1]["counter"], 3);
  const ordered_json session = call("reset_session");
  EXPECT_EQ(session["session"], 0);
  call("rt_add");
  back = call("undo", ordered_json::array({session["undo"]}));
  // The same rule for the session: three sends before the reset and one after it make 4.
  EXPECT_EQ(back["state"]["session"], 4);

  // Only the last one can be undone.
  const ordered_json first = call("reset_session");
  const ordered_json second = call("profile_reset_counter", ordered_json::parse("[0]"));
  // The second reset took over the one place there is, so the first number is refused and the
  // session stays at 0. Trying the old number does not use up the newer one, which still works
  // below.
  EXPECT_EQ(call("undo", ordered_json::array({first["undo"]}))["ok"], false);
  EXPECT_EQ(call("state")["session"], 0);
  EXPECT_EQ(call("undo", ordered_json::array({second["undo"]}))["ok"], true);

  // A template and a whole folder come back in their places, names and folders.
  call("template_save", ordered_json::parse(R"([0, "Hola A", "Plantilla A"])"));
  call("template_add");
  call("template_save", ordered_json::parse(R"([1, "Hola B", "Plantilla B"])"));
  call("template_add");
  call("template_save", ordered_json::parse(R"([2, "Hola C", "Plantilla C"])"));
  const ordered_json library = call("bootstrap")["templates"];
  // The middle one of three, so that an undo which appended the template at the end would fail the
  // comparison of the order.
  const ordered_json gone = call("template_remove", ordered_json::parse("[1]"));
  EXPECT_EQ(gone["templates"], ordered_json::parse(R"(["Hola A", "Hola C"])"));
  back = call("undo", ordered_json::array({gone["undo"]}));
  EXPECT_EQ(back["templates"]["templates"], library["templates"]);
  EXPECT_EQ(back["templates"]["names"], library["names"]);
  EXPECT_EQ(back["templates"]["groups"], library["groups"]);
  EXPECT_EQ(back["templates"]["active"], library["active"]);
  // Creating the group also adds an empty template in it at index 3 and selects it. The
  // template_add that follows goes into the same group, so the folder holds two templates when it
  // is deleted.
  call("template_group_create", ordered_json::parse(R"(["Carpeta"])"));
  call("template_save", ordered_json::parse(R"([3, "Hola D", "Plantilla D"])"));
  call("template_add");
  const ordered_json grouped = call("bootstrap")["templates"];
  const ordered_json folder = call("template_group_delete", ordered_json::parse(R"(["Carpeta"])"));
  EXPECT_EQ(folder["group_list"], ordered_json::parse(R"([""])"));
  back = call("undo", ordered_json::array({folder["undo"]}));
  // The complete record is compared, so the selection and the list of groups come back along with
  // the two templates.
  EXPECT_EQ(back["templates"], grouped);

  // The emoji pool comes back whole after a removal; an addition offers nothing to undo.
  EXPECT_FALSE(
      call("emoji_set", ordered_json::parse(R"([["🔥", "🦊", "✨"]])")).contains("undo"));
  // Shorter than the pool before it, which makes this a removal and gets it a number. The undo
  // restores the earlier list whole, with the missing emoji in its old place in the middle.
  const ordered_json fewer = call("emoji_set", ordered_json::parse(R"([["🔥", "✨"]])"));
  back = call("undo", ordered_json::array({fewer["undo"]}));
  EXPECT_EQ(back["templates"]["emoji_pool"], ordered_json::parse(R"(["🔥", "🦊", "✨"])"));

  // Cleared cookies come back sealed as they were; clearing none offers nothing.
  ASSERT_TRUE(call("set_x_cookies", {"auth-kept", "ct0-kept"})["ok"]);
  // The sealed texts are read before the clearing, so that what the undo writes can be compared
  // with them exactly and not merely by whether a cookie is set.
  const ordered_json sealed = saved_config();
  const ordered_json cleared = call("set_x_cookies", {"", ""});
  EXPECT_EQ(call("bootstrap")["x_cookies"]["set"], false);
  back = call("undo", ordered_json::array({cleared["undo"]}));
  EXPECT_EQ(back["x_cookies"]["set"], true);
  EXPECT_EQ(saved_config()["timeline_auth_token"], sealed["timeline_auth_token"]);
  EXPECT_EQ(saved_config()["timeline_ct0"], sealed["timeline_ct0"]);
  call("set_x_cookies", {"", ""});
  EXPECT_FALSE(call("set_x_cookies", {"", ""}).contains("undo"));

  // A number older than the undo's minute puts nothing back.
  const ordered_json late = call("reset_session");
  // One second past the limit on the virtual clock, so nothing has to wait. The number is
  // otherwise good: it is the latest one and has not been used.
  clock->advance(Api::UNDO_SECONDS + 1);
  EXPECT_EQ(call("undo", ordered_json::array({late["undo"]}))["ok"], false);

  // Saved: a new start reads what the undo put back.
  restart();
  EXPECT_EQ(call("profiles")["profiles"].size(), 2u);
  // Compared with the record taken before the folder was deleted, so the templates read back here
  // are those that the undo put in the file.
  EXPECT_EQ(call("bootstrap")["templates"]["templates"], grouped["templates"]);
  EXPECT_EQ(call("bootstrap")["templates"]["groups"], grouped["groups"]);
}

TEST_F(LibraryTest, PreviewComposesTheNextMessageWithoutCounting) {
  // The footer is turned off so that the whole text can be predicted.
  call("set_config", ordered_json::parse(R"([{"remove_watermark": true}])"));
  call("profile_update", ordered_json::parse(R"([0, "P", ["https://x.com/a/status/1?s=20"]])"));
  call("template_save",
       ordered_json::parse(R"([0, "{Hola|Buenas} {LINK} #{RT} {EMOJI} {FECHA}", ""])"));
  call("emoji_set", ordered_json::parse(R"([["🔥"]])"));
  call("rt_add");

  const ordered_json r = call("preview_message");
  EXPECT_EQ(keys_of(r), (std::vector<std::string>{"text", "link", "counter", "has_link"}));
  EXPECT_EQ(r["link"], "https://x.com/a/status/1");
  EXPECT_EQ(r["has_link"], true);
  // The number of the message about to be sent, not the count so far: one was counted, so the
  // preview shows 2.
  EXPECT_EQ(r["counter"], 2);
  // The choice between the two greetings is random, so both results are accepted. Everything else
  // is fixed, the date too, since it comes from the virtual clock and not from the day the test
  // runs.
  const std::set<std::string> texts = {"Hola https://x.com/a/status/1 #2 🔥 20/12/2026",
                                       "Buenas https://x.com/a/status/1 #2 🔥 20/12/2026"};
  EXPECT_TRUE(texts.count(r["text"].get<std::string>())) << r["text"];
  // Nothing was counted or advanced.
  EXPECT_EQ(call("state")["total"], 1);
  // A real send may move on to the next link; a preview must not, or the link it showed would be
  // skipped.
  EXPECT_EQ(call("profiles")["profiles"][0]["link_index"], 0);

  // The session count, and a profile without links.
  call("set_config", ordered_json::parse(R"([{"rt_counter_mode": "session"}])"));
  call("reset_session");
  call("profile_update", ordered_json::parse(R"([0, "P", []])"));
  const ordered_json bare = call("preview_message");
  EXPECT_EQ(bare["has_link"], false);
  EXPECT_EQ(bare["link"], "");
  // Session mode after a session reset: nothing counted yet, so the next number is 1. In total
  // mode it would be 2, which shows which counter was used.
  EXPECT_EQ(bare["counter"], 1);
  EXPECT_NE(bare["text"].get<std::string>().find("#1 🔥"), std::string::npos) << bare["text"];
}

// Unlike preview_message, which reads the saved template, preview_compose takes its text from the
// argument. The saved template says "Guardada" and the typed one "Tecleada", so a mix-up between
// the two shows at once.
TEST_F(LibraryTest, PreviewOfTypedTextComposesItAsASendWouldAndSavesNothing) {
  call("profile_update", ordered_json::parse(R"([0, "P", ["https://x.com/a/status/1"]])"));
  call("template_save", ordered_json::parse(R"([0, "Guardada {LINK}", ""])"));
  call("emoji_set", ordered_json::parse(R"([["🔥"]])"));
  call("rt_add");

  // With the footer off: the typed text, its placeholders filled as a send fills them.
  call("set_config", ordered_json::parse(R"([{"remove_watermark": true}])"));
  const ordered_json r =
      call("preview_compose", ordered_json::parse(R"(["Tecleada #{RT} {EMOJI} {LINK}"])"));
  EXPECT_EQ(keys_of(r), (std::vector<std::string>{"text", "link", "counter", "has_link"}));
  // The number is 2 because one send was counted before. With one emoji in the pool and no choices
  // in the text, the result is exact.
  EXPECT_EQ(r["text"], "Tecleada #2 🔥 https://x.com/a/status/1");

  // With the footer on: the same footer and the link last, as in the saved template's preview.
  call("set_config", ordered_json::parse(R"([{"remove_watermark": false}])"));
  // The \n inside the raw string is JSON's escape, so the composed text has a real line break
  // before the link. The footer then has to go in between and leave the link on the last line.
  const std::string typed =
      call("preview_compose", ordered_json::parse(R"(["Tecleada\n{LINK}"])"))["text"];
  const std::string saved = call("preview_message")["text"];
  EXPECT_TRUE(typed.starts_with("Tecleada")) << typed;
  EXPECT_NE(typed.find("tavlin.example"), std::string::npos) << typed;
  EXPECT_TRUE(typed.ends_with("\nhttps://x.com/a/status/1")) << typed;
  EXPECT_TRUE(saved.starts_with("Guardada")) << saved;

  // Nothing was saved, counted or advanced.
  EXPECT_EQ(call("bootstrap")["templates"]["templates"][0], "Guardada {LINK}");
  EXPECT_EQ(call("state")["total"], 1);
  EXPECT_EQ(call("profiles")["profiles"][0]["link_index"], 0);
}

// The seed given to start drives the random choices, so a start with the same seed and the same
// calls must give the same texts in the same order.
TEST_F(LibraryTest, PreviewWithAFixedSeedRepeatsAndCarriesTheFooter) {
  call("profile_update", ordered_json::parse(R"([0, "P", ["https://x.com/a/status/1"]])"));
  call("template_save", ordered_json::parse(R"([0, "{a|b|c|d} {x|y|z} {RANDOM}\n{LINK}", ""])"));
  // Six previews in a row from one start. Their order matters, because each one draws further from
  // the same random sequence.
  const auto previews = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < 6; ++i) out.push_back(call("preview_message")["text"].get<std::string>());
    return out;
  };
  restart(1234);
  const auto first = previews();
  // The template and the profile are read back from the file, while the random sequence begins
  // again at the seed. Both are needed for the repeat.
  restart(1234);
  EXPECT_EQ(previews(), first);
  // Guards the comparison above, which would also hold if the composer always gave the same text.
  EXPECT_GT(std::set<std::string>(first.begin(), first.end()).size(), 1u);
  for (const auto& text : first) {
    // The footer sits between the message and the link, which stays last.
    EXPECT_NE(text.find("tavlin.example"), std::string::npos) << text;
    // The link has 24 characters and the line break before it makes 25, so this compares exactly
    // the end of the text.
    EXPECT_EQ(text.substr(text.size() - 25), "\nhttps://x.com/a/status/1") << text;
  }
  // The footer as a sample on its own. It must come without the line breaks that set it apart
  // within a message, hence the checks of its first and last characters.
  const std::string footer = call("watermark_preview")["text"].get<std::string>();
  EXPECT_NE(footer.find("tavlin.example"), std::string::npos);
  EXPECT_NE(footer.front(), '\n');
  EXPECT_NE(footer.back(), '\n');
  // The user's preference does not matter to the sample.
  call("set_config", ordered_json::parse(R"([{"remove_watermark": true}])"));
  // The sample is still answered with the footer turned off, so the page can show what the setting
  // is about.
  EXPECT_FALSE(call("watermark_preview")["text"].get<std::string>().empty());
}

}  // namespace
}  // namespace tavlin::test
