// The bridge: every operation the page calls, by name, with positional JSON arguments,
// answered with JSON records. The loopback transport (http_bridge) calls `call`; start-up
// creates the one Api after the profile manager, the sound manager, the stores and the engine.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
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
#include "bridge/operation.h"
#include "config/profile_manager.h"
#include "engine/status_line.h"
#include "platform/clock.h"
#include "platform/desktop.h"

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
class HttpClient;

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
struct ApiParts {
  std::shared_ptr<ProfileManager> pm;
  std::shared_ptr<MacroEngine> engine;
  std::shared_ptr<SoundManager> sm;
  std::shared_ptr<const SecureStore> secure;  // the configuration record's cookie form
  std::shared_ptr<StatsStore> stats_store;
  std::shared_ptr<GrowthStore> growth_store;
  std::shared_ptr<Clock> clock;  // the preview's date and time placeholders and the X reads' pauses
  // Tools, updates and support. The desktop services, the mouse settings, the updater and
  // the process exit are required: the program gives its own, the tests and benchmarks the
  // inert ones. An absent clipboard refuses.
  std::shared_ptr<const Settings> settings = nullptr;  // absent: built-in defaults, no backend
  std::shared_ptr<Clipboard> clipboard = nullptr;
  std::shared_ptr<DesktopServices> desktop_services = nullptr;
  std::shared_ptr<MouseSettings> mouse = nullptr;
  std::shared_ptr<SelfUpdater> updater = nullptr;
  std::shared_ptr<ProcessExit> process_exit = nullptr;
  std::filesystem::path resource_dir = {};  // holds "extension"; empty: resource_base_dir()
  // The window in front, for the window guard's probe; absent: the title cannot be read.
  std::shared_ptr<WindowTitle> window_title = nullptr;
  // The X reads, the changelog, the backend posts and the default updater; absent: this
  // system's client.
  std::shared_ptr<const HttpClient> http = nullptr;
  // What serves the trigger, the keyboard, the clipboard and the title on this desktop,
  // for the page; the tests' inert desktop by default.
  DesktopFacilities facilities = {};
  // The command a desktop's shortcut runs to press the trigger (trigger_command()).
  std::string trigger_command = "tavlin --trigger";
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

  // ---- what the operations work with
  const ApiParts& parts() const { return parts_; }
  const std::string& version() const { return version_; }
  // The given settings, or the built-in defaults.
  const Settings& settings() const;
  std::shared_ptr<WindowHost> window() const;
  // Makes the edit in one saved and published snapshot when it answers true (the profile
  // manager's commit); throws SaveFailed when the save failed and nothing was applied.
  void edit(const std::function<bool(AppConfig&)>& change);
  // The last delete or reset, which the page may put back once with `undo`: keep_undo holds
  // the edit that restores it (replacing an earlier one) and answers its number;
  // take_undo hands that edit over once, for the number it answered last, within
  // UNDO_SECONDS of keep_undo (the page offers it for a few seconds; what it holds, a
  // cleared cookie among them, is not kept longer than that).
  static constexpr double UNDO_SECONDS = 60.0;
  std::int64_t keep_undo(std::function<bool(AppConfig&)> put_back);
  std::function<bool(AppConfig&)> take_undo(std::int64_t id);
  // Runs `draw` with the preview's random source, one caller at a time.
  void draw(const std::function<void(std::mt19937_64&)>& use);
  // Runs `step` on a thread of the bridge's own, joined before the bridge goes; false when
  // it could not be started.
  bool spawn(std::function<void()> step);
  // The settings editor's edit: the known fields of `partial` converted, checked and saved
  // together, or none of them; the values in force echoed.
  ordered_json set_config(const ordered_json& partial);

  // ---- called by the system, never by the page
  void on_closing();
  void _on_status(const StatusLine& line);
  void _on_executing(bool state);
  // The start-up update check hands its result over once (from its own thread).
  void set_update_info(ordered_json info);
  ordered_json update_info() const;
  std::string status() const;
  StatusLine status_line_now() const;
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
  const ApiParts parts_;
  const std::string version_;

  mutable std::mutex update_mutex_;
  ordered_json update_info_;

  mutable std::mutex status_mutex_;
  StatusLine status_{status_line("eng_ready")};
  std::atomic<bool> executing_{false};

  std::mutex undo_mutex_;
  std::int64_t undo_id_ = 0;
  double undo_kept_at_ = 0;  // the parts' monotonic clock
  std::function<bool(AppConfig&)> undo_;

  std::mutex rng_mutex_;  // the preview's draws
  std::mt19937_64 rng_;

  OperationTable operations_;

  const Settings default_settings_;
  mutable std::mutex window_mutex_;
  std::shared_ptr<WindowHost> window_;

  // The update's exit thread; last, so it is joined before anything it reads goes.
  ThreadSet exit_thread_;
};

}  // namespace tavlin
