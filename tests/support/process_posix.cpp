/*
 * Starts, watches and ends child processes on POSIX. run_command reads a shell's output through a
 * pipe, while spawn passes an environment and file redirections to posix_spawnp. The pid it
 * answers goes to wait_exit, which reaps the child; exited_with then reads that status, and
 * end_now kills before it waits.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "support/process.h"
#include "support/temp_dir.h"

extern char** environ;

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
  // release() takes the pipe from the deleter, which would otherwise close it a second time. Only
  // pclose gives the status; a shell ended by a signal leaves -1.
  const int status = pclose(pipe.release());
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quoting closes, adds an escaped quote
      // and reopens: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += "'";
  return out;
}

pid_t spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
  std::vector<std::string> env;
  const auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const bool replaced = std::any_of(options.env.begin(), options.env.end(),
                                      [&](const auto& x) { return name_of(x) == name_of(entry); });
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), options.env.begin(), options.env.end());
  std::vector<std::string> args = argv;
  std::vector<char*> argp, envp;
  for (auto& a : args) argp.push_back(a.data());
  for (auto& e : env) envp.push_back(e.data());
  argp.push_back(nullptr);
  envp.push_back(nullptr);
  // The closing null pointer counts too, so a size below 2 means an empty argv.
  if (argp.size() < 2) return -1;

  const int mode = O_WRONLY | O_CREAT | (options.append ? O_APPEND : O_TRUNC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (options.output_fd >= 0) posix_spawn_file_actions_adddup2(&actions, options.output_fd, 1);
  if (!options.output.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, options.output.c_str(), mode, 0600);
    // Actions run in the order added: descriptor 2 copies 1 once that points at the file, and an
    // errors file opened afterwards replaces the copy.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  if (!options.errors.empty()) {
    posix_spawn_file_actions_addopen(&actions, 2, options.errors.c_str(), mode, 0600);
  }
  // After the files, which are named from the test's own folder.
  if (!options.folder.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

int wait_exit(pid_t pid, double seconds) {
  // Looks at least once, so that a bound of 0 asks whether it has ended.
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    int status = 0;
    // WNOHANG answers 0 while the child runs. A match reaps it, so a later call for the same pid
    // ends in -1.
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    if (std::chrono::steady_clock::now() >= until) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool exited_with(int status, int code) {
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

bool request_end(pid_t pid) {
  return ::kill(pid, SIGTERM) == 0;
}

void end_now(pid_t pid) {
  ::kill(pid, SIGKILL);
  // A killed child stays a zombie until it is waited for.
  wait_exit(pid, 5);
}

}  // namespace tavlin::test
