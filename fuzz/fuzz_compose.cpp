// Message composition on arbitrary templates, links and hosts: clean_link, spintax,
// placeholders, the X length rule and the template checks. The first byte picks the
// function, so one corpus serves them all.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/settings.h"
#include "base/utf8.h"
#include "engine/compose.h"
#include "fuzz_support.h"

namespace {

using tavlin::fuzz::check;

// Beginnings of the messages case 4 accepts. They are compared as prefixes, so a message may go on
// after them, as the last one does after its open brace. A reworded or new message in
// spintax_issues has to be entered here too, or the check fails.
constexpr std::array<std::string_view, 4> ISSUES = {
    "Hay una llave '}' de más (llaves desbalanceadas)",
    "Falta cerrar una llave '{' (llaves desbalanceadas)", "Grupo vacío {} en la plantilla",
    "Opción vacía en {"};

// Values 2 and 3 both reach the default branch, so half of the selector's range gives arbitrary
// hosts of up to 12 bytes, and a quarter each the built-in and the empty ones.
tavlin::Settings draw_settings(FuzzedDataProvider& in) {
  tavlin::Settings s;
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      break;  // x.com and twitter.com
    case 1:
      s.x_web_host.clear();
      s.x_former_web_host.clear();
      break;
    default:
      s.x_web_host = in.ConsumeRandomLengthString(12);
      s.x_former_web_host = in.ConsumeRandomLengthString(12);
      break;
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // FuzzedDataProvider takes integers from the end of the input and strings from its front.
  // Selector, seed and settings are drawn for every function, used or not; adding or moving a draw
  // changes what saved corpus inputs mean.
  const int which = in.ConsumeIntegralInRange(0, 5);
  // Seeding from the input makes a failing input replay the same random choices.
  std::mt19937_64 rng(in.ConsumeIntegral<std::uint64_t>());
  const tavlin::Settings settings = draw_settings(in);

  switch (which) {
    case 0: {
      const std::string raw = in.ConsumeRemainingBytesAsString();
      const std::string link = tavlin::clean_link(raw);
      check(tavlin::utf8::is_valid(link), "clean_link gave invalid UTF-8");
      // Repairing invalid bytes can put text in the link that raw never held, so the substring
      // check needs valid input.
      if (tavlin::utf8::is_valid(raw)) {
        check(raw.find(link) != std::string::npos, "clean_link of valid text is no part of it");
        check(link.find_first_of("?#") == std::string::npos, "clean_link kept a query or fragment");
        // back() on an empty string is undefined, so emptiness is tested first.
        check(link.empty() || link.back() != '/', "clean_link kept a trailing slash");
      }
      check(tavlin::clean_link(std::nullopt).empty(), "clean_link of nothing");
      break;
    }
    case 1: {
      const int limit = in.ConsumeIntegralInRange(0, 60);
      const std::string text = in.ConsumeRemainingBytesAsString();
      const std::string out = tavlin::resolve_spintax(rng, text, limit);
      check(tavlin::utf8::is_valid(out), "resolve_spintax gave invalid UTF-8");
      // With no opening brace there is no group to choose from: the text must come back merely
      // repaired, whatever the limit, even 0, and with any lone '}' kept.
      if (text.find('{') == std::string::npos) {
        check(out == tavlin::utf8::repair(text), "resolve_spintax changed a text without groups");
      }
      break;
    }
    case 2: {
      tavlin::fuzz::FixedClock clock;
      const std::string link = in.ConsumeRandomLengthString(64);
      const auto counter = in.ConsumeIntegral<std::int64_t>();
      std::vector<std::string> pool;
      const int n = in.ConsumeIntegralInRange(0, 3);
      for (int k = 0; k < n; ++k) pool.push_back(in.ConsumeRandomLengthString(8));
      // Takes all that is left, so it must be the last draw.
      const std::string text = in.ConsumeRemainingBytesAsString();
      const std::string out = tavlin::resolve_placeholders(clock, rng, text, link, counter, pool);
      check(tavlin::utf8::is_valid(out), "resolve_placeholders gave invalid UTF-8");
      if (text.find('{') == std::string::npos) {
        check(out == tavlin::utf8::repair(text),
              "resolve_placeholders changed a text without braces");
      }
      break;
    }
    case 3: {
      const std::string text = in.ConsumeRemainingBytesAsString();
      const std::size_t n = tavlin::tco_len(settings, text);
      // The bound counts bytes: a text of 2 bytes may measure at most 46, and the next check
      // requires at least 1.
      check(n <= 23 * text.size(), "tco_len above any bound");
      check(text.empty() == (n == 0), "tco_len zero exactly for the empty text");
      break;
    }
    case 4: {
      const std::string text = in.ConsumeRemainingBytesAsString();
      const std::vector<std::string> issues = tavlin::spintax_issues(text);
      for (std::size_t i = 0; i < issues.size(); ++i) {
        check(std::any_of(ISSUES.begin(), ISSUES.end(),
                          [&](std::string_view m) { return issues[i].rfind(m, 0) == 0; }),
              "spintax_issues gave an unknown message");
        check(tavlin::utf8::is_valid(issues[i]), "spintax_issues gave invalid UTF-8");
        // Searches only the messages before i; getting the end of that range back means no earlier
        // copy. For i = 0 the range is empty and the check passes.
        check(std::find(issues.begin(), issues.begin() + static_cast<std::ptrdiff_t>(i),
                        issues[i]) == issues.begin() + static_cast<std::ptrdiff_t>(i),
              "spintax_issues repeated a message");
      }
      break;
    }
    // Reached only by 5, the one value left; another case needs a wider range for the selector.
    default: {
      const int limit = in.ConsumeIntegralInRange(0, 60);
      const std::string text = in.ConsumeRemainingBytesAsString();
      const std::string out = tavlin::resolve_spintax_longest(settings, text, limit);
      check(tavlin::utf8::is_valid(out), "resolve_spintax_longest gave invalid UTF-8");
      if (text.find('{') == std::string::npos) {
        check(out == tavlin::utf8::repair(text),
              "resolve_spintax_longest changed a text without groups");
      }
      (void)tavlin::format_hotkey_label(text);
      break;
    }
  }
  return 0;
}
