// The configuration loader on arbitrary bytes, read the way the profile manager and the
// backup import read a file: parse_json, then from_dict.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tavlin::ordered_json record;
  try {
    record = tavlin::parse_json(text);
  } catch (const nlohmann::json::exception&) {
    return 0;  // not JSON: refused before the loader
  }
  tavlin::fuzz::check_config_record(record);
  return 0;
}
