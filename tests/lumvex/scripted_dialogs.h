#pragma once
// Message boxes answered by a script: every call is recorded, questions take
// the next scripted answer (none left: dismissed, which reads as No, or as
// Cancel where the box offers it).
#include <deque>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace lumvex::ui::testing {

class TScriptedDialogs final : public platform::TDialogService {
 public:
  struct Call {
    std::string Caption, Text;
    platform::TDialogIcon Icon;
    bool Question;
  };
  void ShowMessage(const std::string& Caption, const std::string& Text, platform::TDialogIcon Icon) override {
    Calls.push_back({Caption, Text, Icon, false});
  }
  bool AskYesNo(const std::string& Caption, const std::string& Text, platform::TDialogIcon Icon) override {
    Calls.push_back({Caption, Text, Icon, true});
    if (Answers.empty()) return false;
    const bool yes = Answers.front();
    Answers.pop_front();
    return yes;
  }
  platform::TYesNoCancel AskYesNoCancel(const std::string& Caption, const std::string& Text,
                                        platform::TDialogIcon Icon) override {
    Calls.push_back({Caption, Text, Icon, true});
    if (ThreeWayAnswers.empty()) return platform::TYesNoCancel::Cancel;
    const platform::TYesNoCancel answer = ThreeWayAnswers.front();
    ThreeWayAnswers.pop_front();
    return answer;
  }
  std::vector<std::string> Captions() const {
    std::vector<std::string> captions;
    for (const auto& c : Calls) captions.push_back(c.Caption);
    return captions;
  }
  std::vector<Call> Calls;
  std::deque<bool> Answers;
  std::deque<platform::TYesNoCancel> ThreeWayAnswers;
};

}  // namespace lumvex::ui::testing
