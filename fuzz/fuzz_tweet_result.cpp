// The tweet inspector's reading of a tweet-result answer on arbitrary bytes: it gives the
// statistics record or throws (the bridge shows the text); the record always serialises.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "x/tweet_inspector.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  tavlin::ordered_json record;
  try {
    record = tavlin::_tweet_stats_from_body("1997456196723208373", body);
  } catch (const std::exception&) {
    return 0;
  }
  using tavlin::fuzz::check;
  check(record.is_object() && record.size() == 7, "the record has seven members");
  check(
      record["text"].is_string() && tavlin::utf8::length(record["text"].get<std::string>()) <= 220,
      "the text is cut at 220 code points");
  for (const char* key : {"like_count", "reply_count"}) {
    check(record[key].is_null() || record[key].is_number_integer(), "a count is an integer");
  }
  tavlin::fuzz::check_serialises(record, "tweet statistics record");
  return 0;
}
