// Fills a data folder's two stores through the stores' own writes, before the program
// starts on it, so the page's browser tests and the screenshots draw known rows.
//   tavlin_seed_stores <data folder> <plan.json>
// plan: {"sends": [{"ts", "profile" (null: none), "dry"}],
//        "actions": [{"ts", "tweet_id", "url"}],
//        "outcomes": [{"tweet_id", "likes", "replies", "checked_at"}]}
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "base/json_text.h"
#include "platform/clock.h"
#include "stores/growth_store.h"
#include "stores/stats_store.h"

namespace {

std::optional<std::int64_t> count_of(const tavlin::ordered_json& v) {
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}

int seed(const std::filesystem::path& folder, const std::filesystem::path& plan_file) {
  std::ifstream in(plan_file, std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << plan_file << "\n";
    return 2;
  }
  std::ostringstream text;
  text << in.rdbuf();
  const tavlin::ordered_json plan = tavlin::parse_json(text.str());
  std::filesystem::create_directories(folder);
  auto clock = std::make_shared<tavlin::SystemClock>();
  tavlin::StatsStore stats(clock, folder / "stats.db");
  tavlin::GrowthStore growth(clock, folder / "tavlin.db");
  if (!stats.is_open() || !growth.is_open()) {
    std::cerr << "cannot open the stores in " << folder << "\n";
    return 1;
  }
  for (const auto& s : plan.value("sends", tavlin::ordered_json::array())) {
    std::optional<std::string> profile;
    if (s.contains("profile") && s["profile"].is_string())
      profile = s["profile"].get<std::string>();
    stats.record(profile, s.at("ts").get<double>(), s.value("dry", false));
  }
  for (const auto& a : plan.value("actions", tavlin::ordered_json::array())) {
    growth.record_action({.tweet_id = a.at("tweet_id").get<std::string>(),
                          .target_url = a.value("url", std::string()),
                          .ts = a.at("ts").get<double>()});
  }
  for (const auto& o : plan.value("outcomes", tavlin::ordered_json::array())) {
    growth.record_outcome({.tweet_id = o.at("tweet_id").get<std::string>(),
                           .likes = count_of(o.value("likes", tavlin::ordered_json())),
                           .replies = count_of(o.value("replies", tavlin::ordered_json())),
                           .raw = o,
                           .checked_at = o.at("checked_at").get<double>()});
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tavlin_seed_stores <data folder> <plan.json>\n";
    return 2;
  }
  try {
    return seed(argv[1], argv[2]);
  } catch (const std::exception& e) {
    std::cerr << "seed failed: " << e.what() << "\n";
    return 1;
  }
}
