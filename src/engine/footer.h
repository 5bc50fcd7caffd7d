// The footer a send puts below the message: a line naming Tavlin (in the configured
// language, in bold unless the message is typed) and a line with the site's host, each
// drawn from its table, placed before a link that ends the message when the send deletes
// it. Pure functions of the settings, the configuration and the caller's random source:
// the send sequence and the bridge's preview and template check share them.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "base/settings.h"
#include "config/app_config.h"

namespace tavlin {

// "A".."Z", "a".."z" and "0".."9" in mathematical bold; everything else unchanged.
std::string _to_bold(const std::string& s);

// The first footer line's phrases per language, the site's host completing phrase 1.
std::vector<std::string> wm_line1(const std::string& language, const std::string& site);
// The four second-line variants around the site's host.
std::vector<std::string> wm_line2(const std::string& site);

// One footer drawn from the tables: "\n\n", a first line (bold when asked), "\n", a second.
std::string watermark_footer(const Settings& settings, const std::string& language, bool bold,
                             std::mt19937_64& rng);

// The text with a drawn footer, or the text itself when the configuration removes it.
std::string apply_watermark(const Settings& settings, const AppConfig& c, const std::string& text,
                            const std::string& link, std::mt19937_64& rng);

// The message as apply_watermark makes it with the footer lines that count longest on X:
// the worst case a template check measures.
std::string apply_longest_watermark(const Settings& settings, const AppConfig& c,
                                    const std::string& text, const std::string& link);

}  // namespace tavlin
