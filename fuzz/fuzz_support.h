// What the fuzz targets share: a fixed clock, the checks that stop a run with a message,
// and a JSON generator that turns fuzz bytes into any JSON value the parser could give.
// Used by every target in fuzz/.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "base/json_text.h"
#include "base/utf8.h"
#include "platform/clock.h"

namespace tavlin::fuzz {

// A clock that never moves and never sleeps: 2026-06-09 12:34:56 UTC.
class FixedClock final : public Clock {
 public:
  double monotonic() override { return 1000.0; }
  wall_time now() override { return wall_time(std::chrono::seconds(1'781'008'496)); }
  void sleep_for(double) override {}
  bool wait_for(double, CancelToken&) override { return true; }
};

// A broken promise of the code under test: reported like a crash, so libFuzzer keeps the input.
[[noreturn]] inline void fail(std::string_view what) {
  std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

inline void check(bool ok, std::string_view what) {
  if (!ok) fail(what);
}

// Every text a result record holds must serialise: the bridge writes each record out.
inline void check_serialises(const ordered_json& value, std::string_view what) {
  try {
    (void)value.dump();
    (void)to_compact_ascii(value);
  } catch (const std::exception& e) {
    fail(std::string(what) + ": " + e.what());
  }
}

// A valid UTF-8 text drawn from the fuzz bytes (the parser only ever gives valid texts).
inline std::string draw_text(FuzzedDataProvider& in, std::size_t max_length) {
  return utf8::repair(in.ConsumeRandomLengthString(max_length));
}

// A JSON value drawn from the fuzz bytes. Object keys come mostly from `keys`, so the
// generator reaches the members a reader looks for; numbers cover every kind the parser
// produces (signed, unsigned, floating point, with their extremes).
class JsonGenerator {
 public:
  JsonGenerator(FuzzedDataProvider& in, std::span<const std::string_view> keys)
      : in_(in), keys_(keys) {}

  ordered_json value(int depth = 0) {
    const int kind = in_.ConsumeIntegralInRange(0, depth >= 6 ? 5 : 8);
    switch (kind) {
      case 0:
        return nullptr;
      case 1:
        return in_.ConsumeBool();
      case 2:
        return in_.ConsumeIntegral<std::int64_t>();
      case 3:
        return in_.ConsumeIntegral<std::uint64_t>();
      case 4: {
        const double d = in_.ConsumeFloatingPoint<double>();
        return d == d && d - d == 0.0 ? ordered_json(d) : ordered_json(0.5);  // finite only
      }
      case 5:
        return in_.ConsumeBool() ? ordered_json(draw_text(in_, 64)) : ordered_json(small_number());
      case 6:
      case 7: {
        ordered_json obj = ordered_json::object();
        const int n = in_.ConsumeIntegralInRange(0, 8);
        for (int k = 0; k < n && in_.remaining_bytes() > 0; ++k) obj[key()] = value(depth + 1);
        return obj;
      }
      default: {
        ordered_json arr = ordered_json::array();
        const int n = in_.ConsumeIntegralInRange(0, 8);
        for (int k = 0; k < n && in_.remaining_bytes() > 0; ++k) arr.push_back(value(depth + 1));
        return arr;
      }
    }
  }

  std::string key() {
    if (!keys_.empty() && in_.ConsumeIntegralInRange(0, 7) != 0) {
      return std::string(keys_[in_.ConsumeIntegralInRange<std::size_t>(0, keys_.size() - 1)]);
    }
    return draw_text(in_, 16);
  }

 private:
  // Numbers and numeric texts near the edges that conversions decide on.
  ordered_json small_number() {
    switch (in_.ConsumeIntegralInRange(0, 5)) {
      case 0:
        return in_.ConsumeIntegralInRange(-3, 12);
      case 1:
        return in_.ConsumeFloatingPointInRange(-2.0, 2.0);
      case 2:
        return std::to_string(in_.ConsumeIntegral<std::int64_t>());
      case 3:
        return std::to_string(in_.ConsumeFloatingPoint<double>());
      case 4:
        return 9223372036854775807.0 * (in_.ConsumeBool() ? 1 : -1);
      default:
        return 18446744073709551615ull;
    }
  }

  FuzzedDataProvider& in_;
  std::span<const std::string_view> keys_;
};

}  // namespace tavlin::fuzz
