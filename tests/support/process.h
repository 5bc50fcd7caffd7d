// Runs a shell command for a test and collects what it printed: python3 as the oracle
// of a byte format, sox and friends as real readers of what the system wrote. Starts
// child processes (Tavlin itself, servers, writers to kill) and waits for their end.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tavlin::test {

struct CommandResult {
  int exit_code = -1;
  std::string output;  // standard output only
};

CommandResult run_command(const std::string& shell_command);

// Quotes a text for the shell.
std::string shell_quote(const std::string& s);

// How a child starts: what it adds to the environment and where its output goes, set
// one after the other (`SpawnOptions().output_to(log).appending()`). Its standard input
// is /dev/null (Windows: NUL); descriptors opened without close-on-exec are inherited (Xvfb's
// -displayfd pipe).
struct SpawnOptions {
  // "NAME=value": added to the current environment, replacing a variable of that name.
  SpawnOptions& with_env(std::vector<std::string> entries) {
    env = std::move(entries);
    return *this;
  }
  // Standard output and error to this file.
  SpawnOptions& output_to(std::filesystem::path file) {
    output = std::move(file);
    return *this;
  }
  // Standard error alone to this file.
  SpawnOptions& errors_to(std::filesystem::path file) {
    errors = std::move(file);
    return *this;
  }
  // Standard output to this descriptor (a pipe's end).
  SpawnOptions& output_to_fd(int fd) {
    output_fd = fd;
    return *this;
  }
  // The files are appended to rather than emptied first.
  SpawnOptions& appending() {
    append = true;
    return *this;
  }
  // Started in this folder (its working directory), as from a terminal there.
  SpawnOptions& in_folder(std::filesystem::path dir) {
    folder = std::move(dir);
    return *this;
  }

  std::vector<std::string> env;
  std::filesystem::path output;
  std::filesystem::path errors;
  int output_fd = -1;
  bool append = false;
  std::filesystem::path folder;
};

// Starts argv[0], looked up on PATH unless it names a file; answers its pid, or -1.
pid_t spawn(const std::vector<std::string>& argv, const SpawnOptions& options = {});

// A child process ended (request_end, then end_now after five seconds) and reaped when the
// object goes.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv, const SpawnOptions& options = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool started() const { return pid_ > 0; }
  // False once it has ended (and it is reaped).
  bool running();
  void stop();

 private:
  pid_t pid_ = -1;
};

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
