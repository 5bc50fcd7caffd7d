// The bridge: every operation the page calls, by name, with positional JSON arguments,
// answered with JSON records. The loopback transport (http_bridge) calls `call`; start-up
// creates the one Api after the profile manager, the sound manager, the stores and the engine.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_text.h"
#include "base/settings.h"
#include "base/thread_set.h"
#include "config/profile_manager.h"
#include "platform/clock.h"

namespace tavlin {

class MacroEngine;
class SoundManager;
class SecureStore;
class StatsStore;
class GrowthStore;
class Clipboard;
class DesktopServices;
class MouseSettings;
class SelfUpdater;
class ProcessExit;
class WindowHost;
class WindowTitle;

// A call the bridge refuses before changing anything: the wrong number of arguments, an
// argument of the wrong type, a value outside its range or bounds, or a bad position
// (the transport answers 400).
class BadArguments : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Refuse, with BadArguments naming `what`, a text longer than `max` code points and a list
// of more than `max` entries.
void check_length(std::string_view what, std::string_view text, std::size_t max);
void check_count(std::string_view what, std::size_t count, std::size_t max);

// A name that is no operation of the page, internal ones included (the transport answers 404).
class UnknownOperation : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// What the bridge works with. The stores may be absent (a store that failed to open).
// The answers an operation gives instead of failing the page's call:
// {"ok": false, "error": text} and {"ok": true}.
ordered_json failure_record(const std::string& error);
ordered_json ok_record();
// {"ok": false, "cancel": true}: the user closed a dialog without choosing.
ordered_json cancel_record();

struct ApiParts {
  std::shared_ptr<ProfileManager> pm;
  std::shared_ptr<MacroEngine> engine;
  std::shared_ptr<SoundManager> sm;
  std::shared_ptr<const SecureStore> secure;  // the configuration record's cookie form
  std::shared_ptr<StatsStore> stats_store;
  std::shared_ptr<GrowthStore> growth_store;
  std::shared_ptr<Clock> clock;  // the preview's date and time placeholders and the X reads' pauses
  // Tools, updates and support. An absent service is inert: nothing is opened, the
  // clipboard refuses, the wheel reads 3 lines and the process is not ended.
  std::shared_ptr<const Settings> settings = nullptr;  // absent: built-in defaults, no backend
  std::shared_ptr<Clipboard> clipboard = nullptr;
  std::shared_ptr<DesktopServices> desktop_services = nullptr;
  std::shared_ptr<MouseSettings> mouse = nullptr;
  // Absent: one for the user's data folder and this program, made at its first use.
  std::shared_ptr<SelfUpdater> updater = nullptr;
  std::shared_ptr<ProcessExit> process_exit = nullptr;
  std::filesystem::path resource_dir = {};  // holds "extension"; empty: resource_base_dir()
  // The window in front, for the window guard's probe; absent: the title cannot be read.
  std::shared_ptr<WindowTitle> window_title = nullptr;
};

// The positional arguments of one call, checked as they are read.
class Args {
 public:
  Args(std::string_view operation, const ordered_json& values);

  std::size_t size() const { return values_.size(); }
  // The value at `i`, or null when the call did not pass it.
  const ordered_json& at(std::size_t i) const;
  // An index argument: a number or a numeric text, a fraction truncated toward zero.
  std::int64_t index(std::size_t i) const;
  // A text argument: a JSON text, or null (and an absent one) as the empty text.
  std::string text(std::size_t i) const;
  // Whether the argument is a text (not null, not absent): the caller gave a value.
  bool has_text(std::size_t i) const;
  // A list argument; null and absent count as the empty list.
  const ordered_json& list(std::size_t i) const;

 private:
  [[noreturn]] void refuse(std::size_t i, const char* wanted) const;
  std::string operation_;
  const ordered_json& values_;
};

class Api {
 public:
  using Handler = std::function<ordered_json(const Args&)>;
  struct Operation {
    std::size_t min_args = 0;
    std::size_t max_args = 0;
    Handler run;
  };

  static constexpr std::string_view READY_STATUS = "Tavlin listo";
  static constexpr std::string_view STOPPED_STATUS = "Detenido";

  // Installs the status and executing receivers on the engine, replacing its own.
  Api(ApiParts parts, std::string version, ordered_json update_info = nullptr,
      std::uint64_t seed = std::random_device{}());
  // Takes the receivers off the engine again, so it never calls into a gone bridge.
  ~Api();
  Api(const Api&) = delete;
  Api& operator=(const Api&) = delete;

  // Runs the page operation `name` with the positional arguments `args` (a JSON array).
  // Throws UnknownOperation, BadArguments, or the operation's own failure.
  ordered_json call(std::string_view name, const ordered_json& args);
  // The page operations' names, in order.
  std::vector<std::string> operation_names() const;

  // ---- records shared by several operations
  ordered_json state() const;
  ordered_json profiles_record() const;
  ordered_json templates_record() const;
  ordered_json watermark_record() const;
  ordered_json bootstrap() const;

  // ---- called by the system, never by the page
  void on_closing();
  void _on_status(const std::string& msg);
  void _on_executing(bool state);
  // The start-up update check hands its result over once (from its own thread).
  void set_update_info(ordered_json info);
  ordered_json update_info() const;
  std::string status() const;
  // The window, once it exists (from any thread): the file dialogs and the update's restart.
  void set_window(std::shared_ptr<WindowHost> window);

  // The address check of the link operations: the trimmed text when it begins with
  // "http://" or "https://" in any case; nothing for every other scheme.
  static std::optional<std::string> _safe_http_url(const ordered_json& url);
  // "seen_version.txt" in the data folder, which is created.
  static std::filesystem::path _seen_version_path();

  // Settings that need the input listeners rebuilt, and the rate limiter.
  static const std::vector<std::string>& _ENGINE_KEYS();
  static const std::vector<std::string>& _RL_KEYS();

 private:
  void add_core_operations();
  void add_profile_operations();
  void add_tool_operations();
  void add_update_operations();
  void add_stats_operations();
  void add(std::string name, std::size_t min_args, std::size_t max_args, Handler run);

  // bridge core
  ordered_json set_config(const ordered_json& partial);
  ordered_json set_x_cookies(const std::string& auth_token, const std::string& ct0);
  ordered_json history() const;
  ordered_json profile_counters() const;
  // profiles, templates and groups
  ordered_json profile_update(std::int64_t idx, const std::string& name, const ordered_json& links);
  ordered_json preview_message();
  ordered_json watermark_preview();
  ordered_json template_add(const Args& a);
  ordered_json template_remove(std::int64_t idx);
  ordered_json template_select(std::int64_t idx);
  ordered_json template_save(std::int64_t idx, const std::string& text, const std::string& name);
  ordered_json template_group_switch(const std::string& name);
  ordered_json template_group_create(const std::string& raw_name);
  ordered_json template_group_rename(const std::string& old_name, const std::string& raw_new);
  ordered_json template_group_delete(const std::string& name);
  ordered_json emoji_set(const ordered_json& emojis);
  // tools, links, clipboard and backup
  ordered_json open_url(const ordered_json& url);
  ordered_json open_extension_install();
  ordered_json media_search(const ordered_json& accounts, bool originals_only);
  ordered_json open_media_page(const ordered_json& account);
  ordered_json clipboard_set(const ordered_json& text);
  ordered_json export_config();
  ordered_json import_config();
  // Asks the window's save dialog for a file and writes `text` there whole. The chosen
  // path; nothing when there is no window or the user cancelled. A failed write throws.
  std::optional<std::filesystem::path> save_through_dialog(const std::string& title,
                                                           const std::string& default_name,
                                                           const std::string& filter,
                                                           const std::string& text);
  ordered_json wheel_lines();
  ordered_json set_wheel_lines(const ordered_json& n);
  // updates, what's new, support and feedback
  ordered_json update_state();
  ordered_json whatsnew_state() const;
  ordered_json changelog() const;
  ordered_json update_download();
  ordered_json update_apply();
  ordered_json submit_ticket(const Args& a) const;
  ordered_json submit_testimonial(const Args& a) const;
  // One post of a support or feedback body to the backend's `table`; the answer record.
  ordered_json post_to_backend(const std::string& table, const ordered_json& body) const;

  const Settings& settings() const;
  std::shared_ptr<WindowHost> window() const;
  // What the next send's {LINK} and {RT} become: the active profile's current link, cleaned
  // (empty without one), and the next count of the configured counter.
  static std::string next_link(const AppConfig& c);
  static std::int64_t next_counter(const AppConfig& c);
  SelfUpdater& updater();

  // Makes the edit in one saved and published snapshot when it answers true (the profile
  // manager's commit); throws SaveFailed when the save failed and nothing was applied.
  void edit(const std::function<bool(AppConfig&)>& change);

  ApiParts parts_;
  const std::string version_;

  mutable std::mutex update_mutex_;
  ordered_json update_info_;

  mutable std::mutex status_mutex_;
  std::string status_{READY_STATUS};
  std::atomic<bool> executing_{false};

  std::mutex rng_mutex_;  // the preview's draws
  std::mt19937_64 rng_;

  std::map<std::string, Operation, std::less<>> operations_;
  std::vector<std::string> order_;

  const Settings default_settings_;
  mutable std::mutex window_mutex_;
  std::shared_ptr<WindowHost> window_;
  std::mutex updater_mutex_;  // the default updater, made once

  // The update's exit thread; last, so it is joined before anything it reads goes.
  ThreadSet exit_thread_;
};

}  // namespace tavlin
