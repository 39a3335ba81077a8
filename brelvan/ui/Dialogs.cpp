/*
 * Puts the window's message boxes and preset file pickers on Qt. Messages and questions go to the
 * platform message-box helpers, and the two pickers use QFileDialog with the ini filter. Each
 * dialog is parented to the active modal widget when there is one, otherwise to the owner given at
 * construction. A cancelled picker gives an empty file name, which becomes an empty optional.
 */
#include "ui/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include "platform/widgets/message_box.h"

namespace brelvan::ui {

namespace {

const QString kPresetFilter = QStringLiteral("Preset File (*.ini)");

int Ask(QWidget* owner, const std::string& caption, const std::string& text, TDialogIcon icon,
        QMessageBox::StandardButtons buttons) {
  return platform::widgets::ShowMessageBox(owner, caption, text, icon, buttons);
}

std::optional<std::filesystem::path> ToPath(const QString& file) {
  // Cancelling a Qt file dialog gives an empty string, so callers never get an empty path, only
  // nullopt.
  if (file.isEmpty()) return std::nullopt;
  return std::filesystem::path(file.toStdString());
}

}  // namespace

QWidget* TQtDialogs::Owner() const {
  // A dialog opened while another modal window is up is parented to that window, so it stays above
  // it instead of behind it.
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return FOwner;
}

void TQtDialogs::ShowMessage(const std::string& Caption, const std::string& Text, TDialogIcon Icon) {
  Ask(Owner(), Caption, Text, Icon, QMessageBox::Ok);
}

bool TQtDialogs::AskYesNo(const std::string& Caption, const std::string& Text, TDialogIcon Icon) {
  return Ask(Owner(), Caption, Text, Icon, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

TYesNoCancel TQtDialogs::AskYesNoCancel(const std::string& Caption, const std::string& Text, TDialogIcon Icon) {
  return platform::widgets::ShowYesNoCancelBox(Owner(), Caption, Text, Icon);
}

std::optional<std::filesystem::path> TQtDialogs::AskOpenPresetFile() {
  return ToPath(QFileDialog::getOpenFileName(Owner(), QString(), QString(), kPresetFilter));
}

std::optional<std::filesystem::path> TQtDialogs::AskSavePresetFile() {
  return ToPath(QFileDialog::getSaveFileName(Owner(), QString(), QString(), kPresetFilter));
}

}  // namespace brelvan::ui
