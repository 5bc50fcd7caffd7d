// The time each step of one send took, for the debug line that shows where it went.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace tavlin {

class SendSteps {
 public:
  explicit SendSteps(Clock& clock);

  // The time since the previous mark (or the start) goes to `step`, a literal.
  void mark(std::string_view step);
  // Before any mark: the time from `earlier` (a monotonic reading before the start, as
  // when the trigger was admitted) to the start goes to `step`, first, and into the total.
  void since(double earlier, std::string_view step);
  // "reacción 212.04 ms · portapapeles 0.41 ms · … · total 250.31 ms — enviado · pausas de
  // ritmo 240.22 ms": `paced_ms` of the total were the pacing pauses (the reaction, the
  // clipboard settle, the configured ranges), the rest is the send's own work and fixed
  // waits. Hundredths: the send's own steps take fractions of a millisecond.
  std::string line(std::string_view outcome, double paced_ms) const;

 private:
  Clock& clock_;
  double start_;
  double last_;
  std::vector<std::pair<std::string_view, double>> steps_;  // name, milliseconds
};

}  // namespace tavlin
