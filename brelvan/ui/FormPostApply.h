#pragma once
// The small modal window shown while the aircraft are scanned after an apply
// or a restore.
#include <QDialog>
#include <functional>

#include "Logic.AircraftScanner.h"

namespace brelvan::ui {

class TFormPostApply final : public QDialog, public TScanWindow {
 public:
  explicit TFormPostApply(QWidget* Parent);

  // Raised by ShowModal before the window is shown.
  std::function<void()> OnExecute;
  // Raises OnExecute, then runs the window modally; without OnExecute it
  // returns Rejected at once.
  int ShowModal();

  void HideScanWindow() override;
  void EndScanWindow(bool Ok) override;

 protected:
  // No close button, and Escape does not end the scan either.
  void reject() override {}
};

}  // namespace brelvan::ui
