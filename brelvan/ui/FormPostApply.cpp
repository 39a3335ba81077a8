/*
 * Builds the fixed-size modal scanning window and maps the scanner's window calls onto the dialog.
 * ShowModal raises OnExecute and then enters exec, HideScanWindow only hides the dialog, and
 * EndScanWindow ends exec with Accepted or Rejected, which ShowModal then returns.
 */
#include "ui/FormPostApply.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "ui/UIManager.h"

namespace brelvan::ui {

TFormPostApply::TFormPostApply(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("FormPostApply"));
  setWindowTitle(QStringLiteral("Scanning"));
  setModal(true);
  setFixedSize(380, 150);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 16, 20, 16);
  auto* title = MakeHeading(QStringLiteral("SCANNING AIRCRAFT"), 25, this);
  title->setObjectName(QStringLiteral("labelTitle"));
  layout->addWidget(title);
  auto* line = new QLabel(QStringLiteral("Searching for adjusted models"), this);
  line->setObjectName(QStringLiteral("labelSearching"));
  layout->addWidget(line);
  layout->addWidget(MakeBusyIndicator(this));
}

int TFormPostApply::ShowModal() {
  // exec returns only once done is called, which here happens only through EndScanWindow, because
  // reject is overridden to do nothing.
  if (!OnExecute) return QDialog::Rejected;
  OnExecute();
  return exec();
}

void TFormPostApply::HideScanWindow() { hide(); }

void TFormPostApply::EndScanWindow(bool Ok) { done(Ok ? QDialog::Accepted : QDialog::Rejected); }

}  // namespace brelvan::ui
