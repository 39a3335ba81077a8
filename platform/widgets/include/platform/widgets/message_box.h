#pragma once
// Message boxes of the toolkit with the programs' icons and texts.
#include <QMessageBox>
#include <string>

#include "platform/dialogs.h"

class QWidget;

namespace platform::widgets {

// A modal message box over Owner (none: a box of its own); returns the button
// pressed. Texts may break paragraphs with CR LF, as Windows texts do.
int ShowMessageBox(QWidget* Owner, const std::string& Caption, const std::string& Text, TDialogIcon Icon,
                   QMessageBox::StandardButtons Buttons);
// The same with Yes, No and Cancel; closed without an answer it is Cancel.
TYesNoCancel ShowYesNoCancelBox(QWidget* Owner, const std::string& Caption, const std::string& Text, TDialogIcon Icon);

// Message boxes owned by the modal window on top, else by Owner.
class TQtDialogService : public TDialogService {
 public:
  explicit TQtDialogService(QWidget* Owner = nullptr) : FOwner(Owner) {}
  void SetOwner(QWidget* Owner) { FOwner = Owner; }

  void ShowMessage(const std::string& Caption, const std::string& Text, TDialogIcon Icon) override;
  bool AskYesNo(const std::string& Caption, const std::string& Text, TDialogIcon Icon) override;
  TYesNoCancel AskYesNoCancel(const std::string& Caption, const std::string& Text, TDialogIcon Icon) override;

 protected:
  QWidget* Owner() const;

 private:
  QWidget* FOwner;
};

}  // namespace platform::widgets
