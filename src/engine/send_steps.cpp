/*
 * Charges the time between marks to named steps, which together make up the total.
 */
#include "engine/send_steps.h"

#include <fmt/format.h>

namespace tavlin {

SendSteps::SendSteps(Clock& clock) : clock_(clock), start_(clock.monotonic()), last_(start_) {}

void SendSteps::mark(std::string_view step) {
  const double now = clock_.monotonic();
  steps_.emplace_back(step, (now - last_) * 1000.0);
  last_ = now;
}

void SendSteps::since(double earlier, std::string_view step) {
  // Ignored once a step is marked or when `earlier` lies after the start; the negated test turns
  // away NaN too.
  if (!steps_.empty() || !(earlier <= start_)) return;
  steps_.emplace_back(step, (start_ - earlier) * 1000.0);
  // last_ stays put, so the total grows but the next step does not.
  start_ = earlier;
}

std::string SendSteps::line(std::string_view outcome, double paced_ms) const {
  std::string out;
  for (const auto& [step, ms] : steps_)
    fmt::format_to(std::back_inserter(out), "{} {:.2f} ms · ", step, ms);
  fmt::format_to(std::back_inserter(out), "total {:.2f} ms — {} · pausas de ritmo {:.2f} ms",
                 (last_ - start_) * 1000.0, outcome, paced_ms);
  return out;
}

}  // namespace tavlin
