// Text helpers that the X reads share (the inspector's and the media search's cuts).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavlin {

// The first `n` code points of a UTF-8 text.
std::string _cut_code_points(std::string_view text, std::size_t n);

}  // namespace tavlin
