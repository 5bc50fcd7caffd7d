// The large configuration the benchmark loads and writes and the tests compare both
// writers and both loaders on: 10 profiles of 1,000 links, 1,000 named, grouped templates.
#pragma once

#include <string>
#include <utility>

#include "config/app_config.h"

namespace tavlin::test {

inline AppConfig large_config() {
  AppConfig c;
  c.profiles.clear();
  for (int p = 0; p < MAX_PROFILES; ++p) {
    Profile prof;
    prof.name = "Perfil " + std::to_string(p + 1);
    for (int i = 0; i < 1000; ++i) {
      prof.links.push_back("https://x.com/cuenta" + std::to_string(p) + "/status/18740978165719" +
                           std::to_string(10000 + i));
    }
    c.profiles.push_back(std::move(prof));
  }
  c.templates.clear();
  c.template_names.clear();
  c.template_groups.clear();
  for (int i = 0; i < 1000; ++i) {
    c.templates.push_back("{Hola|Buenas|Qué tal} {amigo|gente}, mirá esto 🚀 {link} #" +
                          std::to_string(i) + " — ¡{gracias|genial}!");
    c.template_names.push_back("Plantilla " + std::to_string(i + 1));
    c.template_groups.emplace_back(i % 2 == 0 ? "" : "grupo");
  }
  return c;
}

}  // namespace tavlin::test
