#include "ui/Program.h"

#include <QApplication>
#include <memory>

#include "Engine/engine/VEDeferredPasses.h"
#include "Engine/engine/VEEngineVersion.h"
#include "Engine/engine/collision/VEWorldServices.h"
#include "Engine/gui/VEGUIBase.h"
#include "Engine/engine/models/VEMD3Character.h"
#include "Engine/engine/models/VEModelImporter.h"
#include "Engine/engine/VEEffectPasses.h"
#include "Engine/engine/scene/VEAnimationSequence.h"
#include "Engine/engine/scene/VEFlowNodes.h"
#include "Engine/engine/scene/VELObject.h"
#include "Engine/engine/scene/VEMapSector.h"
#include "Engine/engine/scene/VELObjects.h"
#include "Engine/engine/scene/VELCurves.h"
#include "Engine/engine/scene/VELLights.h"
#include "Engine/engine/scene/VELCSG.h"
#include "Engine/engine/scene/VELPrimitives.h"
#include "Engine/qel/QelScriptInvokation.h"
#include "Engine/scriptlib/QelScriptLibrary.h"
#include "Engine/bindings/VeskScriptApi.h"
#include "QelQtDispatcher.h"
#include "platform/widgets/light_style.h"
#include "platform/widgets/message_box.h"
#include "ui/FormLog.h"
#include "ui/FormMain.h"

namespace lumvex::ui {

TEngineStart::TEngineStart() {
  vesk::RegisterEngineRenderPasses(vesk::DeferredRenderPassKinds());
  vesk::VeskVersionInitialization();
  vesk::RegisterGUIItemClasses();
  // Flow node kinds, before any graph loads.
  vesk::RegisterFlowEventNodes();
  // Level object kinds, before any level or object file loads; later modules after this one.
  vesk::RegisterLevelObjectClasses();
  vesk::RegisterSceneObjectClasses();
  vesk::RegisterAnimationClasses();
  // The world services' level object kinds and factories, after the scene's.
  vesk::RegisterWorldServices();
  // Level lights and curve objects.
  vesk::RegisterLevelLightClasses();
  vesk::RegisterCurveObjectClasses();
  vesk::RegisterCSGObjectClasses();
  // Primitive creators, after every level object kind they make.
  vesk::RegisterPrimitiveCreators();
  // Model importers by extension: the base, OBJ, vskmodel.
  vesk::RegisterModelImporters();
  // The animated model kinds ("md3") and the MD3 normal table.
  vesk::RegisterMD3Models();
  // The script library's modules, bound to the images that use them.
  vesk::QelRegisterScriptLibrary();
  // The engine binding modules after the library's.
  vesk::VeskRegisterScriptApi();
  vesk::TQelScriptInvokation::SetDispatcher(std::make_shared<TQelQtDispatcher>());
}

// The dispatcher's object lives in the application's thread and must not
// outlive the application.
TEngineStart::~TEngineStart() { vesk::TQelScriptInvokation::SetDispatcher(nullptr); }

int RunProgram(QApplication& App, TProgramServices Services) {
  platform::widgets::ApplyLightStyle(App);
  std::unique_ptr<TFormMain> window;
  try {
    window = std::make_unique<TFormMain>(
        TFormMainServices{Services.Environment, Services.Dialogs, Services.ProgramFolder});
  } catch (const EStartupFailed&) {
    return kStartupFailedExitCode;
  }
  if (auto* dialogs = dynamic_cast<platform::widgets::TQtDialogService*>(&Services.Dialogs))
    dialogs->SetOwner(window.get());
  // Made after the main window, hidden; it lives as long as the program.
  TFormLog log;
  window->show();
  const int result = QApplication::exec();
  // The model and everything on it go before the log and the engine's singletons.
  window.reset();
  return result;
}

}  // namespace lumvex::ui
