// One Tavlin per user: a lock file held for the life of the process in the data folder,
// and a local socket through which a second start asks the first to bring its window
// forward. Linux form; the Windows port uses a named mutex and the window lookup.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

namespace tavlin {

class InstanceGuard;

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
  void set_raise_handler(std::function<void()> handler);

 private:
  friend SingleInstanceOutcome ensure_single_instance(const std::filesystem::path&);
  struct impl;
  explicit InstanceGuard(std::unique_ptr<impl> p);
  std::unique_ptr<impl> impl_;
};

// Takes the lock "tavlin.lock" in `data_dir`. When another process holds it, asks that
// process to raise its window and answers other_running. When the lock cannot be made at
// all, logs "No se pudo crear el mutex de instancia única" and answers no_lock.
SingleInstanceOutcome ensure_single_instance(const std::filesystem::path& data_dir);

}  // namespace tavlin
