#pragma once
// The log window and the log context that writes into it. The window is
// made hidden at start-up and nothing in the program shows it, so lines are
// kept only while someone has it open.
#include <QWidget>
#include <string>

#include "content/model/log_context.h"

class QPlainTextEdit;

namespace lumvex::ui {

class TFormLog final : public QWidget {
 public:
  // The first window made becomes the one the log writes to.
  explicit TFormLog(QWidget* Parent = nullptr);
  ~TFormLog() override;

  QPlainTextEdit* memoLog = nullptr;
};

// The program's one log window, or null.
TFormLog* FormLog();

// Appends Text as one line while the log window is visible; drops it otherwise.
void AppendToLogWindow(const std::string& Text);

class TWindowLogContext final : public content::TLogContext {
 public:
  void Log(const std::string& msg) override { AppendToLogWindow(msg); }
};

}  // namespace lumvex::ui
