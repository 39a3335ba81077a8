/*
 * Builds the log window: one read-only text box with no wrapping, set in a separate top-level
 * window. A guarded pointer to the first window made lets FormLog and AppendToLogWindow reach it
 * from anywhere.
 */
#include "ui/FormLog.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace lumvex::ui {

namespace {

constexpr int kClientWidth = 640;
constexpr int kClientHeight = 324;

// QPointer turns null when the window is destroyed, so later appends are dropped instead of
// touching a freed widget.
QPointer<TFormLog> gFormLog;

}  // namespace

TFormLog::TFormLog(QWidget* Parent) : QWidget(Parent, Qt::Window) {
  setObjectName(QStringLiteral("FormLog"));
  setWindowTitle(QStringLiteral("Log"));
  // A title bar with the maximise button only: no system menu, no close or
  // minimise button.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint);
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(8);
  setFont(font);
  resize(kClientWidth, kClientHeight);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  memoLog = new QPlainTextEdit(this);
  memoLog->setObjectName(QStringLiteral("memoLog"));
  memoLog->setReadOnly(true);
  memoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  memoLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(memoLog);

  // A second window leaves the first in place while the first still exists.
  if (!gFormLog) gFormLog = this;
}

TFormLog::~TFormLog() = default;

TFormLog* FormLog() { return gFormLog.data(); }

void AppendToLogWindow(const std::string& Text) {
  TFormLog* window = FormLog();
  // Lines that arrive while the window is hidden are dropped, not kept for later.
  if (!window || !window->isVisible()) return;
  window->memoLog->appendPlainText(QString::fromStdString(Text));
}

}  // namespace lumvex::ui
