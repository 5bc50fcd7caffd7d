/*
 * Builds the two-line footer and joins it to a message. apply_watermark draws one line from each
 * table with the caller's generator, while apply_longest_watermark picks from the same tables by
 * tco_len. Both hand their footer to append_footer, so a measured message is laid out like a sent
 * one. Nothing is kept between calls except the generator's advanced state.
 */
#include "engine/footer.h"

#include "base/utf8.h"
#include "engine/compose.h"

namespace tavlin {
namespace {

// Trailing Unicode white space removed, as the footer rule trims the body.
std::string rstrip(const std::string& s) {
  // Byte offset just past the last non-space code point: next() has already moved i on when it is
  // stored. "ok \n" gives 2; all white space gives 0, hence an empty string.
  std::size_t end = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (!utf8::is_space(utf8::next(s, i))) end = i;
  }
  return s.substr(0, end);
}

bool ends_with(const std::string& s, const std::string& suffix) {
  // The size test comes first because the unsigned subtraction would wrap for a suffix longer than
  // s.
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A link that ends the message and is deleted after the card wait goes after the footer,
// so deleting it leaves the footer last.
std::string append_footer(const AppConfig& c, const std::string& text, const std::string& link,
                          const std::string& footer) {
  const std::string trimmed = rstrip(text);
  // The empty check matters: ends_with accepts an empty suffix.
  if (!link.empty() && c.delete_link && ends_with(trimmed, link)) {
    // With link "L", "Hola L \n" becomes "Hola " + footer + "\nL". Only this branch drops the
    // trailing white space; the other keeps the text as given.
    return trimmed.substr(0, trimmed.size() - link.size()) + footer + "\n" + link;
  }
  return text + footer;
}

}  // namespace

std::string _to_bold(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    char32_t c = utf8::next(s, i);
    if (c >= U'A' && c <= U'Z') {
      // 'C' becomes 0x1D400 + 2 = 0x1D402. Accented letters match no range and stay plain.
      c = 0x1D400 + (c - U'A');
    } else if (c >= U'a' && c <= U'z') {
      c = 0x1D41A + (c - U'a');
    } else if (c >= U'0' && c <= U'9') {
      c = 0x1D7CE + (c - U'0');
    }
    utf8::append(out, c);
  }
  return out;
}

std::vector<std::string> wm_line1(const std::string& language, const std::string& site) {
  if (language == "es") {
    return {"⚡ Escrito con Tavlin — " + site, "🚀 Puntuado por el algoritmo · Tavlin",
            "✨ Tavlin: tu copiloto de crecimiento en X", "🔥 Probá Tavlin GRATIS 7 días"};
  }
  if (language == "pt") {
    return {"⚡ Escrito com o Tavlin — " + site, "🚀 Pontuado pelo algoritmo · Tavlin",
            "✨ Tavlin: seu copiloto de crescimento no X", "🔥 Teste o Tavlin GRÁTIS 7 dias"};
  }
  if (language == "fr") {
    return {"⚡ Écrit avec Tavlin — " + site, "🚀 Noté par l'algorithme · Tavlin",
            "✨ Tavlin : votre copilote de croissance sur X", "🔥 Essayez Tavlin GRATUIT 7 jours"};
  }
  if (language == "de") {
    return {"⚡ Geschrieben mit Tavlin — " + site, "🚀 Bewertet vom Algorithmus · Tavlin",
            "✨ Tavlin: dein Wachstums-Copilot auf X", "🔥 Tavlin 7 Tage GRATIS testen"};
  }
  if (language == "it") {
    return {"⚡ Scritto con Tavlin — " + site, "🚀 Valutato dall'algoritmo · Tavlin",
            "✨ Tavlin: il tuo copilota di crescita su X", "🔥 Prova Tavlin GRATIS 7 giorni"};
  }
  // Any language code without an exact match above gets English.
  return {"⚡ Written with Tavlin — " + site, "🚀 Scored by the algorithm · Tavlin",
          "✨ Tavlin: your growth copilot on X", "🔥 Try Tavlin FREE for 7 days"};
}

std::vector<std::string> wm_line2(const std::string& site) {
  return {"———— " + site + " ————", "— " + site + " —", "·· " + site + " ··", "→ " + site};
}

std::string watermark_footer(const Settings& settings, const std::string& language, bool bold,
                             std::mt19937_64& rng) {
  const std::string site = settings.site_host();
  const auto line1 = wm_line1(language, site);
  const auto line2 = wm_line2(site);
  // Bounds are inclusive, 0 to 3 for four phrases; an empty table would wrap size() - 1.
  std::uniform_int_distribution<std::size_t> pick1(0, line1.size() - 1), pick2(0, line2.size() - 1);
  std::string first = line1[pick1(rng)];
  if (bold) first = _to_bold(first);
  return "\n\n" + first + "\n" + line2[pick2(rng)];
}

std::string apply_watermark(const Settings& settings, const AppConfig& c, const std::string& text,
                            const std::string& link, std::mt19937_64& rng) {
  // Returns before any draw, so the generator does not advance.
  if (c.remove_watermark) return text;
  return append_footer(c, text, link, watermark_footer(settings, c.language, !c.type_mode, rng));
}

std::string apply_longest_watermark(const Settings& settings, const AppConfig& c,
                                    const std::string& text, const std::string& link) {
  if (c.remove_watermark) return text;
  const bool bold = !c.type_mode;
  const std::string site = settings.site_host();
  const auto longest = [&](const auto& lines, bool as_bold) {
    std::string best;
    std::size_t best_len = 0;
    for (const auto& line : lines) {
      // Measured after bolding, since bold letters and digits lie above U+FFFF and count 2 each:
      // "Tavlin" goes from 6 to 12.
      const std::string shown = as_bold ? _to_bold(line) : std::string(line);
      const std::size_t n = tco_len(settings, shown);
      // The strict comparison keeps the first of equally long lines.
      if (best.empty() || n > best_len) {
        best = shown;
        best_len = n;
      }
    }
    return best;
  };
  // The lines can be maximised separately because a line break ends any web address. The second
  // stays plain, as in watermark_footer.
  const std::string footer =
      "\n\n" + longest(wm_line1(c.language, site), bold) + "\n" + longest(wm_line2(site), false);
  return append_footer(c, text, link, footer);
}

}  // namespace tavlin
