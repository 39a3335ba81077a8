#include "ui/Style.h"

#include <QApplication>
#include <QFile>
#include <QFont>

#include "ui/UIManager.h"

// The resource lives in this static library; the linker keeps it only when
// something asks for it.
static void InitBrelvanResources() { Q_INIT_RESOURCE(brelvan); }

namespace brelvan::ui {

QString LightStyleSheet() {
  InitBrelvanResources();
  QFile file(QStringLiteral(":/styles/Light.qss"));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  return QString::fromUtf8(file.readAll());
}

void ApplyLightStyle(QApplication& App) {
  InstallFontFallbacks();
  QFont font(QStringLiteral("Segoe UI"));
  font.setPointSize(9);
  App.setFont(font);
  App.setStyleSheet(LightStyleSheet());
}

}  // namespace brelvan::ui
