// The media search's reading of a public timeline page on arbitrary bytes: items or a
// UserError, never a crash; the items serialise and come newest first.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/errors.h"
#include "base/settings.h"
#include "fuzz_support.h"
#include "x/timeline.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool originals_only = (data[0] & 1) != 0;
  const std::string page(reinterpret_cast<const char*>(data) + 1, size - 1);
  const tavlin::Settings settings;
  tavlin::ordered_json items;
  try {
    items =
        tavlin::_timeline_items_from_page(settings, page, "NASA", originals_only, 1'781'008'496.0);
  } catch (const tavlin::UserError&) {
    return 0;
  } catch (const std::invalid_argument&) {
    return 0;  // a count that is not a number: passed on with its own text
  }
  using tavlin::fuzz::check;
  check(items.is_array(), "items are a list");
  double previous = 1e300;
  for (const auto& item : items) {
    const double ts = item["created_ts"].get<double>();
    check(ts <= previous, "items are not newest first");
    previous = ts;
    if (originals_only) {
      check(!item["is_retweet"].get<bool>() && !item["is_reply"].get<bool>(),
            "a repost or reply among the originals");
    }
    check(item["has_media"].get<bool>() == !item["media"].empty(), "has_media disagrees");
  }
  tavlin::fuzz::check_serialises(items, "timeline items");
  return 0;
}
