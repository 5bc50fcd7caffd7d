// Runs a shell command for a test and collects what it printed: python3 as the oracle
// of a byte format, sox and friends as real readers of what the system wrote.
#pragma once

#include <string>

namespace tavlin::test {

struct CommandResult {
  int exit_code = -1;
  std::string output;  // standard output only
};

CommandResult run_command(const std::string& shell_command);

// Quotes a text for the shell.
std::string shell_quote(const std::string& s);

}  // namespace tavlin::test
