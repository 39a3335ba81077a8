#pragma once
// The visual style "Light", a style sheet shipped inside the program.
#include <QString>

class QApplication;

namespace brelvan::ui {

// The sheet's text; empty when the resource is missing.
QString LightStyleSheet();
// Fonts and the style sheet for the whole application.
void ApplyLightStyle(QApplication& App);

}  // namespace brelvan::ui
