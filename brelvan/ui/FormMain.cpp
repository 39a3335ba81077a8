/*
 * Builds and drives the main window. It has a group column, an entry column with a Log button, and
 * a content area with a log panel that can be hidden, plus File and Actions menus and a controller
 * that owns the tweak list and the simulator paths. Picking a group refills the entry list.
 * Picking an entry shows either one of the General pages or a parameter editor for a tweak, and
 * toggling checkboxes writes Active back into the tweaks. Menu commands run through Guarded, which
 * turns a std::exception into an error box. A successful apply or restore clears the shader cache
 * and then opens the modal aircraft scan.
 */
#include "ui/FormMain.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "Logic.AircraftScanner.h"
#include "ui/Dialogs.h"
#include "ui/FormPostApply.h"
#include "ui/Frames.h"
#include "ui/ParameterEditor.h"
#include "ui/UIManager.h"

namespace brelvan::ui {

namespace {

// These are client-area sizes. BuildForm adds the menu bar's hinted height, so the area below the
// menu keeps this size.
constexpr int kClientWidth = 989;
constexpr int kClientHeight = 679;
constexpr int kLogPanelHeight = 140;

// An entry's position is the index EntrySelected uses into FLoadedFrames. Keep this order in step
// with the order in which the constructor pushes the frames: About, comments, Status, version
// check, Change Log.
const std::vector<std::string> kPageEntries = {
    "About|General Information",
    "Preset Comment|Comments written down inside the current preset",
    "Status|Check the status of some important path variables",
    "Check for new Version|Check if a new version is available",
    "Change Log|The history of this app",
};

// List index i+1 maps to kListedGroups[i], because index 0 is the General group. For example,
// index 4 is gnWater. FGroupTypes is filled from this array in the same order.
const TGroupNameType kListedGroups[] = {
    TGroupNameType::gnClouds,          TGroupNameType::gnLighting,         TGroupNameType::gnAtmosphere,
    TGroupNameType::gnWater,           TGroupNameType::gnHDRPostProcess,   TGroupNameType::gnCustomPostProcess,
    TGroupNameType::gnMarvotAdjust,    TGroupNameType::gnMarvotOptimize,   TGroupNameType::gnReflections,
};

// The extension is passed through AsciiLower before the comparison, so a name ending in ".INI" is
// not given a second suffix.
bool HasIniExtension(const std::filesystem::path& file) {
  return AsciiLower(file.extension().string()) == ".ini";
}

}  // namespace

TFormMain::TFormMain(TFormMainServices Services, QWidget* Parent)
    : QMainWindow(Parent), FServices(std::move(Services)) {
  setObjectName(QStringLiteral("FormMain"));
  // 1. Background work hops onto this window's thread.
  FServices.Worker.SetMainThreadWindow(this);

  // The panels must exist before the controller is wired, because its log callback writes into
  // FLog. The actions must exist before UpdateTitle, which enables ActionPresetSave.
  BuildForm();
  BuildActions();

  // 2. The controller; its log goes to the log panel, its changes to the title.
  FUIController = std::make_unique<TUIController>(FServices.Environment, FServices.Dialogs, FServices.ProgramFolder);
  // The sender argument is ignored. Every controller message is appended to the log panel, and
  // warnings and errors also open it.
  FUIController->OnLog = [this](const void*, TLogEventType type, const std::string& msg) { LogMessage(type, msg); };
  FUIController->OnPresetChanged = [this](const void*) { UpdateTitle(); };

  // 3. The pages that do not depend on the controller's state.
  auto* about = new TFrameAbout(FGroupContent->Area());
  auto* comments = new TFramePresetComments(FGroupContent->Area());
  // Each edit of the comment page writes straight into the tweak list and marks the preset
  // changed. The next save then carries the text.
  comments->OnChanged = [this](const std::string& text) {
    FUIController->ModificationList().SetComment(text);
    FUIController->SetPresetChanged(true);
  };
  // About and comments take indices 0 and 1. FrameAbout and FramePresetComments read the frames by
  // these positions.
  FLoadedFrames = {about, comments};
  for (auto& frame : FLoadedFrames) frame->hide();

  // 4.
  AppTitle = std::string(kAppTitle);
  // The controller exists at this point, so UpdateTitle does not return early. It runs again at
  // the end, after Initialize.
  UpdateTitle();

  // 5. The group column.
  FGroups = std::make_unique<TGroupList>(FGroupPanel);
  // The General group comes first, so the tweak groups occupy indices 1 to 9.
  std::vector<std::string> groups = {kGeneralGroup};
  for (TGroupNameType group : kListedGroups) {
    groups.emplace_back(GroupCaption(group));
    FGroupTypes.push_back(group);
  }
  FGroups->SetItems(std::move(groups));
  // The selection is set before the handler is attached, so it cannot call GroupSelected here.
  // FillEntries below fills the list once.
  FGroups->SetSelectedIndex(0);
  FGroups->OnSelectedChanged = [this](TGroupList&) { GroupSelected(); };

  // 6. The entry list and the content display.
  FCategories = std::make_unique<TGroupCategoryList>(FCategoryPanel);
  FCategories->OnSelectedChanged = [this](TGroupCategoryList&) { EntrySelected(); };
  FCategories->OnCheckedChanged = [this](TGroupCategoryList&) { CheckedChanged(); };
  // With group 0 selected, this lists the General pages. FLoadedFrames holds only About and the
  // comments at this point, and EntrySelected checks the index against its size.
  FillEntries();

  // 7. The "Log" button.
  FLogButton = std::make_unique<TGroupCategoryList>(FLogButtonPanel);
  // The Log button is a one-item list without a checkbox. Selecting it opens the log panel, and
  // CloseLogPanel clears the selection so that a later click counts as a change again.
  FLogButton->SetHasCheckboxes(false);
  FLogButton->SetItems({{"Log", nullptr}});
  FLogButton->ListBox()->setCursor(Qt::PointingHandCursor);
  FLogButton->ListBox()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FLogButton->OnSelectedChanged = [this](TGroupCategoryList& sender) {
    if (sender.SelectedIndex() == 0) OpenLogPanel();
  };

  // 8. Finding the simulator; its messages go to the log.
  try {
    // Initialize may throw. Its message then goes to the log, and the window still opens, with
    // apply, cache clearing and restore left disabled in step 10.
    FIsReady = FUIController->Initialize();
  } catch (const std::exception& e) {
    FUIController->Log(TLogEventType::eventError, e.what());
    FIsReady = false;
  }

  // 9. The pages that show the controller's findings.
  auto* status = new TFrameStatus(
      TStatusValues{FUIController->P3DFolder(), FUIController->P3DVersion(), FUIController->P3DShaderFolder(),
                    FUIController->ShaderCacheFolder(), FUIController->ShaderBackupFolder()},
      FGroupContent->Area());
  // The Status, version-check and change-log frames take indices 2 to 4 after About and comments,
  // matching kPageEntries.
  auto* versionCheck = new TFrameVersionCheck(FServices.Worker, FServices.Opener, FServices.VersionSettings,
                                              FGroupContent->Area());
  auto* changeLog = new TFrameChangeLog(FGroupContent->Area());
  for (QWidget* frame : std::initializer_list<QWidget*>{status, versionCheck, changeLog}) {
    frame->hide();
    FLoadedFrames.emplace_back(frame);
  }

  // 10.
  if (!FIsReady) {
    // Both pages carry the same warning when initialization failed or threw.
    about->ShowWarning(QString::fromUtf8(kInitializationFailedText));
    status->ShowWarning(QString::fromUtf8(kInitializationFailedText));
  }
  // These three commands touch the simulator's files. Their handlers also return early while
  // FIsReady is false, so the shortcut path is covered too.
  for (QAction* action : {ActionPresetApply, ActionClearShaderCache, ActionRestoreOriginalShader})
    action->setEnabled(FIsReady);
  // Refreshes the title again now that Initialize has run after the first call.
  UpdateTitle();
}

// The comment callback is cleared first, so nothing from the frames can reach the controller while
// the window is torn down. The display helpers and the controller go before the frames are
// deleted, and the worker forgets the window last.
TFormMain::~TFormMain() {
  FramePresetComments().OnChanged = nullptr;
  HideFrame();
  FLogButton.reset();
  FGroupContent.reset();
  FCategories.reset();
  FGroups.reset();
  FUIController.reset();
  for (auto& frame : FLoadedFrames) delete frame.data();
  FServices.Worker.SetMainThreadWindow(nullptr);
}

// Indices 0 and 1 exist from step 3 of the constructor on. The Status page exists only after step
// 9, which is why FrameStatus checks the size and returns a pointer.
TFrameAbout& TFormMain::FrameAbout() const { return *static_cast<TFrameAbout*>(FLoadedFrames[0].data()); }
TFramePresetComments& TFormMain::FramePresetComments() const {
  return *static_cast<TFramePresetComments*>(FLoadedFrames[1].data());
}
TFrameStatus* TFormMain::FrameStatus() const {
  return FLoadedFrames.size() > 2 ? static_cast<TFrameStatus*>(FLoadedFrames[2].data()) : nullptr;
}

void TFormMain::BuildForm() {
  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("PanelClient"));
  auto* row = new QHBoxLayout(central);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  FGroupPanel = new QWidget(central);
  FGroupPanel->setObjectName(QStringLiteral("PanelGroups"));
  // The group column is fixed at 220 pixels and the entry column at 255. The content column takes
  // the remaining width through its stretch factor of 1.
  FGroupPanel->setFixedWidth(220);
  SetBackgroundColor(FGroupPanel, colors::kGroupPanel);
  row->addWidget(FGroupPanel);

  auto* entries = new QWidget(central);
  entries->setObjectName(QStringLiteral("PanelEntries"));
  entries->setFixedWidth(255);
  SetBackgroundColor(entries, colors::kEntryPanel);
  auto* entriesLayout = new QVBoxLayout(entries);
  entriesLayout->setContentsMargins(8, 10, 8, 6);
  entriesLayout->setSpacing(6);
  auto* hint = new QLabel(QStringLiteral("Select a category from below"), entries);
  hint->setObjectName(QStringLiteral("labelSelectCategory"));
  SetTextColor(hint, colors::kText);
  entriesLayout->addWidget(hint);
  FCategoryPanel = new QWidget(entries);
  FCategoryPanel->setObjectName(QStringLiteral("PanelCategories"));
  SetBackgroundColor(FCategoryPanel, colors::kEntryPanel);
  // Stretch 1 lets the category list fill the height left between the hint label and the 25-pixel
  // Log button panel.
  entriesLayout->addWidget(FCategoryPanel, 1);
  FLogButtonPanel = new QWidget(entries);
  FLogButtonPanel->setObjectName(QStringLiteral("PanelLogButton"));
  FLogButtonPanel->setFixedHeight(25);
  SetBackgroundColor(FLogButtonPanel, colors::kEntryPanel);
  entriesLayout->addWidget(FLogButtonPanel);
  row->addWidget(entries);

  auto* content = new QWidget(central);
  content->setObjectName(QStringLiteral("PanelContent"));
  SetBackgroundColor(content, Qt::white);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 12, 0, 0);
  column->setSpacing(2);
  FTitle = new QLabel(content);
  FTitle->setObjectName(QStringLiteral("labelTitle"));
  FTitle->setFont(LightFont(25));
  SetTextColor(FTitle, colors::kAccent);
  column->addWidget(FTitle);
  FSubTitle = new QLabel(content);
  FSubTitle->setObjectName(QStringLiteral("labelSubTitle"));
  FSubTitle->setWordWrap(true);
  SetTextColor(FSubTitle, colors::kText);
  column->addWidget(FSubTitle);
  FScrollBox = new QScrollArea(content);
  FScrollBox->setObjectName(QStringLiteral("ScrollBoxContent"));
  FScrollBox->setFrameShape(QFrame::NoFrame);
  SetBackgroundColor(FScrollBox, Qt::white);
  column->addWidget(FScrollBox, 1);

  FLogPanel = new QWidget(content);
  FLogPanel->setObjectName(QStringLiteral("PanelLog"));
  FLogPanel->setFixedHeight(kLogPanelHeight);
  auto* logLayout = new QVBoxLayout(FLogPanel);
  logLayout->setContentsMargins(0, 4, 0, 0);
  logLayout->setSpacing(2);
  auto* logHead = new QHBoxLayout;
  auto* logTitle = MakeHeading(QStringLiteral("LOG"), 16, FLogPanel);
  logTitle->setObjectName(QStringLiteral("labelLog"));
  logHead->addWidget(logTitle);
  logHead->addStretch(1);
  auto* closeLog = new QPushButton(QStringLiteral("X"), FLogPanel);
  closeLog->setObjectName(QStringLiteral("buttonCloseLog"));
  closeLog->setFlat(true);
  closeLog->setFixedSize(24, 22);
  closeLog->setCursor(Qt::PointingHandCursor);
  logHead->addWidget(closeLog);
  logLayout->addLayout(logHead);
  FLog = new QTextEdit(FLogPanel);
  FLog->setObjectName(QStringLiteral("RichEditLog"));
  FLog->setReadOnly(true);
  FLog->setLineWrapMode(QTextEdit::NoWrap);
  FLog->setAcceptRichText(false);
  logLayout->addWidget(FLog, 1);
  column->addWidget(FLogPanel);
  // The log panel starts hidden. OpenLogPanel shows it, and the X button hides it through
  // CloseLogPanel.
  FLogPanel->hide();
  QObject::connect(closeLog, &QPushButton::clicked, this, [this] { CloseLogPanel(); });
  row->addWidget(content, 1);

  setCentralWidget(central);
  // The content display needs FScrollBox, FTitle and FSubTitle, so it is created after all three.
  FGroupContent = std::make_unique<TGroupContentDisplay>(FScrollBox, FTitle, FSubTitle);

  const int menuHeight = menuBar()->sizeHint().height();
  // The window grows by the menu bar's height. For example, a 22-pixel menu bar gives a 989 by 701
  // window.
  resize(kClientWidth, kClientHeight + menuHeight);
  setMinimumSize(660, 580);
  // Centres the window on its screen's available area. This is skipped when no screen is assigned.
  if (QScreen* screen = this->screen()) {
    QRect frame(QPoint(), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

void TFormMain::BuildActions() {
  // Each command action calls its member function inside Guarded, so an exception thrown by a
  // command shows an error box instead of leaving the slot.
  auto make = [this](const char* name, const char* caption, auto handler) {
    auto* action = new QAction(QString::fromUtf8(caption), this);
    action->setObjectName(QString::fromUtf8(name));
    QObject::connect(action, &QAction::triggered, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    addAction(action);
    return action;
  };
  ActionPresetOpen = make("ActionPresetOpen", "Open...", &TFormMain::PresetOpen);
  ActionPresetSave = make("ActionPresetSave", "Save", &TFormMain::PresetSave);
  ActionPresetSaveAs = make("ActionPresetSaveAs", "Save as...", &TFormMain::PresetSaveAs);
  ActionPresetApply = make("ActionPresetApply", "Apply Preset", &TFormMain::PresetApply);
  ActionPresetApply->setShortcut(QKeySequence(Qt::Key_F9));
  ActionClearShaderCache = make("ActionClearShaderCache", "Clear shader cache", &TFormMain::ClearShaderCache);
  ActionRestoreOriginalShader =
      make("ActionRestoreOriginalShader", "Restore original shaders", &TFormMain::RestoreOriginalShaders);
  // Clear Log and Close are plain widget calls and are not wrapped in Guarded.
  ActionClearLog = new QAction(QStringLiteral("Clear Log"), this);
  ActionClearLog->setObjectName(QStringLiteral("ActionClearLog"));
  QObject::connect(ActionClearLog, &QAction::triggered, this, [this] { FLog->clear(); });
  ActionFileClose = new QAction(QStringLiteral("Close"), this);
  ActionFileClose->setObjectName(QStringLiteral("ActionFileClose"));
  QObject::connect(ActionFileClose, &QAction::triggered, this, [this] { close(); });

  QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
  file->setObjectName(QStringLiteral("MenuFile"));
  file->addAction(ActionPresetOpen);
  file->addAction(ActionPresetSave);
  file->addAction(ActionPresetSaveAs);
  file->addSeparator();
  file->addAction(ActionFileClose);
  QMenu* actions = menuBar()->addMenu(QStringLiteral("Actions"));
  actions->setObjectName(QStringLiteral("MenuActions"));
  actions->addAction(ActionPresetApply);
  actions->addSeparator();
  actions->addAction(ActionClearShaderCache);
  actions->addAction(ActionClearLog);
  actions->addSeparator();
  actions->addAction(ActionRestoreOriginalShader);
}

// Only std::exception is caught. Any other exception passes on to the caller.
void TFormMain::Guarded(const std::function<void()>& Command) {
  try {
    Command();
  } catch (const std::exception& e) {
    FServices.Dialogs.ShowMessage(AppTitle, e.what(), TDialogIcon::Error);
  }
}

// Does nothing while there is no controller. For example, the preset "a.ini" with unsaved edits
// gives the title AppTitle + " [a.ini] *".
void TFormMain::UpdateTitle() {
  if (!FUIController) return;
  std::string title = AppTitle;
  const auto& file = FUIController->CurrentPresetFile();
  if (!file.empty()) title += " [" + file.string() + "]";
  if (FUIController->PresetChanged()) title += " *";
  setWindowTitle(QString::fromStdString(title));
  // Save needs a known file. While none is set, only Save as can write a preset.
  ActionPresetSave->setEnabled(!file.empty());
}

// ------------------------------------------------------------------- the log

void TFormMain::LogMessage(TLogEventType LogType, const std::string& Msg) {
  // The cursor is placed at the end of the document, so each message is appended after the newest
  // line.
  QTextCursor cursor(FLog->document());
  cursor.movePosition(QTextCursor::End);
  // A new block is inserted only when the log already has text, so the first message does not
  // start with a blank line.
  const bool first = FLog->document()->isEmpty();
  // An empty message adds an empty line, except at the very start. It does not open the panel or
  // take focus.
  if (Msg.empty()) {
    if (!first) cursor.insertBlock();
    FLog->setTextCursor(cursor);
    return;
  }
  QTextCharFormat format;
  bool open = false;
  switch (LogType) {
    case TLogEventType::eventInfo:
      format.setForeground(Qt::black);
      format.setFontWeight(QFont::Normal);
      break;
    case TLogEventType::eventSuccess:
      format.setForeground(QColor(0, 128, 0));
      format.setFontWeight(QFont::Bold);
      break;
    case TLogEventType::eventWarning:
      format.setForeground(colors::kWarning);
      format.setFontWeight(QFont::Normal);
      // Warnings and errors open the log panel. Info and success messages are only appended.
      open = true;
      break;
    case TLogEventType::eventError:
      format.setForeground(Qt::red);
      format.setFontWeight(QFont::Bold);
      open = true;
      break;
  }
  if (!first) cursor.insertBlock();
  cursor.insertText(QString::fromStdString(Msg), format);
  if (open) OpenLogPanel();
  // Focus moves to the log only after showEvent has run and only when the log can take focus.
  if (FWindowIsReady && FLogPanel->isVisible() && FLog->isEnabled() && FLog->focusPolicy() != Qt::NoFocus)
    FLog->setFocus();
  // Setting the cursor to the end makes the scroll below follow the newest line.
  cursor.movePosition(QTextCursor::End);
  FLog->setTextCursor(cursor);
  ScrollLogToCaret();
}

void TFormMain::ScrollLogToCaret() {
  // From the left edge, so a long line before does not leave the view
  // scrolled sideways past the start of the short ones.
  FLog->horizontalScrollBar()->setValue(0);
  FLog->ensureCursorVisible();
}

void TFormMain::OpenLogPanel() {
  FLogPanel->show();
  // The selection is set only when it is not already 0. If selecting fires OnSelectedChanged, the
  // nested OpenLogPanel finds index 0 and does not select again.
  if (FLogButton && FLogButton->SelectedIndex() != 0) FLogButton->SetSelectedIndex(0);
  if (FWindowIsReady) FLog->setFocus();
  FLog->moveCursor(QTextCursor::End);
  ScrollLogToCaret();
}

void TFormMain::CloseLogPanel() {
  FLogPanel->hide();
  // Index -1 clears the selection, so a later click on Log is a change again and reopens the
  // panel.
  if (FLogButton) FLogButton->SetSelectedIndex(-1);
}

// -------------------------------------------------------- groups and entries

void TFormMain::FillEntries() {
  // Group 0 lists the General pages without checkboxes. Groups 1 to 9 list their tweaks sorted by
  // name, with checkboxes showing Active. Any other index leaves the list empty.
  const int group = FGroups->SelectedIndex();
  std::vector<TCategoryItem> items;
  std::vector<bool> checks;
  if (group == 0) {
    for (const auto& entry : kPageEntries) items.push_back({entry, nullptr});
  } else if (group > 0 && group <= static_cast<int>(FGroupTypes.size())) {
    std::vector<TModification*> tweaks;
    FUIController->ModificationList().GetSortedGroup(FGroupTypes[static_cast<std::size_t>(group - 1)], tweaks);
    for (TModification* tweak : tweaks) {
      items.push_back({tweak->Name(), tweak});
      checks.push_back(tweak->Active());
    }
  }
  FCategories->SetItems(std::move(items));
  FCategories->SetHasCheckboxes(group > 0);
  // The checks are set after checkboxes are enabled, one per tweak in list order. General pages
  // set none.
  for (std::size_t i = 0; i < checks.size(); ++i) FCategories->SetChecked(static_cast<int>(i), checks[i]);
  // An empty list clears the content and hides any page, because no entry can be selected.
  if (FCategories->Items().empty()) {
    FGroupContent->Clear();
    HideFrame();
  } else {
    FCategories->SetSelectedIndex(0);
  }
}

void TFormMain::GroupSelected() { FillEntries(); }

void TFormMain::EntrySelected() {
  // The previous content is cleared first, so a page and a tweak editor never show at the same
  // time.
  FGroupContent->Clear();
  HideFrame();
  const int index = FCategories->SelectedIndex();
  // An index of -1 (no selection) or one out of range leaves the content area empty.
  if (index < 0 || index >= static_cast<int>(FCategories->Items().size())) return;
  const TCategoryItem& item = FCategories->Items()[static_cast<std::size_t>(index)];
  if (FGroups->SelectedIndex() == 0) {
    FGroupContent->SetTitle(item.Text);
    // The page index equals the list index. For example, picking "Status" (index 2) shows
    // FLoadedFrames[2].
    if (index < static_cast<int>(FLoadedFrames.size())) ShowFrame(FLoadedFrames[static_cast<std::size_t>(index)]);
    return;
  }
  // In the tweak groups, each item's Object is the TModification pointer stored by FillEntries.
  auto* tweak = static_cast<TModification*>(item.Object);
  if (!tweak) return;
  FGroupContent->SetTitle(tweak->Name());
  FGroupContent->SetSubTitle(tweak->SubTitle());
  const TParameterList& parameters = FUIController->DisplayParameter(*tweak);
  // The editor reports edits back to the controller by parameter index, through these two
  // callbacks.
  BuildParameterEditor(*tweak, parameters, *FGroupContent,
                       {[this](int i, bool checked) { FUIController->ParameterCheckBoxClicked(i, checked); },
                        [this](int i, const std::string& text) { FUIController->ParameterEditChanged(i, text); }});
}

void TFormMain::CheckedChanged() {
  const auto& items = FCategories->Items();
  // The first pass writes each changed checkbox into its tweak and marks the preset changed only
  // on a real change. The second pass reads Active back, so a refused toggle is unchecked again.
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto* tweak = static_cast<TModification*>(items[i].Object);
    if (!tweak) continue;
    const bool checked = FCategories->Checked(static_cast<int>(i));
    if (tweak->Active() != checked) {
      tweak->SetActive(checked);
      FUIController->SetPresetChanged(true);
    }
  }
  // A tweak may refuse or pull others along: show what the tweaks now hold.
  for (std::size_t i = 0; i < items.size(); ++i)
    if (auto* tweak = static_cast<TModification*>(items[i].Object))
      FCategories->SetChecked(static_cast<int>(i), tweak->Active());
}

void TFormMain::ShowFrame(QWidget* Frame) {
  if (!Frame) return;
  QWidget* area = FGroupContent->Area();
  // The frame sits 5 pixels in from the left and fills the rest of the area. The width is clamped
  // to 0 when the area is narrower than 5 pixels.
  Frame->setGeometry(5, 0, std::max(0, area->width() - 5), area->height());
  AnchorToArea(Frame, true, true);
  Frame->show();
  FVisibleFrame = Frame;
}

void TFormMain::HideFrame() {
  if (FVisibleFrame) FVisibleFrame->hide();
  FVisibleFrame = nullptr;
}

// ------------------------------------------------------------------ commands

bool TFormMain::AskToSaveChanges() {
  // The question is asked only when there are unsaved edits and a preset file to save them to.
  // Edits to an unnamed preset are dropped without asking.
  if (!FUIController->PresetChanged() || FUIController->CurrentPresetFile().empty()) return true;
  switch (FServices.Dialogs.AskYesNoCancel(kPresetChangedCaption, kPresetChangedQuestion, TDialogIcon::Warning)) {
    case TYesNoCancel::Cancel:
      return false;
    case TYesNoCancel::Yes:
      // A failed save returns false, so the caller stops just as it would on Cancel.
      return FUIController->DoSavePreset(FUIController->CurrentPresetFile());
    case TYesNoCancel::No:
      return true;
  }
  // Reached only with a value outside the three cases; it lets the caller go on.
  return true;
}

void TFormMain::PresetOpen() {
  if (!AskToSaveChanges()) return;
  const auto file = FServices.Dialogs.AskOpenPresetFile();
  if (!file) return;
  // On failure only the title is refreshed. The lists and the comment page keep their previous
  // state.
  if (!FUIController->DoOpenPreset(*file)) {
    UpdateTitle();
    return;
  }
  FramePresetComments().SetComment(FUIController->ModificationList().Comment());
  // The changed flag is reset after the comment page is filled, so an open always starts
  // unmodified.
  FUIController->SetPresetChanged(false);
  FillEntries();
  FGroups->SetSelectedIndex(0);
  // After the lists are refilled, group 0 is selected with its second entry, "Preset Comment", so
  // the loaded comment is shown.
  FCategories->SetSelectedIndex(1);
}

void TFormMain::PresetSave() {
  if (FUIController->CurrentPresetFile().empty()) return;
  FUIController->DoSavePreset(FUIController->CurrentPresetFile());
}

void TFormMain::PresetSaveAs() {
  auto file = FServices.Dialogs.AskSavePresetFile();
  if (!file) return;
  // A name without .ini gets the suffix appended, so "night" becomes "night.ini". A name already
  // ending in ".INI" in any case is kept as it is.
  if (!HasIniExtension(*file)) {
    *file += ".ini";
    // The dialog asked about the name without ".ini"; ask about the file that
    // is written.
    std::error_code error;
    // If the existence check fails and sets the error, the file counts as absent and the save goes
    // ahead without asking.
    if (std::filesystem::exists(*file, error) &&
        !FServices.Dialogs.AskYesNo(AppTitle, file->filename().string() + " already exists.\r\nDo you want to replace it?",
                                    TDialogIcon::Warning))
      return;
  }
  FUIController->DoSavePreset(*file);
}

void TFormMain::PresetApply() {
  if (!FIsReady) return;
  // A failed integrity check stops the command before anything is applied.
  if (!FUIController->VerifyShaderIntegrity()) return;
  bool success = false;
  bool hasDynamicReflections = false;
  // The cache is cleared and the log opened whether the apply returns or throws. The exception is
  // rethrown so that Guarded still reports it.
  try {
    FUIController->DoApplyPreset(success, hasDynamicReflections);
  } catch (...) {
    FUIController->DoClearShaderCache();
    OpenLogPanel();
    throw;
  }
  FUIController->DoClearShaderCache();
  OpenLogPanel();
  // The scan runs only after a successful apply and is told whether dynamic reflections are on.
  if (success) PostApplyScan(hasDynamicReflections);
}

void TFormMain::ClearShaderCache() {
  if (!FIsReady) return;
  FUIController->DoClearShaderCache();
}

void TFormMain::RestoreOriginalShaders() {
  if (!FIsReady) return;
  // On failure the log is opened to show the reason. On success the cache is cleared and the scan
  // runs with false.
  if (!FUIController->DoRestoreShaders()) {
    OpenLogPanel();
    return;
  }
  FUIController->DoClearShaderCache();
  PostApplyScan(false);
}

void TFormMain::PostApplyScan(bool IsEnabled) {
  // The window and the scanner live on this stack frame. The scanner runs when the window calls
  // OnExecute, and OnScanFinished receives it after ShowModal returns, before either is destroyed.
  TFormPostApply window(this);
  TAircraftScanner scanner(window, IsEnabled,
                           TScanServices{FServices.Environment, FServices.Dialogs, FServices.Opener,
                                         FServices.ProgramFolder, &FServices.Worker});
  window.OnExecute = [&scanner] { scanner.Execute(); };
  window.ShowModal();
  if (OnScanFinished) OnScanFinished(scanner);
}

// ------------------------------------------------------------------- events

void TFormMain::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  // From here on, LogMessage and OpenLogPanel may move focus to the log.
  FWindowIsReady = true;
  // The log was filled while the window had no size yet.
  QMetaObject::invokeMethod(this, [this] { ScrollLogToCaret(); }, Qt::QueuedConnection);
}

void TFormMain::closeEvent(QCloseEvent* Event) {
  bool canClose = true;
  // Guarded turns an exception from saving into an error box. canClose then keeps its initial
  // true, so a throw still lets the window close.
  Guarded([&] { canClose = AskToSaveChanges(); });
  if (canClose)
    Event->accept();
  else
    Event->ignore();
}

}  // namespace brelvan::ui
