/*
 * Cuts each message to a short preview and keeps the newest ones under a mutex, handing readers a
 * copy.
 */
#include "engine/send_history.h"

#include "base/utf8.h"

namespace tavlin {

ordered_json HistoryEntry::to_json() const {
  return ordered_json{{"ts", ts}, {"profile", profile}, {"text", text}};
}

void SendHistory::add(const std::string& ts, const std::string& profile_name,
                      const std::string& text) {
  HistoryEntry e;
  e.ts = ts;
  e.profile = profile_name.empty() ? "—" : profile_name;
  // Counted in code points, so the cut cannot split a multi-byte character: 81 become 80 and the
  // ellipsis.
  const std::u32string cps = utf8::decode(text);
  e.text = cps.size() > HISTORY_TEXT_CHARS
               ? utf8::encode(std::u32string_view(cps).substr(0, HISTORY_TEXT_CHARS)) + "…"
               : utf8::repair(text);
  std::lock_guard lock(mutex_);
  entries_.push_front(std::move(e));
  // One entry came in, so dropping one restores the limit.
  if (entries_.size() > MAX_HISTORY) entries_.pop_back();
}

std::vector<HistoryEntry> SendHistory::copy() const {
  std::lock_guard lock(mutex_);
  return {entries_.begin(), entries_.end()};
}

}  // namespace tavlin
