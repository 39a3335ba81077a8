#pragma once
// A private copy of the generated installation per test, and recorders for
// what the controller and the scan report.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Logic.Controller.h"
#include "Logic.Dialogs.h"
#include "content/content_environment.h"

namespace brelvan::test {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& file);
void WriteBytes(const fs::path& file, std::string_view bytes);

struct TLogLine {
  TLogEventType Type;
  std::string Msg;
  friend bool operator==(const TLogLine&, const TLogLine&) = default;
};

class TLogRecorder {
 public:
  TLogEvent Event() {
    return [this](const void*, TLogEventType type, const std::string& msg) { Lines.push_back({type, msg}); };
  }
  bool Has(TLogEventType Type, const std::string& Msg) const;
  std::size_t Count(const std::string& Msg) const;
  std::size_t CountStartingWith(const std::string& Prefix) const;
  std::string Text() const;  // for failure messages
  std::vector<TLogLine> Lines;
};

class TScriptedDialogs final : public TDialogService {
 public:
  struct Call {
    std::string Kind;  // "message", "ask" or "ask3"
    std::string Caption, Text;
    TDialogIcon Icon;
  };
  void ShowMessage(const std::string& Caption, const std::string& Text, TDialogIcon Icon) override {
    Calls.push_back({"message", Caption, Text, Icon});
  }
  bool AskYesNo(const std::string& Caption, const std::string& Text, TDialogIcon Icon) override {
    Calls.push_back({"ask", Caption, Text, Icon});
    return Answer;
  }
  platform::TYesNoCancel AskYesNoCancel(const std::string& Caption, const std::string& Text, TDialogIcon Icon) override {
    Calls.push_back({"ask3", Caption, Text, Icon});
    return platform::TYesNoCancel::Cancel;
  }
  bool Answer = false;
  std::vector<Call> Calls;
};

// Where the generated fixture lies.
fs::path InstallFixture();
fs::path CorpusFolder(const std::string& VersionClass);
// The digest tables of the fixture (the corpus as known releases).
TExpectedShaderDigests FixtureDigests();

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  fs::path Prefix() const { return FRoot / "prefix"; }
  fs::path ProgramFolder() const { return FRoot / "program"; }
  fs::path SimulatorFolder() const;
  fs::path ShaderFolder() const;  // host name as installed ("shadershlsl")
  fs::path Installed(TFileNameType File) const;
  fs::path CacheFolder() const;
  fs::path BackupFolder(const std::string& Version = "4.5.14.28014") const;

  // Back to the generated installation (the environment is made again).
  void ResetPrefix();
  void UseExe(const std::string& Name);    // from the fixture's exe/ folder
  void UseRegistry(const std::string& Name);
  void ApplyOverlay(const std::string& Name);
  void InstallCorpus(const std::string& VersionClass);

  // The environment over this test's prefix; made on first use.
  const content::TContentEnvironment& Environment();
  std::unique_ptr<TUIController> MakeController(TExpectedShaderDigests Digests = FixtureDigests());

  TLogRecorder Log;
  TScriptedDialogs Dialogs;

 private:
  fs::path FRoot;
  std::unique_ptr<content::TContentEnvironment> FEnvironment;
};

}  // namespace brelvan::test
