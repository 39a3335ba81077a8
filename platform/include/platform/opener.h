#pragma once
// Starting programs and opening things. Always an argument vector, never a
// shell command line.
#include <filesystem>
#include <string>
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
