#pragma once
// A program run to its end as a process of its own, timed, with its peak memory: for benchmarks
// that set our programs beside the system's own tools.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "bench/timing.h"

extern char** environ;

namespace pylondex::bench {

struct ChildRun {
  double ms = -1;
  long peakKiB = 0;
  int status = -1;
};

// Runs `argv` with its output going to `output` and its notes thrown away; its time, peak memory
// and exit status.
inline ChildRun TimeProgram(const std::vector<const char*>& argv, const char* output = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  ChildRun run;
  std::vector<char*> args;
  for (const char* one : argv) args.push_back(const_cast<char*>(one));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.ms = Milliseconds(std::chrono::steady_clock::now() - start);
    run.peakKiB = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

}  // namespace pylondex::bench
