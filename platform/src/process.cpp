/*
 * Finds the folder of the running executable through the /proc/self/exe link, and makes writes
 * past the file size limit fail instead of raising a signal.
 */
#include "platform/process.h"

#include <csignal>
#include <system_error>

namespace platform {

std::filesystem::path ExecutableFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // An empty path tells the caller that the link could not be read or was not absolute.
  if (ec || !exe.is_absolute()) return {};
  return exe.parent_path();
}

void IgnoreFileSizeLimitSignal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace platform
