/*
 * Runs the desktop's opener (xdg-open) on a file or its folder without waiting for it, and turns
 * how it ended into a reason. Open looks the opener up on PATH, starts a QProcess owned by the
 * opener object and counts it in FRunning. The process's end, whether it finished or failed to
 * start, goes through one report lambda. That lambda lowers the count, lets the process be deleted
 * later, and calls the failure callback only when there is a reason to give. DesktopOpenerFailure
 * and DesktopOpenerExitReason supply the texts for a missing opener and for each exit code.
 */
#include "ui/DesktopOpener.h"

#include <QProcess>
#include <cstdlib>
#include <optional>

#include "platform/opener.h"

namespace lumvex::ui {

namespace {

// An unset PATH is passed on as an empty string rather than a null pointer.
std::optional<std::filesystem::path> FindXdgOpen() {
  const char* path = std::getenv("PATH");
  return platform::FindProgram("xdg-open", path ? path : "");
}

}  // namespace

std::string DesktopOpenerFailure() {
  // Searches PATH again at the time of the call, so the text tells a missing opener apart from one
  // that ran and failed.
  if (!FindXdgOpen()) return "this desktop has no program to open files with (xdg-open was not found)";
  return "the desktop's opener (xdg-open) could not open it";
}

std::string DesktopOpenerExitReason(int ExitCode) {
  // Every reason ends with the code. For example, exit code 3 gives "no program to open this kind
  // of file was found (xdg-open exit code 3)", and exit code 7 falls to the default text.
  const std::string code = " (xdg-open exit code " + std::to_string(ExitCode) + ")";
  switch (ExitCode) {
    case 1: return "the desktop's opener did not understand the request" + code;
    case 2: return "the file was not found" + code;
    case 3: return "no program to open this kind of file was found" + code;
    case 4: return "the program that opens it failed" + code;
    default: return "the desktop's opener failed" + code;
  }
}

TDesktopFileOpener::TDesktopFileOpener(TFailed OnFailed, QObject* Parent)
    : QObject(Parent), FOnFailed(std::move(OnFailed)) {}

bool TDesktopFileOpener::Open(const std::filesystem::path& File, std::string& Why, bool InFolder) {
  const auto xdgOpen = FindXdgOpen();
  if (!xdgOpen) {
    Why = DesktopOpenerFailure();
    return false;
  }
  // Parented to this object: a window that closes ends only the opener
  // process itself, not a viewer it has started.
  auto* process = new QProcess(this);
  process->setProgram(QString::fromStdString(xdgOpen->string()));
  const std::filesystem::path absolute = std::filesystem::absolute(File);
  // The path is made absolute first because a bare name has no parent: "a.dds" has an empty
  // parent_path, while "/work/a.dds" gives "/work".
  process->setArguments({QString::fromStdString((InFolder ? absolute.parent_path() : absolute).string())});
  // Both output streams are discarded, so the opener's own messages never reach this program's
  // output.
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  ++FRunning;
  // Disconnecting the process from this object means no later signal reaches report again. An
  // empty reason, from exit code 0, lowers the count without calling OnFailed.
  const auto report = [this, process, File, InFolder](const std::string& why) {
    --FRunning;
    process->disconnect(this);
    process->deleteLater();
    if (!why.empty() && FOnFailed) FOnFailed(File, InFolder, why);
  };
  connect(process, &QProcess::finished, this, [report](int exitCode, QProcess::ExitStatus status) {
    if (status == QProcess::CrashExit)
      report("the desktop's opener (xdg-open) ended abnormally");
    else
      report(exitCode == 0 ? std::string() : DesktopOpenerExitReason(exitCode));
  });
  connect(process, &QProcess::errorOccurred, this, [report](QProcess::ProcessError error) {
    // Other errors end in finished, which reports them.
    if (error == QProcess::FailedToStart) report("the desktop's opener (xdg-open) could not be started");
  });
  process->start();
  // True only means a start was requested; a failure arrives later through OnFailed.
  return true;
}

}  // namespace lumvex::ui
