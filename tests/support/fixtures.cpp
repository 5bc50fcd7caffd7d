/*
 * Prefixes the name with the TAVLIN_TESTS_DIR folder and reads that file.
 */
#include "support/fixtures.h"

#include "support/temp_dir.h"

namespace tavlin::test {

std::string fixture(const std::string& name) {
  return read_file(std::string(TAVLIN_TESTS_DIR) + "/" + name);
}

}  // namespace tavlin::test
