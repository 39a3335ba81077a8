#pragma once
// Starting programs and opening things. Always an argument vector, never a
// shell command line.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Opener {
 public:
  virtual ~Opener() = default;
  // `program` must be an absolute path; false when it is not or cannot start.
  virtual bool StartProgram(const std::filesystem::path& program,
                            const std::vector<std::string>& arguments,
                            const std::filesystem::path& workingFolder) = 0;
  virtual bool OpenUrl(const std::string& url) = 0;
  // Shows the file selected in its folder (or the folder, where the desktop
  // cannot select).
  virtual bool ShowInFolder(const std::filesystem::path& file) = 0;
};

// The commands SystemOpener runs, apart so that tests can check them without
// starting anything. argv[0] is always an absolute path.
struct LaunchCommand {
  std::vector<std::string> argv;
  std::filesystem::path workingFolder;  // empty: the caller's
};

// nullopt when `program` is not an absolute path.
std::optional<LaunchCommand> StartProgramCommand(const std::filesystem::path& program,
                                                 const std::vector<std::string>& arguments,
                                                 const std::filesystem::path& workingFolder);
// Only web and mail links open (http, https, mailto); nullopt for anything
// else, which could name a local program or an option.
std::optional<LaunchCommand> OpenUrlCommand(const std::string& url, const std::filesystem::path& xdgOpen);
// Asks the file manager over D-Bus to show the file selected.
LaunchCommand ShowItemCommand(const std::filesystem::path& file, const std::filesystem::path& dbusSend);
// Opens the file's folder where the file manager cannot select.
LaunchCommand OpenFolderCommand(const std::filesystem::path& file, const std::filesystem::path& xdgOpen);

// "file:///..." with everything but unreserved characters and '/' percent-encoded.
std::string FileUri(const std::filesystem::path& absolutePath);
// The first executable `name` in the absolute folders of `searchPath` (a
// PATH-style list); relative entries are passed over.
std::optional<std::filesystem::path> FindProgram(std::string_view name, std::string_view searchPath);

// Asks the file manager over D-Bus to show the absolute file selected and
// waits for its answer (a few seconds at most); false when there is no
// D-Bus client or no file manager answered.
bool ShowItemInFileManager(const std::filesystem::path& absoluteFile);

// ShowInFolder opens the folder with xdg-open where the file manager does not
// answer; it learns only whether xdg-open started, not how it ended.
class SystemOpener final : public Opener {
 public:
  bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                    const std::filesystem::path& workingFolder) override;
  bool OpenUrl(const std::string& url) override;
  bool ShowInFolder(const std::filesystem::path& file) override;
};

// Records every request for tests; answers with `result`.
class RecordingOpener final : public Opener {
 public:
  struct Call {
    std::string kind;  // "start", "url", "show"
    std::filesystem::path path;
    std::vector<std::string> arguments;
    std::filesystem::path workingFolder;
    std::string url;
  };
  bool result = true;
  std::vector<Call> calls;

  bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                    const std::filesystem::path& workingFolder) override;
  bool OpenUrl(const std::string& url) override;
  bool ShowInFolder(const std::filesystem::path& file) override;
};

}  // namespace platform
