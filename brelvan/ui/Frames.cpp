/*
 * Builds the five pages of the group "General" as plain widgets with vertical layouts. The about
 * and status pages each carry a hidden bold red warning label that ShowWarning fills and shows.
 * The comment page relays every memo change through OnChanged in CR LF form. The version page owns
 * a TVersionCheckPage, forwards its two buttons to it and copies the page's state into its
 * controls whenever the page raises OnChanged. The change-log page shows ChangeLogText read-only.
 */
#include "ui/Frames.h"

#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/UIManager.h"

namespace brelvan::ui {

namespace {

// Created hidden with a default text. ShowWarning on the owning page replaces the text and makes
// the label visible.
QLabel* MakeWarningLabel(QWidget* parent) {
  auto* label = new QLabel(QStringLiteral("WARNING: Could not locate the P3D folder."), parent);
  label->setObjectName(QStringLiteral("labelWarning"));
  label->setWordWrap(true);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  SetTextColor(label, QColor(203, 65, 68));
  label->hide();
  return label;
}

}  // namespace

TFrameAbout::TFrameAbout(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("FrameAbout"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 6, 6, 6);
  auto* text = new QLabel(QStringLiteral(
      "Brelvan is a free tool that changes parameters inside the shaders of Prepar3D v4. "
      "Choose the tweaks you like from the categories on the left, adjust their parameters and "
      "apply them with \"Apply Preset\" (F9). Your choices can be saved as a preset and opened again.\n\n"
      "Before it changes anything, Brelvan makes a backup of the original shader files and verifies "
      "it, so every change can be reverted with \"Restore original shaders\". The shader cache of the "
      "simulator is cleared after every change.\n\n"
      "Brelvan comes without any guarantee of support. Use it at your own risk."),
                          this);
  text->setObjectName(QStringLiteral("labelAbout"));
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  SetTextColor(text, colors::kText);
  layout->addWidget(text);
  FWarning = MakeWarningLabel(this);
  layout->addWidget(FWarning);
  layout->addStretch(1);
}

// Sets the text before showing the label, so once this has run the default wording never appears.
// This file never hides the label again.
void TFrameAbout::ShowWarning(const QString& Text) {
  FWarning->setText(Text);
  FWarning->show();
}

TFramePresetComments::TFramePresetComments(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("FramePresetComments"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 6, 6, 6);
  FMemo = new QPlainTextEdit(this);
  FMemo->setObjectName(QStringLiteral("memoComment"));
  // No wrapping and both scroll bars always on, so long comment lines keep their breaks as written
  // and the layout does not shift when the text grows.
  FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  FMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(FMemo);
  // Example: typing "a", Enter, "b" gives the memo text "a\nb", which OnChanged receives as
  // "a\r\nb".
  QObject::connect(FMemo, &QPlainTextEdit::textChanged, this, [this] {
    // The memo breaks lines with LF; a comment keeps CR LF, as presets store it.
    if (OnChanged) OnChanged(FMemo->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toStdString());
  });
}

// setPlainText raises textChanged, so OnChanged receives the text as the memo reads it back, not
// Text itself.
void TFramePresetComments::SetComment(const std::string& Text) {
  FMemo->setPlainText(QString::fromStdString(Text));
}

TFrameStatus::TFrameStatus(const TStatusValues& Values, QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("FrameStatus"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 6, 6, 6);
  auto* form = new QFormLayout;
  form->setLabelAlignment(Qt::AlignRight);
  // Captions paired with pointers into Values. The pointers are read only inside this constructor,
  // where each value is converted into its edit's own QString, so Values need not outlive the
  // page.
  const std::pair<const char*, const std::string*> rows[] = {
      {"P3D Folder", &Values.P3DFolder},
      {"P3D Version", &Values.P3DVersion},
      {"P3D Shader Folder", &Values.P3DShaderFolder},
      {"Shader Cache Folder", &Values.ShaderCacheFolder},
      {"Backup Folder", &Values.BackupFolder},
  };
  // Numbers the edits in table order, so "P3D Folder" is editStatus0 and "Backup Folder" is
  // editStatus4.
  int row = 0;
  for (const auto& [caption, value] : rows) {
    auto* edit = new QLineEdit(QString::fromStdString(*value), this);
    edit->setObjectName(QStringLiteral("editStatus%1").arg(row++));
    // Read-only: the paths can be selected and copied but not edited.
    edit->setReadOnly(true);
    form->addRow(QString::fromUtf8(caption), edit);
  }
  outer->addLayout(form);
  FWarning = MakeWarningLabel(this);
  outer->addWidget(FWarning);
  outer->addStretch(1);
}

void TFrameStatus::ShowWarning(const QString& Text) {
  FWarning->setText(Text);
  FWarning->show();
}

TFrameVersionCheck::TFrameVersionCheck(threading::TInternalInvokation& Worker, platform::Opener& Opener,
                                       version::TVersionCheckSettings Settings, QWidget* Parent)
    : QWidget(Parent),
      FPage(std::make_unique<version::TVersionCheckPage>(Worker, Opener, std::move(Settings))) {
  setObjectName(QStringLiteral("FrameVersionCheck"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 6, 6, 6);
  auto* caption = new QLabel(QStringLiteral("Current Version"), this);
  SetTextColor(caption, colors::kText);
  layout->addWidget(caption);
  // The version text is read once here. Present does not update this heading.
  FLabelVersion = MakeHeading(QString::fromStdString(FPage->VersionText()), 40, this);
  FLabelVersion->setObjectName(QStringLiteral("labelVersion"));
  layout->addWidget(FLabelVersion);

  auto* row = new QHBoxLayout;
  FButtonCheck = new QPushButton(QStringLiteral("Check for Updates"), this);
  FButtonCheck->setObjectName(QStringLiteral("buttonCheckForUpdates"));
  row->addWidget(FButtonCheck);
  // Busy bar whose visibility follows the page's ProgressVisible in Present.
  FProgress = MakeBusyIndicator(this);
  row->addWidget(FProgress, 1);
  layout->addLayout(row);

  FLabelResult = new QLabel(this);
  FLabelResult->setObjectName(QStringLiteral("labelResultText"));
  FLabelResult->setWordWrap(true);
  layout->addWidget(FLabelResult);
  FButtonDownload = new QPushButton(QStringLiteral("Download"), this);
  FButtonDownload->setObjectName(QStringLiteral("buttonDownload"));
  layout->addWidget(FButtonDownload, 0, Qt::AlignLeft);
  layout->addStretch(1);

  // Both buttons only forward to the page. The page reports any resulting change back through
  // OnChanged.
  QObject::connect(FButtonCheck, &QPushButton::clicked, this, [this] { FPage->CheckForUpdatesClick(); });
  QObject::connect(FButtonDownload, &QPushButton::clicked, this, [this] { FPage->DownloadClick(); });
  // Hooked up before the first Present, so every later change the page raises refreshes the
  // controls. The explicit call then shows the initial state.
  FPage->OnChanged = [this] { Present(); };
  Present();
}

// Copies the page's whole state into the controls each time rather than applying single changes,
// so one call always brings every control up to date.
void TFrameVersionCheck::Present() {
  const version::TVersionCheckPage& page = *FPage;
  FLabelResult->setText(QString::fromStdString(page.ResultText));
  // Each colour component goes straight to QColor, which takes 0 to 255 per component.
  SetTextColor(FLabelResult, QColor(page.ResultColor.R, page.ResultColor.G, page.ResultColor.B));
  FButtonCheck->setEnabled(page.CheckEnabled);
  FProgress->setVisible(page.ProgressVisible);
  FButtonDownload->setVisible(page.DownloadVisible);
}

TFrameChangeLog::TFrameChangeLog(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("FrameChangeLog"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 6, 6, 6);
  // Read-only, so the history can be scrolled and copied but not changed.
  auto* memo = new QPlainTextEdit(QString::fromUtf8(ChangeLogText()), this);
  memo->setObjectName(QStringLiteral("memoChangeLog"));
  memo->setReadOnly(true);
  layout->addWidget(memo);
}

// Newest version first, one blank line between versions, and each tweak name in square brackets.
const char* ChangeLogText() {
  return "Version 25\n"
         "- [Scale clouds] keeps the cloud shape at every size\n"
         "- [Clouds lighting tuning] new parameter for the cirrus brightness\n"
         "- [Alternate Tonemap] saturation no longer clips bright colours\n"
         "\n"
         "Version 24\n"
         "- [Clouds shadows extended size] works with every cloud draw distance\n"
         "- [FSX-style reflections] new tweak for the water\n"
         "\n"
         "Version 23\n"
         "- [Contrast Tuning] new tweak for the post-processing\n"
         "- [Clouds saturation] default value lowered\n"
         "\n"
         "Version 22\n"
         "- [Clouds shadows extended size] first version\n";
}

}  // namespace brelvan::ui
