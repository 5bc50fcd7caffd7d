/*
 * Trims white space first, so that "@"s behind leading blanks go too.
 */
#include "base/handles.h"

#include <algorithm>

#include "base/utf8.h"

namespace tavlin {

std::string bare_handle(std::string_view text) {
  std::string h = utf8::trim(text);
  // For nothing but "@"s the search gives npos, which min cuts to the size, leaving an empty text.
  h.erase(0, std::min(h.size(), h.find_first_not_of('@')));
  return h;
}

}  // namespace tavlin
