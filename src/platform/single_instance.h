// One Tavlin per user, and a second start asking the first to bring its window forward or
// (`tavlin --trigger`) to take a press of the trigger. Linux: a lock file held for the life of the
// process in the data folder and a local socket; Windows: the named mutex
// "Tavlin_SingleInstance_Mutex_v1" of the session and a named pipe.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tavlin {

class InstanceGuard;

// What a later start asks of the running one.
enum class InstanceRequest { raise, trigger };

// The answers to the requests: set from any thread, run on the guard's own thread. A
// trigger answers whether the press was taken (the engine is running).
class RequestHandlers {
 public:
  void set_raise(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    raise_ = std::move(handler);
  }
  void set_trigger(std::function<bool()> handler) {
    std::lock_guard lock(mutex_);
    trigger_ = std::move(handler);
  }
  // The reply's word: "ok" when done, "off" for a press nobody took.
  std::string run(InstanceRequest request) {
    std::function<void()> raise;
    std::function<bool()> trigger;
    {
      std::lock_guard lock(mutex_);
      raise = raise_;
      trigger = trigger_;
    }
    if (request == InstanceRequest::raise) {
      if (raise) raise();
      return "ok";
    }
    return trigger && trigger() ? "ok" : "off";
  }

 private:
  std::mutex mutex_;
  std::function<void()> raise_;
  std::function<bool()> trigger_;
};

// The request's line on the channel, and the request a line names.
inline std::string request_line(InstanceRequest r) {
  return r == InstanceRequest::raise ? "raise\n" : "trigger\n";
}
inline std::optional<InstanceRequest> request_of_line(const std::string& line) {
  if (line == "raise\n") return InstanceRequest::raise;
  if (line == "trigger\n") return InstanceRequest::trigger;
  return std::nullopt;
}

struct SingleInstanceOutcome {
  enum class kind { held, no_lock, other_running };
  kind outcome = kind::no_lock;
  // Set when `other_running`: the running one's reply ("ok", "off"), empty when it gave
  // none (it could not be reached).
  std::string reply;
  // Set when `held`: keep it until the process ends.
  std::unique_ptr<InstanceGuard> guard;
};

// Holds the lock and answers the requests of later starts from other processes of the
// same user. The handlers run on the guard's own thread.
class InstanceGuard {
 public:
  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

  // What a second start's request does (the window fills it in once it exists).
  void set_raise_handler(std::function<void()> handler) { handlers_.set_raise(std::move(handler)); }
  // What `tavlin --trigger` does: true when the press went to the gate.
  void set_trigger_handler(std::function<bool()> handler) {
    handlers_.set_trigger(std::move(handler));
  }

 private:
#ifdef _WIN32
  friend SingleInstanceOutcome ensure_single_instance_named(const std::string&, InstanceRequest);
#else
  friend SingleInstanceOutcome ensure_single_instance(const std::filesystem::path&,
                                                      InstanceRequest);
#endif
  struct impl;
  explicit InstanceGuard(std::unique_ptr<impl> p);
  RequestHandlers handlers_;
  std::unique_ptr<impl> impl_;
};

// Takes the lock ("tavlin.lock" in `data_dir` on Linux; the session's mutex on Windows,
// whatever the folder). When another process holds it, hands it `request` (raise its
// window, or take a press) and answers other_running with its reply. When the lock cannot be made
// at all, logs "No se pudo crear el mutex de instancia única" and answers no_lock.
SingleInstanceOutcome ensure_single_instance(const std::filesystem::path& data_dir,
                                             InstanceRequest request = InstanceRequest::raise);

#ifdef _WIN32
// The Windows form under a mutex name of the caller's (the tests' own, so that they do not
// meet a running program); the pipe's name is made from it.
SingleInstanceOutcome ensure_single_instance_named(
    const std::string& mutex_name, InstanceRequest request = InstanceRequest::raise);
inline constexpr const char* SINGLE_INSTANCE_MUTEX = "Tavlin_SingleInstance_Mutex_v1";
#endif

}  // namespace tavlin
