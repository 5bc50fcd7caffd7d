// The large configuration the benchmarks load, write and serve and the tests compare both
// writers and both loaders on: by default 10 profiles of 1,000 links and 1,000 named,
// grouped templates; the bridge's benchmark asks for a busy user's smaller one.
#pragma once

#include <string>
#include <utility>

#include "config/app_config.h"

namespace tavlin::test {

struct LargeConfigSize {
  int profiles = MAX_PROFILES;
  int links_per_profile = 1000;
  int templates = 1000;
};

// Puts `size`'s profiles and templates in place of those `c` holds; the rest is left as it is.
inline void fill_large_config(AppConfig& c, const LargeConfigSize& size = {}) {
  c.profiles.clear();
  for (int p = 0; p < size.profiles; ++p) {
    Profile prof;
    prof.name = "Perfil " + std::to_string(p + 1);
    for (int i = 0; i < size.links_per_profile; ++i) {
      prof.links.push_back("https://x.com/cuenta" + std::to_string(p) + "/status/18740978165719" +
                           std::to_string(10000 + i));
    }
    c.profiles.push_back(std::move(prof));
  }
  c.templates.clear();
  c.template_names.clear();
  c.template_groups.clear();
  for (int i = 0; i < size.templates; ++i) {
    c.templates.push_back("{Hola|Buenas|Qué tal} {amigo|gente}, mirá esto 🚀 {link} #" +
                          std::to_string(i) + " — ¡{gracias|genial}!");
    c.template_names.push_back("Plantilla " + std::to_string(i + 1));
    c.template_groups.emplace_back(i % 2 == 0 ? "" : "grupo");
  }
}

inline AppConfig large_config(const LargeConfigSize& size = {}) {
  AppConfig c;
  fill_large_config(c, size);
  return c;
}

}  // namespace tavlin::test
