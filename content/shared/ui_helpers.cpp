#include "content/ui_helpers.h"

#include <system_error>

#include "platform/opener.h"
#include "platform/process.h"

namespace content {

std::string NormalizePath(std::string_view path) {
  std::string text(path);
  for (char& c : text)
    if (c == '/') c = '\\';
  for (;;) {
    const std::size_t up = text.find("\\..\\");
    if (up == std::string::npos || up == 0) return text;
    const std::size_t start = text.rfind('\\', up - 1);
    // A name needs a "\" in front of it that is not the very first character.
    if (start == std::string::npos || start == 0) return text;
    text = text.substr(0, start) + text.substr(up + 3);
  }
}

std::filesystem::path OwnProgramFolder() { return platform::ExecutableFolder(); }

TObjectOpener::TObjectOpener(const std::filesystem::path& fileName, bool openFolder,
                             platform::Opener& opener, std::filesystem::path programFolder)
    // Host paths: lexical normalisation collapses ".." as NormalizePath does
    // for Windows text, without touching "\" that is part of a Linux name.
    : FFileName(fileName.lexically_normal()),
      FOpenFolder(openFolder),
      opener_(opener),
      programFolder_(programFolder.lexically_normal()) {}

bool TObjectOpener::Execute() {
  if (FOpenFolder) return OpenFolderAndSelect(opener_, FFileName);
  if (!FFileName.is_absolute() || programFolder_.empty()) return false;
  const auto folder = FFileName.parent_path();
  std::error_code ec;
  if (!std::filesystem::equivalent(folder, programFolder_, ec) || ec) return false;
  return opener_.StartProgram(FFileName, {}, folder);
}

bool TObjectOpener::OpenFolderAndSelect(platform::Opener& opener,
                                        const std::filesystem::path& fileName) {
  if (fileName.empty()) return false;
  return opener.ShowInFolder(fileName);
}

}  // namespace content
