/*
 * Turns the programs' dialog icons and texts into a modal QMessageBox and maps the button pressed
 * back to the shared answer types. TQtDialogService implements the dialog interface. On each call
 * it picks an owner (the active modal widget if there is one, else the stored owner) and hands it
 * to ShowMessageBox. AskYesNoCancel goes through ShowYesNoCancelBox, so both ways of asking map
 * the buttons alike.
 */
#include "platform/widgets/message_box.h"

#include <QApplication>

namespace platform::widgets {

namespace {

QMessageBox::Icon ToIcon(TDialogIcon icon) {
  switch (icon) {
    case TDialogIcon::None: return QMessageBox::NoIcon;
    case TDialogIcon::Information: return QMessageBox::Information;
    case TDialogIcon::Warning: return QMessageBox::Warning;
    case TDialogIcon::Error: return QMessageBox::Critical;
  }
  // Reached only for a value outside the four listed ones, such as an integer cast to the enum;
  // such a value gets no icon.
  return QMessageBox::NoIcon;
}

QString MessageText(const std::string& text) {
  // Each CR LF pair becomes one LF, so "a\r\nb" shows as two lines; a lone CR is left as it is.
  return QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace

int ShowMessageBox(QWidget* Owner, const std::string& Caption, const std::string& Text, TDialogIcon Icon,
                   QMessageBox::StandardButtons Buttons) {
  QMessageBox box(ToIcon(Icon), QString::fromStdString(Caption), MessageText(Text), Buttons, Owner);
  return box.exec();
}

TYesNoCancel ShowYesNoCancelBox(QWidget* Owner, const std::string& Caption, const std::string& Text, TDialogIcon Icon) {
  switch (ShowMessageBox(Owner, Caption, Text, Icon, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes: return TYesNoCancel::Yes;
    case QMessageBox::No: return TYesNoCancel::No;
    default: return TYesNoCancel::Cancel;
  }
}

QWidget* TQtDialogService::Owner() const {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return FOwner;
}

void TQtDialogService::ShowMessage(const std::string& Caption, const std::string& Text, TDialogIcon Icon) {
  ShowMessageBox(Owner(), Caption, Text, Icon, QMessageBox::Ok);
}

bool TQtDialogService::AskYesNo(const std::string& Caption, const std::string& Text, TDialogIcon Icon) {
  // Any answer other than Yes, including closing the box, counts as No.
  return ShowMessageBox(Owner(), Caption, Text, Icon, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

TYesNoCancel TQtDialogService::AskYesNoCancel(const std::string& Caption, const std::string& Text, TDialogIcon Icon) {
  return ShowYesNoCancelBox(Owner(), Caption, Text, Icon);
}

}  // namespace platform::widgets
