/*
 * Test helpers for the content tests: a temporary folder removed with its owner, running a program
 * and capturing its standard output, and locating fixture data generated below
 * VX_FIXTURE_BUILD_DIR at build time. RunProgram relies on POSIX pipe, fork, exec and wait.
 */
#include "test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace content_test {

TempDir::TempDir() {
  std::random_device rd;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The name combines the process id with a random number, so parallel test processes rarely
    // collide; create_directory returns false when the folder already exists, which leads to
    // another try, and after 100 tries the constructor throws.
    auto candidate = base / ("vx-content-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
  std::filesystem::remove_all(path_, ec);
}

std::string RunProgram(const std::vector<std::string>& argv) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  // In the child, standard output goes to the pipe and both original ends are closed; if execvp
  // fails, _exit(127) ends the child without running the parent's cleanup, and the parent then
  // sees exit status 127 and throws.
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal or exiting non-zero, including a failed exec, makes the call throw.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("program failed: " + argv[0]);
  return out;
}

void MakeSimulator(const std::filesystem::path& prefix) {
  const std::filesystem::path source = std::filesystem::path(VX_FIXTURE_BUILD_DIR) / "simulator" / "prefix";
  if (!std::filesystem::is_directory(source)) throw std::runtime_error("fixture missing: " + source.string());
  // overwrite_existing lets the copy land in a prefix that already holds files, and copy_symlinks
  // copies links as links.
  std::filesystem::copy(source, prefix,
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks |
                            std::filesystem::copy_options::overwrite_existing);
}

std::filesystem::path Sha1Input(std::size_t size) {
  return std::filesystem::path(VX_FIXTURE_BUILD_DIR) / "simulator" / "sha1" / (std::to_string(size) + ".bin");
}

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
  // Missing parent folders are created first, and an existing file is truncated.
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace content_test
