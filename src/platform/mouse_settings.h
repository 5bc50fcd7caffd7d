// The system-wide mouse-wheel setting: lines scrolled per notch, read live and written
// straight to the system. The bridge's wheel operations are the only callers.
#pragma once

#include <cstdint>
#include <optional>

namespace tavlin {

// The public operations hold the rules every platform shares (the fallback to 3 lines,
// the conversion and the clamp); a platform supplies only the system's read and write.
class MouseSettings {
 public:
  static constexpr std::uint32_t MIN_LINES = 1;
  static constexpr std::uint32_t MAX_LINES = 20;
  static constexpr std::uint32_t DEFAULT_LINES = 3;  // when the system cannot be asked

  virtual ~MouseSettings() = default;

  // Whether this system has such a setting at all.
  virtual bool is_supported() const = 0;

  // The lines per notch now in force, passed through as the system reports them (its
  // one-screen-per-notch value 4294967295 included). Never throws: 3 when it cannot be read.
  std::uint32_t get_lines() const;

  // Clamps `wanted` to MIN_LINES..MAX_LINES, hands it to the system and returns it. The
  // bridge converts the page's value first, as the configuration loader converts an integer.
  std::uint32_t set_lines(std::int64_t wanted);

  // The clamp of set_lines alone.
  static std::uint32_t _clamped_lines(std::int64_t wanted);

 protected:
  // The system's value, or nothing when the system cannot be asked.
  virtual std::optional<std::uint32_t> read_lines() const = 0;
  // Applies `lines` system-wide, for the user's profile, telling every window. The
  // system's own answer is not examined.
  virtual void write_lines(std::uint32_t lines) = 0;
};

}  // namespace tavlin
