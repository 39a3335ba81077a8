#pragma once
// Message boxes as the controller and the aircraft scan ask for them; the
// interface is shared with Lumvex.
#include "platform/dialogs.h"

namespace brelvan {

using platform::TDialogIcon;
using platform::TDialogService;

}  // namespace brelvan
