#include "platform/linux/page_fonts.h"

#include <fontconfig/fontconfig.h>

#include <array>
#include <cstdlib>
#include <memory>

#include "base/ascii.h"
#include "base/utf8.h"

namespace tavlin {
namespace {

constexpr std::size_t MAX_LIST_BYTES = 400;
constexpr std::size_t MAX_FAMILIES = 16;
constexpr std::size_t MAX_NAME_BYTES = 100;

struct PatternDestroy {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDestroy>;
struct ObjectSetDestroy {
  void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
struct FontSetDestroy {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct CharsFree {
  void operator()(FcChar8* s) const { std::free(s); }
};

bool same_letters(std::string_view a, std::string_view b) {
  return ascii::equal_ignoring_case(a, b);
}

std::string_view trim_spaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

bool ident_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// CSS's generic families and system-ui, which are keywords only when written unquoted.
constexpr std::array<std::string_view, 6> KEYWORDS = {"serif",   "sans-serif", "monospace",
                                                      "cursive", "fantasy",    "system-ui"};

// The names WebKitGTK treats as generic when fontconfig answers them: it takes whatever
// font fontconfig matches.
bool generic_for_webkit(std::string_view family) {
  for (std::string_view g : {"sans", "sans-serif", "serif", "monospace", "fantasy", "cursive"}) {
    if (same_letters(family, g)) return true;
  }
  return false;
}

int fontconfig_weight(int weight) {
  if (weight < 150) return FC_WEIGHT_THIN;
  if (weight < 250) return FC_WEIGHT_ULTRALIGHT;
  if (weight < 350) return FC_WEIGHT_LIGHT;
  if (weight < 450) return FC_WEIGHT_REGULAR;
  if (weight < 550) return FC_WEIGHT_MEDIUM;
  if (weight < 650) return FC_WEIGHT_SEMIBOLD;
  if (weight < 750) return FC_WEIGHT_BOLD;
  if (weight < 850) return FC_WEIGHT_EXTRABOLD;
  return FC_WEIGHT_ULTRABLACK;
}

const FcChar8* fc_text(const std::string& s) {
  return reinterpret_cast<const FcChar8*>(s.c_str());
}

}  // namespace

std::optional<std::vector<FontFamily>> parse_font_list(std::string_view css) {
  if (css.size() > MAX_LIST_BYTES || !utf8::is_valid(css)) return std::nullopt;
  std::vector<FontFamily> out;
  std::size_t at = 0;
  while (true) {
    const std::size_t comma = css.find(',', at);
    const std::string_view part =
        trim_spaces(css.substr(at, comma == std::string_view::npos ? css.npos : comma - at));
    if (part.empty() || out.size() == MAX_FAMILIES) return std::nullopt;
    FontFamily family;
    if (part.front() == '"' || part.front() == '\'') {
      // A CSS string without escapes; a comma inside one is not part of this plain form.
      if (part.size() < 2 || part.back() != part.front()) return std::nullopt;
      family.name = std::string(part.substr(1, part.size() - 2));
      if (!safe_family_name(family.name)) return std::nullopt;
    } else {
      // Identifiers separated by single spaces; a lone keyword is a keyword.
      bool space_before = true;
      for (char c : part) {
        if (c == ' ') {
          if (space_before) return std::nullopt;
          space_before = true;
        } else if (ident_char(c)) {
          space_before = false;
        } else {
          return std::nullopt;
        }
      }
      family.name = std::string(part);
      family.bare = true;
      if (family.name.size() > MAX_NAME_BYTES) return std::nullopt;
      for (std::string_view k : KEYWORDS) {
        if (same_letters(family.name, k)) {
          family.name = std::string(k);
          family.keyword = true;
        }
      }
    }
    out.push_back(std::move(family));
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  return out;
}

bool safe_family_name(std::string_view name) {
  if (name.empty() || name.size() > MAX_NAME_BYTES || !utf8::is_valid(name)) return false;
  if (trim_spaces(name) != name) return false;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return false;
    if (c == '"' || c == '\'' || c == '\\' || c == ';' || c == '{' || c == '}' || c == '<' ||
        c == '>') {
      return false;
    }
  }
  return true;
}

std::optional<std::string> css_font_list(const std::vector<FontFamily>& families) {
  if (families.empty() || families.size() > MAX_FAMILIES) return std::nullopt;
  std::string out;
  for (const auto& f : families) {
    if (!out.empty()) out += ", ";
    if (f.keyword) {
      bool known = false;
      for (std::string_view k : KEYWORDS) known = known || f.name == k;
      if (!known) return std::nullopt;
      out += f.name;
    } else if (f.bare) {
      // Identifiers as the page wrote them: quoting one could make a keyword a name.
      if (f.name.empty() || f.name.size() > MAX_NAME_BYTES) return std::nullopt;
      for (char c : f.name) {
        if (!ident_char(c) && c != ' ') return std::nullopt;
      }
      out += f.name;
    } else {
      if (!safe_family_name(f.name)) return std::nullopt;
      out += '"' + f.name + '"';
    }
  }
  return out;
}

std::optional<std::vector<FontFamily>> shorter_font_list(const std::vector<FontFamily>& list,
                                                         FontLookup& fonts) {
  std::vector<FontFamily> out;
  for (const auto& entry : list) {
    // A generic family stays, and so do the bare names an engine may know as keywords
    // (ui-monospace, -webkit-body). A name goes only when fontconfig lists no font of that
    // family and WebKit, asking as it asks, would pass over it too. WebKitGTK asks fontconfig
    // for system-ui by that name, as for a family's (not for the toolkit's font), so it goes
    // on the same terms.
    const bool reserved = entry.bare && (entry.name.starts_with("ui-") ||
                                         entry.name.starts_with("-"));  // ui-monospace, -webkit-
    const bool named = !entry.keyword || entry.name == "system-ui";
    const bool missing = named && !reserved && !fonts.installed(entry.name) &&
                         !fonts.match(entry.name, 400, false) &&
                         !fonts.match(entry.name, 700, false);
    if (!missing) out.push_back(entry);
  }
  if (out.empty() || out.size() == list.size()) return std::nullopt;
  return out;
}

std::optional<FontMatch> FontconfigLookup::match(const std::string& family, int weight,
                                                 bool italic) {
  // The pattern WebKitGTK builds for a family of a CSS list, configured and matched as it is.
  Pattern pattern(FcPatternCreate());
  if (!pattern) return std::nullopt;
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  FcPatternAddBool(pattern.get(), FC_VARIABLE, FcDontCare);
  if (!FcPatternAddString(pattern.get(), FC_FAMILY, fc_text(family)) ||
      !FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN) ||
      !FcPatternAddInteger(pattern.get(), FC_WEIGHT, fontconfig_weight(weight)) ||
      !FcPatternAddDouble(pattern.get(), FC_PIXEL_SIZE, 14.0)) {
    return std::nullopt;
  }
  if (!FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern)) return std::nullopt;
  FcDefaultSubstitute(pattern.get());
  FcChar8* configured = nullptr;
  if (FcPatternGetString(pattern.get(), FC_FAMILY, 0, &configured) != FcResultMatch) {
    return std::nullopt;
  }
  const std::string after_configuration(reinterpret_cast<const char*>(configured));

  FcResult result = FcResultNoMatch;
  Pattern font(FcFontMatch(nullptr, pattern.get(), &result));
  if (!font) return std::nullopt;
  // A named family is taken only when fontconfig answers that family (or one bound to it
  // strongly by the configuration); a generic one whatever it answers.
  bool taken = generic_for_webkit(family);
  FcValue value;
  FcValueBinding binding;
  for (int i = 0; !taken && FcPatternGetWithBinding(font.get(), FC_FAMILY, i, &value, &binding) ==
                                FcResultMatch;
       ++i) {
    if (value.type != FcTypeString) continue;
    taken = binding == FcValueBindingStrong ||
            same_letters(after_configuration, reinterpret_cast<const char*>(value.u.s));
  }
  if (!taken) return std::nullopt;

  FcChar8* own = nullptr;
  if (FcPatternGetString(font.get(), FC_FAMILY, 0, &own) != FcResultMatch) return std::nullopt;
  const std::unique_ptr<FcChar8, CharsFree> face(FcPatternFormat(
      font.get(), fc_text("%{file}|%{index}|%{embolden}|%{antialias}|%{hinting}|%{hintstyle}|"
                          "%{autohint}|%{rgba}|%{lcdfilter}|%{matrix}|%{fontvariations}|"
                          "%{fontfeatures}")));
  if (!face) return std::nullopt;
  return FontMatch{reinterpret_cast<const char*>(own), reinterpret_cast<const char*>(face.get())};
}

bool FontconfigLookup::installed(const std::string& family) {
  Pattern pattern(FcPatternCreate());
  if (!pattern || !FcPatternAddString(pattern.get(), FC_FAMILY, fc_text(family))) return true;
  const std::unique_ptr<FcObjectSet, ObjectSetDestroy> only_family(
      FcObjectSetBuild(FC_FAMILY, nullptr));
  if (!only_family) return true;
  const std::unique_ptr<FcFontSet, FontSetDestroy> listed(
      FcFontList(nullptr, pattern.get(), only_family.get()));
  return !listed || listed->nfont > 0;  // in doubt, installed
}

std::string page_font_sheet(FontLookup& fonts) {
  std::string rules;
  for (const auto& [property, page_list] :
       {std::pair{"--font", PAGE_FONT_LIST}, std::pair{"--mono", PAGE_MONO_LIST}}) {
    const auto list = parse_font_list(page_list);
    if (!list) continue;
    const auto shorter = shorter_font_list(*list, fonts);
    if (!shorter) continue;
    const auto css = css_font_list(*shorter);
    if (!css) continue;
    rules += std::string(" ") + property + ": " + *css + " !important;";
  }
  return rules.empty() ? "" : ":root {" + rules + " }";
}

}  // namespace tavlin
