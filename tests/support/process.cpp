#include "support/process.h"

#include <sys/wait.h>

#include <cstdio>
#include <memory>

namespace tavlin::test {

CommandResult run_command(const std::string& shell_command) {
  CommandResult r;
  struct pclose_deleter {
    void operator()(FILE* f) const { (void)pclose(f); }
  };
  FILE* raw = popen(shell_command.c_str(), "r");
  if (raw == nullptr) return r;
  std::unique_ptr<FILE, pclose_deleter> pipe(raw);
  char buf[4096];
  std::size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, pipe.get())) > 0) r.output.append(buf, n);
  const int status = pclose(pipe.release());
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += "'";
  return out;
}

}  // namespace tavlin::test
