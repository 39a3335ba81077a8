#pragma once
// Small helpers both programs share: the path normaliser that makes folder
// names comparable, and the opener that starts our own program or shows a
// file in its folder.
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {
class Opener;
}

namespace content {

// Windows path text: every "/" becomes "\", then each "\name\..\" with a name
// before it collapses. Text with nothing to collapse comes back unchanged.
std::string NormalizePath(std::string_view path);

// Folder of the running executable; empty when it cannot be found.
std::filesystem::path OwnProgramFolder();

// Hands a host file to the desktop. Opening starts the file as a program, so
// it is allowed only for a program that lies in `programFolder` (the folder of
// the running executable, unless a caller says otherwise): the programs only
// ever open their sibling. Anything taken from content is shown in its folder.
class TObjectOpener {
 public:
  TObjectOpener(const std::filesystem::path& fileName, bool openFolder, platform::Opener& opener,
                std::filesystem::path programFolder = OwnProgramFolder());

  const std::filesystem::path& FileName() const { return FFileName; }
  bool OpenFolder() const { return FOpenFolder; }

  // Opening: starts the program with no arguments and its folder as working
  // folder. False when the request is refused or the desktop reports failure.
  bool Execute();

  static bool OpenFolderAndSelect(platform::Opener& opener, const std::filesystem::path& fileName);

 private:
  std::filesystem::path FFileName;
  bool FOpenFolder;
  platform::Opener& opener_;
  std::filesystem::path programFolder_;
};

}  // namespace content
