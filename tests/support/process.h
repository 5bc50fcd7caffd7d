// Runs a shell command for a test and collects what it printed: python3 as the oracle
// of a byte format, sox and friends as real readers of what the system wrote. Starts a
// program (Tavlin itself) in the background and waits for its end.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tavlin::test {

struct CommandResult {
  int exit_code = -1;
  std::string output;  // standard output only
};

CommandResult run_command(const std::string& shell_command);

// Quotes a text for the shell.
std::string shell_quote(const std::string& s);

// Starts `program` with the current environment plus `extra` ("NAME=value", replacing a
// variable of the same name); its standard error goes to `stderr_file` when one is given.
// Answers its pid, or -1.
pid_t spawn_with(const std::string& program, const std::vector<std::string>& extra,
                 const std::filesystem::path& stderr_file = {});

// Waits (bounded) for the child to end; answers its wait status (Windows: its exit code)
// or -1.
int wait_exit(pid_t pid, double seconds);
// Whether a status of wait_exit is an exit with `code`.
bool exited_with(int status, int code);

// Asks the program to end as the system asks it (SIGTERM; on Windows WM_CLOSE to its
// top-level windows, what taskkill without /F sends); false when the request could not be
// delivered.
bool request_end(pid_t pid);
// Ends the child at once and reaps it.
void end_now(pid_t pid);

// Waits (bounded) until `file` exists and, when `text` is given, holds it; answers whether
// it came (runtime.json of a starting program, a line of its log).
bool wait_for_file(const std::filesystem::path& file, const std::string& text = "",
                   double seconds = 20);

}  // namespace tavlin::test
