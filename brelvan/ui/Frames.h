#pragma once
// The five pages of the group "General": about, preset comment, status,
// version check and change log.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "Logic.Version.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace brelvan::ui {

inline constexpr const char* kInitializationFailedText = "Something went wrong during the initialization.";

class TFrameAbout final : public QWidget {
 public:
  explicit TFrameAbout(QWidget* Parent = nullptr);
  // Shows the warning label with Text.
  void ShowWarning(const QString& Text);
  QLabel* WarningLabel() const { return FWarning; }

 private:
  QLabel* FWarning;
};

class TFramePresetComments final : public QWidget {
 public:
  explicit TFramePresetComments(QWidget* Parent = nullptr);
  QPlainTextEdit* Memo() const { return FMemo; }
  void SetComment(const std::string& Text);
  // Raised on every change of the memo's text, also when set from code.
  std::function<void(const std::string& Text)> OnChanged;

 private:
  QPlainTextEdit* FMemo;
};

struct TStatusValues {
  std::string P3DFolder;
  std::string P3DVersion;
  std::string P3DShaderFolder;
  std::string ShaderCacheFolder;
  std::string BackupFolder;
};

class TFrameStatus final : public QWidget {
 public:
  TFrameStatus(const TStatusValues& Values, QWidget* Parent = nullptr);
  void ShowWarning(const QString& Text);
  QLabel* WarningLabel() const { return FWarning; }

 private:
  QLabel* FWarning;
};

class TFrameVersionCheck final : public QWidget {
 public:
  TFrameVersionCheck(threading::TInternalInvokation& Worker, platform::Opener& Opener,
                     version::TVersionCheckSettings Settings = {}, QWidget* Parent = nullptr);
  version::TVersionCheckPage& Page() { return *FPage; }

 private:
  void Present();

  std::unique_ptr<version::TVersionCheckPage> FPage;
  QLabel* FLabelVersion;
  QPushButton* FButtonCheck;
  QProgressBar* FProgress;
  QLabel* FLabelResult;
  QPushButton* FButtonDownload;
};

class TFrameChangeLog final : public QWidget {
 public:
  explicit TFrameChangeLog(QWidget* Parent = nullptr);
};

// The version history the change-log page shows.
const char* ChangeLogText();

}  // namespace brelvan::ui
