// A configuration file's text split without building its whole document, for the loader
// (AppConfig::from_text): the large lists (the profiles' links, the template library, its
// names and groups) decoded straight into texts, every other value parsed by nlohmann
// from its own span into a small document.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_text.h"

namespace tavlin {

struct ProfileText {
  ordered_json rest = ordered_json::object();  // every key but "links"
  std::vector<std::string> links;
};

struct RecordText {
  ordered_json rest = ordered_json::object();  // every key but the four below
  std::vector<ProfileText> profiles;
  std::vector<std::string> templates;
  std::vector<std::string> template_names;
  std::vector<std::string> template_groups;
};

// The record of a text in the plain shape the configuration is saved in: an object whose
// "profiles" (if any) is a list of objects, whose lists of links and of templates, names
// and groups hold texts only, each of these keys once, "templates" present. Nothing for
// any other text, valid or not (the older per-profile layout, another value in a list, a
// repeated key, bad JSON, a byte-order mark): the caller reads that one through the
// document, which gives it its own meaning or refusal. A text it splits is one nlohmann
// parses to the same values, under parse_json's nesting bound.
std::optional<RecordText> split_record_text(std::string_view text);

}  // namespace tavlin
