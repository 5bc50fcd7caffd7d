// The configuration's JSON values: the conversions the loader and the settings editors
// read every value with, the refusal they throw, and the text list as the file writes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/json_text.h"

namespace tavlin {

// Each conversion throws ConfigError with `key` in its text when it refuses the value.
bool to_truth(const ordered_json& v);
std::int64_t to_integer(const ordered_json& v, const std::string& key);
double to_number(const ordered_json& v, const std::string& key);
// A text stays as it is; null is the empty text; other values take their JSON text.
std::string to_text(const ordered_json& v);

// Throws ConfigError: `campo "key": se esperaba <expected>, no <the value, cut short>`.
[[noreturn]] void refuse(const std::string& key, const std::string& expected,
                         const ordered_json& v);

// A list of texts, as the file holds one.
ordered_json texts_json(const std::vector<std::string>& items);

}  // namespace tavlin
