/*
 * Builds argv-style LaunchCommand values to start a program, open a web or mail URL, or reveal a
 * file, and runs them with fork and execv. SystemOpener starts programs and URLs as detached
 * processes that nothing waits on. ShowInFolder first waits for a file-manager call made with
 * dbus-send, then falls back to opening the parent folder with xdg-open. FindProgram finds both
 * helper programs on PATH. RecordingOpener only records each request and returns its preset
 * result.
 */
#include "platform/opener.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "text_util.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

// argv and folder as C strings, made before fork: the child may only call
// async-signal-safe functions, so it must not allocate.
struct ExecPlan {
  // The pointers in argv point into strings, which is never changed after this, and the trailing
  // nullptr ends the list as execv requires.
  explicit ExecPlan(const LaunchCommand& command) : strings(command.argv), folder(command.workingFolder.string()) {
    for (auto& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
  }
  std::vector<std::string> strings;
  std::vector<char*> argv;
  std::string folder;
};

// In the child, before exec: a clean signal state, the working folder.
[[noreturn]] void ExecChild(const ExecPlan& plan, int reportFd) {
  sigset_t none;
  sigemptyset(&none);
  // A signal mask survives exec, so the child unblocks everything before running the program.
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Ignored dispositions also survive exec, so these two are reset to default.
  signal(SIGPIPE, SIG_DFL);
  signal(SIGCHLD, SIG_DFL);
  int failure = 0;
  // If chdir fails, exec is never tried and its errno is reported.
  if (!plan.folder.empty() && chdir(plan.folder.c_str()) != 0) {
    failure = errno;
  } else {
    execv(plan.argv[0], plan.argv.data());
    failure = errno;
  }
  // On success the close-on-exec pipe closes without data; on failure the errno is written. -1
  // means there is no pipe.
  if (reportFd >= 0) {
    [[maybe_unused]] const auto n = write(reportFd, &failure, sizeof failure);
  }
  // _exit skips the atexit handlers and stdio buffers copied from the parent.
  _exit(127);
}

// Retries after EINTR; gives -1 for a wait error or for death by a signal.
int WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts the command as a grandchild that the system adopts, so nothing has to
// wait for it; false when it could not start (exec failures come back through a
// close-on-exec pipe).
bool SpawnDetached(const LaunchCommand& command) {
  if (command.argv.empty()) return false;
  const ExecPlan plan(command);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  // The intermediate child forks and exits at once, so the grandchild is adopted and never needs
  // reaping.
  if (child == 0) {
    close(fds[0]);
    const pid_t grandchild = fork();
    if (grandchild < 0) {
      const int failure = errno;
      [[maybe_unused]] const auto n = write(fds[1], &failure, sizeof failure);
      _exit(1);
    }
    if (grandchild > 0) _exit(0);
    // A new session detaches the program from the caller's terminal.
    setsid();
    ExecChild(plan, fds[1]);
  }
  close(fds[1]);
  // Reaping the intermediate child at once leaves no zombie.
  const int childStatus = WaitFor(child);
  int failure = 0;
  ssize_t n;
  // read gives 0 only when every write end is closed: after the grandchild's exec, or after both
  // processes exit without writing. An errno means a fork, chdir or exec failure.
  while ((n = read(fds[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  close(fds[0]);
  return childStatus == 0 && n == 0;
}

// Runs the command with its output discarded and answers its exit code, -1
// when it could not run.
int RunAndWait(const LaunchCommand& command) {
  if (command.argv.empty()) return -1;
  const ExecPlan plan(command);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    // Only stdout and stderr are discarded; stdin stays inherited.
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    ExecChild(plan, -1);
  }
  return WaitFor(child);
}

std::string SearchPath() {
  const char* path = std::getenv("PATH");
  // Used only when PATH is unset.
  return path ? path : "/usr/local/bin:/usr/bin:/bin";
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::optional<LaunchCommand> StartProgramCommand(const fs::path& program, const std::vector<std::string>& arguments,
                                                 const fs::path& workingFolder) {
  // execv uses argv[0] as a path without searching, so only absolute programs are accepted.
  if (!program.is_absolute()) return std::nullopt;
  LaunchCommand command{{program.string()}, workingFolder};
  command.argv.insert(command.argv.end(), arguments.begin(), arguments.end());
  return command;
}

std::optional<LaunchCommand> OpenUrlCommand(const std::string& url, const fs::path& xdgOpen) {
  // Control characters, space and DEL are refused.
  for (const unsigned char c : url)
    if (c <= 0x20 || c == 0x7F) return std::nullopt;
  const auto colon = url.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::string scheme = detail::FoldCase(std::string_view(url).substr(0, colon));
  const bool web = (scheme == "http" || scheme == "https") && url.compare(colon, 3, "://") == 0 &&
                   url.size() > colon + 3;
  const bool mail = scheme == "mailto" && url.size() > colon + 1;
  if (!web && !mail) return std::nullopt;
  // An empty working folder makes ExecChild skip chdir.
  return LaunchCommand{{xdgOpen.string(), url}, {}};
}

LaunchCommand ShowItemCommand(const fs::path& file, const fs::path& dbusSend) {
  // --print-reply makes dbus-send wait for the reply, so its exit code shows whether ShowItems
  // succeeded.
  return {{dbusSend.string(), "--session", "--print-reply", "--reply-timeout=3000",
           "--dest=org.freedesktop.FileManager1", "--type=method_call", "/org/freedesktop/FileManager1",
           "org.freedesktop.FileManager1.ShowItems", "array:string:" + FileUri(file), "string:"},
          {}};
}

LaunchCommand OpenFolderCommand(const fs::path& file, const fs::path& xdgOpen) {
  return {{xdgOpen.string(), file.parent_path().string()}, {}};
}

std::string FileUri(const fs::path& absolutePath) {
  // Every byte except unreserved characters and '/' is percent-encoded in upper-case hex; for
  // example, a space becomes %20.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const unsigned char c : absolutePath.string()) {
    if (IsUnreserved(c) || c == '/') {
      uri.push_back(static_cast<char>(c));
    } else {
      uri.push_back('%');
      uri.push_back(kHex[c >> 4]);
      uri.push_back(kHex[c & 0xF]);
    }
  }
  return uri;
}

std::optional<fs::path> FindProgram(std::string_view name, std::string_view searchPath) {
  // Names containing '/' are refused; only bare names are searched.
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  std::size_t p = 0;
  while (p <= searchPath.size()) {
    const auto next = searchPath.find(':', p);
    const fs::path dir(searchPath.substr(p, next == std::string_view::npos ? std::string_view::npos : next - p));
    // Empty or relative PATH entries are skipped rather than read as the current folder.
    if (dir.is_absolute()) {
      const fs::path candidate = dir / name;
      std::error_code ec;
      // The file must be a regular file that this process may execute.
      if (fs::is_regular_file(candidate, ec) && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (next == std::string_view::npos) break;
    p = next + 1;
  }
  return std::nullopt;
}

bool SystemOpener::StartProgram(const fs::path& program, const std::vector<std::string>& arguments,
                                const fs::path& workingFolder) {
  const auto command = StartProgramCommand(program, arguments, workingFolder);
  // Fails for a relative program or a failed spawn.
  return command && SpawnDetached(*command);
}

bool SystemOpener::OpenUrl(const std::string& url) {
  const auto xdgOpen = FindProgram("xdg-open", SearchPath());
  if (!xdgOpen) return false;
  const auto command = OpenUrlCommand(url, *xdgOpen);
  return command && SpawnDetached(*command);
}

bool ShowItemInFileManager(const fs::path& absoluteFile) {
  const auto dbusSend = FindProgram("dbus-send", SearchPath());
  // Success requires dbus-send to exit with 0.
  return dbusSend && RunAndWait(ShowItemCommand(absoluteFile, *dbusSend)) == 0;
}

bool SystemOpener::ShowInFolder(const fs::path& file) {
  std::error_code ec;
  // The file URI needs an absolute path.
  const fs::path absolute = fs::absolute(file, ec);
  if (ec) return false;
  if (ShowItemInFileManager(absolute)) return true;
  const auto xdgOpen = FindProgram("xdg-open", SearchPath());
  return xdgOpen && SpawnDetached(OpenFolderCommand(absolute, *xdgOpen));
}

bool RecordingOpener::StartProgram(const fs::path& program, const std::vector<std::string>& arguments,
                                   const fs::path& workingFolder) {
  // Each call is recorded before the preset result is returned.
  calls.push_back({"start", program, arguments, workingFolder, {}});
  return result;
}

bool RecordingOpener::OpenUrl(const std::string& url) {
  calls.push_back({"url", {}, {}, {}, url});
  return result;
}

bool RecordingOpener::ShowInFolder(const fs::path& file) {
  calls.push_back({"show", file, {}, {}, {}});
  return result;
}

}  // namespace platform
