#pragma once
// The visual style "Light", shared with Lumvex.
#include "platform/widgets/light_style.h"

namespace brelvan::ui {

using platform::widgets::ApplyLightStyle;
using platform::widgets::LightStyleSheet;

}  // namespace brelvan::ui
