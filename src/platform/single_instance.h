// One Tavlin per user, and a second start asking the first to bring its window forward.
// Linux: a lock file held for the life of the process in the data folder and a local
// socket; Windows: the named mutex "Tavlin_SingleInstance_Mutex_v1" of the session and a
// named pipe.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace tavlin {

class InstanceGuard;

// What a raise request does: set from any thread, run on the guard's own thread.
class RaiseHandler {
 public:
  void set(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }
  void run() {
    std::function<void()> h;
    {
      std::lock_guard lock(mutex_);
      h = handler_;
    }
    if (h) h();
  }

 private:
  std::mutex mutex_;
  std::function<void()> handler_;
};

struct SingleInstanceOutcome {
  enum class kind { held, no_lock, other_running };
  kind outcome = kind::no_lock;
  // Set when `held`: keep it until the process ends.
  std::unique_ptr<InstanceGuard> guard;
};

// Holds the lock and answers "raise" requests of later starts from other processes of
// the same user. The handler runs on the guard's own thread.
class InstanceGuard {
 public:
  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

  // What a second start's request does (the window fills it in once it exists).
  void set_raise_handler(std::function<void()> handler) { raise_.set(std::move(handler)); }

 private:
#ifdef _WIN32
  friend SingleInstanceOutcome ensure_single_instance_named(const std::string&);
#else
  friend SingleInstanceOutcome ensure_single_instance(const std::filesystem::path&);
#endif
  struct impl;
  explicit InstanceGuard(std::unique_ptr<impl> p);
  RaiseHandler raise_;
  std::unique_ptr<impl> impl_;
};

// Takes the lock ("tavlin.lock" in `data_dir` on Linux; the session's mutex on Windows,
// whatever the folder). When another process holds it, asks that process to raise its
// window and answers other_running. When the lock cannot be made at all, logs "No se pudo
// crear el mutex de instancia única" and answers no_lock.
SingleInstanceOutcome ensure_single_instance(const std::filesystem::path& data_dir);

#ifdef _WIN32
// The Windows form under a mutex name of the caller's (the tests' own, so that they do not
// meet a running program); the pipe's name is made from it.
SingleInstanceOutcome ensure_single_instance_named(const std::string& mutex_name);
inline constexpr const char* SINGLE_INSTANCE_MUTEX = "Tavlin_SingleInstance_Mutex_v1";
#endif

}  // namespace tavlin
