/*
 * Runs the Python RIFF checker once, as a child process, over all the given files. Its standard
 * output is collected through a pipe, and each non-empty line, a JSON object, becomes one
 * RiffCheck. It throws std::runtime_error if the checker cannot start, exits abnormally, exits
 * with a code other than 0 or 1, or answers with a count different from the file count.
 */
#include "riff_check.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

#include "json_lite.h"

namespace modeltest {

std::vector<RiffCheck> CheckRiff(const std::vector<std::string>& files) {
  const std::string script = std::string(VX_FIXTURE_SOURCE_DIR) + "/model/check_riff.py";
  std::vector<std::string> argv = {VX_PYTHON, script, "--sections"};
  argv.insert(argv.end(), files.begin(), files.end());
  std::vector<char*> args;
  // posix_spawn takes mutable char pointers ending in null; these point into argv, which must
  // outlive the call.
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  // posix_spawn, not fork: a sanitized test process is slow to copy.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout becomes the pipe's write end; both original descriptors are then closed in
  // the child, after the dup2.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so args[0] must be a path to the interpreter.
  const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    throw std::runtime_error("cannot start the RIFF checker");
  }
  ::close(fds[1]);
  std::string out;
  char buffer[4096];
  // The parent closed its write end first, so read returns 0 once the child exits. Reading
  // everything before waitpid keeps a full pipe from stalling the child.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 1))
    throw std::runtime_error("the RIFF checker did not run");

  std::vector<RiffCheck> checks;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    const auto v = testjson::Parse(line);
    RiffCheck& check = checks.emplace_back();
    check.valid = v["valid"].boolean;
    for (const auto& s : v["sections"].items)
      check.sections.push_back({s["id"].Str(), s["offset"].Int(), s["length"].Int(), static_cast<int>(s["depth"].Int())});
  }
  if (checks.size() != files.size()) throw std::runtime_error("the RIFF checker answered for too few files");
  return checks;
}

}  // namespace modeltest
