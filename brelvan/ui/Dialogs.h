#pragma once
// The window's questions, messages and file dialogs behind one interface, so
// tests answer them without a modal loop.
#include <filesystem>
#include <optional>
#include <string>

#include "Logic.Dialogs.h"

class QWidget;

namespace brelvan::ui {

using platform::TYesNoCancel;

class TWindowDialogs : public TDialogService {
 public:
  // "Preset File (*.ini)"; nothing when cancelled.
  virtual std::optional<std::filesystem::path> AskOpenPresetFile() = 0;
  // Same type, with the dialog's own overwrite prompt.
  virtual std::optional<std::filesystem::path> AskSavePresetFile() = 0;
};

// Qt message boxes and file dialogs, owned by the modal window on top or
// else by Owner.
class TQtDialogs final : public TWindowDialogs {
 public:
  explicit TQtDialogs(QWidget* Owner = nullptr) : FOwner(Owner) {}
  void SetOwner(QWidget* Owner) { FOwner = Owner; }

  void ShowMessage(const std::string& Caption, const std::string& Text, TDialogIcon Icon) override;
  bool AskYesNo(const std::string& Caption, const std::string& Text, TDialogIcon Icon) override;
  TYesNoCancel AskYesNoCancel(const std::string& Caption, const std::string& Text, TDialogIcon Icon) override;
  std::optional<std::filesystem::path> AskOpenPresetFile() override;
  std::optional<std::filesystem::path> AskSavePresetFile() override;

 private:
  QWidget* Owner() const;
  QWidget* FOwner;
};

}  // namespace brelvan::ui
