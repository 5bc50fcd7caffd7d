// The authenticated media search's reading of a GraphQL answer on arbitrary bytes, the way
// the fetcher reads it (invalid bytes replaced, then parse_json): the walk over posts and
// the media items, which come de-duplicated, newest first, each with media.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "base/errors.h"
#include "base/settings.h"
#include "base/utf8.h"
#include "fuzz_support.h"
#include "x/timeline.h"
#include "x/tweet_inspector.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  tavlin::ordered_json answer;
  try {
    answer = tavlin::parse_json(tavlin::utf8::repair(body));
  } catch (const nlohmann::json::exception&) {
    return 0;  // not JSON: passed on with its own text
  }
  using tavlin::fuzz::check;
  for (const tavlin::ordered_json* post : tavlin::_walk(answer)) {
    check(post->is_object() && post->contains("legacy"), "the walk found a non-post");
    tavlin::fuzz::check_serialises(tavlin::_extract_media(*post), "media of a post");
  }

  const tavlin::Settings settings;
  tavlin::ordered_json items;
  try {
    items = tavlin::_media_items_from_answer(settings, answer, "XDevelopers", 1'781'008'496.0);
  } catch (const tavlin::UserError&) {
    return 0;
  } catch (const std::invalid_argument&) {
    return 0;  // a count that is not a number
  }
  check(items.is_array() && !items.empty(), "media items are a non-empty list");
  std::set<std::string> ids;
  double previous = 1e300;
  for (const auto& item : items) {
    check(ids.insert(item["id"].get<std::string>()).second, "a post listed twice");
    check(!item["media"].empty(), "an item without media");
    const double ts = item["created_ts"].get<double>();
    check(ts <= previous, "items are not newest first");
    previous = ts;
  }
  tavlin::fuzz::check_serialises(items, "media items");
  return 0;
}
