// Ending the whole process at once, without destructors or waiting for other threads:
// the self-update's exit thread calls it half a second after `update_apply` has answered.
#pragma once

#include <cstdlib>

namespace tavlin {

class ProcessExit {
 public:
  virtual ~ProcessExit() = default;
  // Ends the process with `code` (the caller has flushed the logs). An inert
  // implementation returns.
  virtual void exit_now(int code) = 0;
};

// The real one: std::_Exit, so no static object is destroyed under a running thread.
class SystemProcessExit final : public ProcessExit {
 public:
  [[noreturn]] void exit_now(int code) override { std::_Exit(code); }
};

}  // namespace tavlin
