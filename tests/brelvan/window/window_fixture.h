#pragma once
// A fresh demo installation per test, the main window on it, and dialogs
// answered by the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Logic.Threading.h"
#include "content/content_environment.h"
#include "platform/opener.h"
#include "ui/Dialogs.h"
#include "ui/FormMain.h"

namespace brelvan::test {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& file);
void WriteBytes(const fs::path& file, const std::string& bytes);
// Lets queued events (layouts, resizes) happen.
void Settle();

class TScriptedWindowDialogs final : public ui::TWindowDialogs {
 public:
  struct Call {
    std::string Kind;  // "message", "ask", "ask3", "open", "save"
    std::string Caption, Text;
  };
  void ShowMessage(const std::string& Caption, const std::string& Text, TDialogIcon) override {
    Calls.push_back({"message", Caption, Text});
  }
  bool AskYesNo(const std::string& Caption, const std::string& Text, TDialogIcon) override {
    Calls.push_back({"ask", Caption, Text});
    return YesNo;
  }
  ui::TYesNoCancel AskYesNoCancel(const std::string& Caption, const std::string& Text, TDialogIcon) override {
    Calls.push_back({"ask3", Caption, Text});
    return YesNoCancel;
  }
  std::optional<fs::path> AskOpenPresetFile() override {
    Calls.push_back({"open", {}, {}});
    return OpenFile;
  }
  std::optional<fs::path> AskSavePresetFile() override {
    Calls.push_back({"save", {}, {}});
    return SaveFile;
  }
  std::size_t Count(const std::string& Kind) const;

  bool YesNo = false;
  ui::TYesNoCancel YesNoCancel = ui::TYesNoCancel::Cancel;
  std::optional<fs::path> OpenFile;
  std::optional<fs::path> SaveFile;
  std::vector<Call> Calls;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Builds the window on the prefix; the demo installation unless
  // MakeDemo is false (an empty prefix).
  void Start(bool MakeDemo = true);

  fs::path Root() const { return FRoot; }
  fs::path Prefix() const { return FRoot / "wineprefix"; }
  fs::path SimulatorFolder() const;
  fs::path ShaderFolder() const { return SimulatorFolder() / "ShadersHLSL"; }
  fs::path CacheFolder() const;
  fs::path CorpusFolder() const;
  std::string LogText() const;
  // Selects a group by its caption and returns its index.
  int SelectGroup(const std::string& Caption);

  TScriptedWindowDialogs Dialogs;
  platform::RecordingOpener Opener;
  std::unique_ptr<threading::TInternalInvokation> Worker;
  std::unique_ptr<content::TContentEnvironment> Environment;
  std::unique_ptr<ui::TFormMain> Form;

 private:
  fs::path FRoot;
};

}  // namespace brelvan::test
