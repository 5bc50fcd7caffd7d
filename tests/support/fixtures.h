// The recorded inputs the tests keep (X answers, pages, tables of cases), read whole.
#pragma once

#include <string>

namespace tavlin::test {

// The bytes of a file under tests/, named by its path there ("data/x/tweet-result-text.json",
// "x/data/timeline-profile.html").
std::string fixture(const std::string& name);

}  // namespace tavlin::test
