#pragma once
// Message boxes as the programs' logic asks for them. The windows implement
// this with the toolkit's message boxes; tests answer with a script.
#include <string>

namespace platform {

// None: a plain message box without an icon.
enum class TDialogIcon { None, Information, Warning, Error };

enum class TYesNoCancel { Yes, No, Cancel };

class TDialogService {
 public:
  virtual ~TDialogService() = default;
  // A message with an OK button.
  virtual void ShowMessage(const std::string& Caption, const std::string& Text, TDialogIcon Icon) = 0;
  // A question with Yes and No; true for Yes.
  virtual bool AskYesNo(const std::string& Caption, const std::string& Text, TDialogIcon Icon) = 0;
  // A question with Yes, No and Cancel; a box closed without an answer is Cancel.
  virtual TYesNoCancel AskYesNoCancel(const std::string& Caption, const std::string& Text, TDialogIcon Icon) = 0;
};

}  // namespace platform
