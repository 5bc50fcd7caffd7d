// The in-memory list of recent sends that the page shows: newest first, at most 50,
// each with its local time, profile name and the start of the message. Written by the
// send worker, copied whole by the bridge.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "base/json_text.h"

namespace tavlin {

inline constexpr std::size_t MAX_HISTORY = 50;
inline constexpr std::size_t HISTORY_TEXT_CHARS = 80;

struct HistoryEntry {
  std::string ts;       // "%H:%M:%S", local
  std::string profile;  // "—" for an empty name
  std::string text;     // first 80 characters, then "…" when longer

  ordered_json to_json() const;
  bool operator==(const HistoryEntry&) const = default;
};

class SendHistory {
 public:
  // Builds the entry from the raw values and puts it first.
  void add(const std::string& ts, const std::string& profile_name, const std::string& text);
  std::vector<HistoryEntry> copy() const;

 private:
  mutable std::mutex mutex_;
  std::deque<HistoryEntry> entries_;
};

}  // namespace tavlin
