/*
 * Implements the dialog interface with Qt message boxes and file dialogs. Every prompt goes
 * through Ask, which runs a modal QMessageBox with the mapped icon and CR LF turned into LF. Owner
 * parents it to the active modal widget when one is open, else to FOwner. The preset file prompts
 * filter for .ini files and return nullopt when no file is chosen.
 */
#include "ui/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace brelvan::ui {

namespace {

const QString kPresetFilter = QStringLiteral("Preset File (*.ini)");

QMessageBox::Icon ToIcon(TDialogIcon icon) {
  switch (icon) {
    case TDialogIcon::None: return QMessageBox::NoIcon;
    case TDialogIcon::Information: return QMessageBox::Information;
    case TDialogIcon::Warning: return QMessageBox::Warning;
    case TDialogIcon::Error: return QMessageBox::Critical;
  }
  // Reached only for a value outside the four enumerators.
  return QMessageBox::NoIcon;
}

// Windows message texts break paragraphs with CR LF.
QString MessageText(const std::string& text) {
  return QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

int Ask(QWidget* owner, const std::string& caption, const std::string& text, TDialogIcon icon,
        QMessageBox::StandardButtons buttons) {
  QMessageBox box(ToIcon(icon), QString::fromStdString(caption), MessageText(text), buttons, owner);
  return box.exec();
}

std::optional<std::filesystem::path> ToPath(const QString& file) {
  // The Qt file dialogs return an empty string when cancelled.
  if (file.isEmpty()) return std::nullopt;
  return std::filesystem::path(file.toStdString());
}

}  // namespace

QWidget* TQtDialogs::Owner() const {
  // Parenting to the open modal widget keeps the new box above that dialog.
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
  switch (Ask(Owner(), Caption, Text, Icon, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes: return TYesNoCancel::Yes;
    case QMessageBox::No: return TYesNoCancel::No;
    // Any result other than Yes or No, such as closing the box, counts as Cancel.
    default: return TYesNoCancel::Cancel;
  }
}

std::optional<std::filesystem::path> TQtDialogs::AskOpenPresetFile() {
  return ToPath(QFileDialog::getOpenFileName(Owner(), QString(), QString(), kPresetFilter));
}

std::optional<std::filesystem::path> TQtDialogs::AskSavePresetFile() {
  return ToPath(QFileDialog::getSaveFileName(Owner(), QString(), QString(), kPresetFilter));
}

}  // namespace brelvan::ui
