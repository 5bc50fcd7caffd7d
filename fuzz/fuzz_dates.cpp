// The X reads' small converters on arbitrary text: post dates and the age label, post ids
// in addresses, the syndication token and the count conversion.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/settings.h"
#include "fuzz_support.h"
#include "x/tweet_inspector.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  using tavlin::fuzz::check;
  // Now anywhere in the years 1 to 9999, as a clock gives it.
  const double now = in.ConsumeFloatingPointInRange(-62'135'596'800.0, 253'402'300'799.0);
  const std::string text = in.ConsumeRemainingBytesAsString();

  const double epoch = tavlin::_parse_twitter_date(text);
  check(std::isfinite(epoch), "a date that is not finite");
  check(epoch == 0.0 || (epoch >= -62'135'596'800.0 - 86'400.0 && epoch < 253'402'387'200.0),
        "a date outside the years 1 to 9999");
  const std::string age = tavlin::relative_age(epoch, now);
  check(!age.empty() && tavlin::utf8::is_valid(age), "an empty age label");

  const tavlin::Settings settings;
  if (const auto id = tavlin::_extract_tweet_id(text, settings)) {
    check(!id->empty() && id->find_first_not_of("0123456789") == std::string::npos,
          "a post id that is not digits");
    (void)tavlin::_syndication_token(*id);
  }
  (void)tavlin::_syndication_token(text);

  try {
    (void)tavlin::_to_count(tavlin::ordered_json(tavlin::utf8::repair(text)));
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
