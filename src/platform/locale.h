// The C library's locale facts the core needs, independent of the process locale: the local
// broken-down time of an instant and back, and the simple Unicode case mapping of one code
// point.
#pragma once

#include <ctime>
#include <optional>

namespace tavlin {

// The local time of `t` in the system's time zone; none when the C library cannot
// represent it.
std::optional<std::tm> local_time(std::time_t t);

// The instant of a local broken-down time, normalising out-of-range fields like mktime
// (tm_isdst = -1 lets the zone's rule decide); none when it cannot be represented.
std::optional<std::time_t> from_local_time(std::tm tm);

// The simple lower- and upper-case mapping of a code point; one without a mapping is answered
// unchanged.
char32_t lower_case(char32_t cp);
char32_t upper_case(char32_t cp);

}  // namespace tavlin
