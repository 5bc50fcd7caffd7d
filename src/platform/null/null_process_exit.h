// A process end that does nothing: where the bridge runs without its program (tests,
// tools), the self-update's exit thread then simply ends.
#pragma once

#include "platform/process_exit.h"

namespace tavlin {

class NullProcessExit final : public ProcessExit {
 public:
  void exit_now(int) override {}
};

}  // namespace tavlin
