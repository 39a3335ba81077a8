/*
 * Binds the game object and the map to scripts. kSource is the text of the script unit, and
 * kMethods maps each of its external routines, by key, to a native routine. kClasses ties the
 * native classes to their script names. A map made by TVEMap.Create is kept as a TMapKeep, which
 * stores any engine data handle the script later writes. GetEngineData returns that stored handle
 * ahead of the map's own data. RegisterScriptUnit passes the source and both binders, which read
 * the shared Table, to VeskRegisterModuleUnits.
 */
#include "Engine/bindings/VeskScriptApiGame.h"

#include <cstdint>
#include <memory>
#include <string>

#include "Engine/engine/VEEngineData.h"
#include "Engine/engine/VEMapRender.h"
#include "Engine/foundation/io/VEURL.h"
#include "Engine/context/VERenderContext.h"
#include "Engine/engine/scene/VEGameObject.h"
#include "Engine/engine/scene/VELevel.h"
#include "Engine/engine/VEDecals.h"
#include "Engine/component/VEScript.h"
#include "Engine/bindings/VeskApiFrame.h"
#include "Engine/bindings/VeskRenderRows.h"
#include "Engine/bindings/VeskScriptApi.h"
#include "Engine/bindings/VeskScriptApiContext.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace VeskApiClasses {
// "Vesk.System.Game"
const TQelNativeClass GameObject{"TVEGameObject", &TVEScript::ComponentObjectClass()};
// The script's TVEMap class has GameObject as its parent class, so class checks that accept a game
// object also accept a map handle.
const TQelNativeClass Map{"TVEMap", &GameObject};
}  // namespace VeskApiClasses

namespace veskScriptApiGame {

namespace {

// Each external routine here is matched by a row in kMethods. The row's key is the class, a dot,
// the routine name and a bracketed index. Property accessors carry a leading '|' in that key.
constexpr std::u16string_view kSource = uR"(unit Vesk.System.Game;

interface

uses
  Vesk.System.Context, Vesk.System.Types;

type
  EVELoadingException = class(EException)
  end;

  TVEGameObject = class(TExternalObject)
  private
    function GetRenderContext: TVERenderContext; external;
    function GetDefaultUrl: TVEURL; external;
    procedure SetDefaultUrl(const Value: TVEURL); external;
    function GetEngineData: TVEEngineData; external;
    procedure SetEngineData(const Value: TVEEngineData); external;
    function GetNeedUpdate: Boolean; external;
    procedure SetNeedUpdate(const Value: Boolean); external;
  public
    procedure Initialize; external;
    procedure Update; external;
    procedure Render; external;
    function LoadFromURL(const URL: string): Boolean; external;
    procedure Close; external;
    property RenderContext: TVERenderContext read GetRenderContext;
    property DefaultUrl: TVEURL read GetDefaultUrl write SetDefaultUrl;
    property EngineData: TVEEngineData read GetEngineData write SetEngineData;
    property NeedUpdate: Boolean read GetNeedUpdate write SetNeedUpdate;
  end;

implementation

end.
)";

using D = TQelExecutionData;
using U32 = std::uint32_t;
using K = TQelRowKind;
using Game = TVEGameObject;

// A map the script made. The engine data a script wrote is kept as its
// handle, so a freed one reads as a stale handle; the map keeps working on
// its own.
struct TMapKeep final : TVeskOnContext<TVEMap> {
  // Set only by SetEngineData. While it is false, GetEngineData hands out a handle to the object's
  // own engine data instead of EngineData.
  bool EngineDataWritten = false;
  // The handle exactly as the script passed it. GetEngineData returns it unchanged, so the script
  // gets back the same handle it stored.
  U32 EngineData = 0;
};

namespace game {
// URLs from scripts: a "file" URL must pass the script file policy; a text
// without a scheme names no folder and goes on as it is.
bool LoadFromURL(D& d, U32 self, const std::u16string& url) {
  // Resolves and class-checks self before the URL is looked at.
  Game& g = *VeskObject<Game>(d, self);
  const std::string text = EncodeUTF8(url);
  if (text.find("://") != std::string::npos && !VeskScriptMayRead(TVEURLHelper::Parse(text))) return false;
  return g.LoadFromURL(text);
}
// Wraps the game object's render context pointer as a handle of the RenderContext host class.
U32 GetRenderContext(D& d, U32 self) {
  return QelHostHandle(d, VeskObject<Game>(d, self)->RenderContext(), VeskApiClasses::RenderContext);
}
TVEURL GetDefaultUrl(Game& g) { return g.DefaultUrl; }
void SetDefaultUrl(Game& g, TVEURL url) { g.DefaultUrl = std::move(url); }
U32 GetEngineData(D& d, U32 self) {
  Game& g = *VeskObject<Game>(d, self);
  // A map whose script wrote engine data gets that stored handle back. Any other object, or one
  // not kept as a TMapKeep, gets a handle to its own EngineData.
  if (const TMapKeep* keep = VeskKeptAs<TMapKeep>(d, self); keep && keep->EngineDataWritten) return keep->EngineData;
  return QelHostHandle(d, &g.EngineData(), VeskApiClasses::EngineData);
}
void SetEngineData(D& d, U32 self, U32 data) {
  // Called only for its check that self is a game object; the returned pointer is not used.
  VeskObject<Game>(d, self);
  VeskObject<TVEEngineData>(d, data, true);  // the class check
  TMapKeep* keep = VeskKeptAs<TMapKeep>(d, self);
  // Only objects made through TVEMap.Create are kept as TMapKeep. Writing engine data on any other
  // game object therefore throws InvalidPointer.
  if (!keep) throw EQelHostError(QelHostClasses::InvalidPointer, "The object belongs to another owner");
  // Both fields change only after every check has passed, so a failing call leaves the earlier
  // written value in place.
  keep->EngineDataWritten = true;
  keep->EngineData = data;
}
}  // namespace game

namespace map {
U32 Create(D& d, U32 context) {
  // VeskKeepOnContext builds the map from the render context that the handle names, using the
  // lambda. It keeps the map as a TMapKeep, which is what SetEngineData and GetEngineData later
  // look up.
  return VeskKeepOnContext<TMapKeep>(d, context, VeskApiClasses::Map,
                                     [](TVERenderContext* ctx) { return std::make_unique<TVEMap>(ctx); });
}
void InitializeIndirectLight(TVEMap& m, std::int32_t value) { m.InitializeIndirectLight(value); }
// The next three return addresses of parts inside the map itself; nothing is copied.
TVEDynamicDecalLib* GetDecalManager(TVEMap& m) { return &m.DecalManager(); }
TVELevel* GetLevel(TVEMap& m) { return &m.Level(); }
TVEMapRender* GetMapRender(TVEMap& m) { return &m.MapRender(); }
}  // namespace map

// Rows come in three shapes. VeskMember binds a member function directly. VeskRecordRow wraps a
// free function that takes the object by reference. A braced row names a native that receives the
// execution data and raw handles, used where the row must check or return handles.
constexpr TQelMethodRow kMethods[] = {
    // TVEGameObject
    VeskMember<&Game::Initialize>(u"TVEGameObject.Initialize[0]", K::VirtualCall),
    VeskMember<&Game::Update>(u"TVEGameObject.Update[0]", K::VirtualCall),
    VeskMember<&Game::Render>(u"TVEGameObject.Render[0]", K::VirtualCall),
    {u"TVEGameObject.LoadFromURL[0]", K::VirtualCall, &VeskNative<&game::LoadFromURL>},
    VeskMember<&Game::Close>(u"TVEGameObject.Close[0]", K::VirtualCall),
    {u"TVEGameObject.|GetRenderContext[0]", K::FieldRead, &VeskNative<&game::GetRenderContext>},
    VeskRecordRow<&game::GetDefaultUrl>(u"TVEGameObject.|GetDefaultUrl[0]", K::RecordValue),
    VeskRecordRow<&game::SetDefaultUrl>(u"TVEGameObject.|SetDefaultUrl[0]", K::RecordValue),
    {u"TVEGameObject.|GetEngineData[0]", K::FieldRead, &VeskNative<&game::GetEngineData>},
    {u"TVEGameObject.|SetEngineData[0]", K::FieldWrite, &VeskNative<&game::SetEngineData>},
    VeskFieldRead<&Game::NeedUpdate>(u"TVEGameObject.|GetNeedUpdate[0]"),
    VeskFieldWrite<&Game::NeedUpdate>(u"TVEGameObject.|SetNeedUpdate[0]"),
    // TVEMap
    {u"TVEMap.Create[0]", K::Constructor, &VeskNative<&map::Create>},
    VeskRecordRow<&map::InitializeIndirectLight>(u"TVEMap.InitializeIndirectLight[0]", K::Forward),
    VeskMember<&TVEMap::ClearIndirectLightData>(u"TVEMap.ClearIndirectLightData[0]"),
    VeskMember<&TVEMap::AddIndirectLight>(u"TVEMap.AddIndirectLight[0]"),
    VeskMember<&TVEMap::PrepareIndirectLightData>(u"TVEMap.PrepareIndirectLightData[0]"),
    VeskRecordRow<&map::GetDecalManager>(u"TVEMap.|GetDecalManager[0]", K::FieldRead),
    VeskRecordRow<&map::GetLevel>(u"TVEMap.|GetLevel[0]", K::FieldRead),
    VeskRecordRow<&map::GetMapRender>(u"TVEMap.|GetMapRender[0]", K::FieldRead),
    {u"TVEMap.|GetOnProgress[0]", K::EventRead, &VeskNative<&VeskGameEvents::GetOnProgress>},
    {u"TVEMap.|SetOnProgress[0]", K::EventWrite, &VeskNative<&VeskGameEvents::SetOnProgress>},
    VeskMember<&TVEMap::LightUpdates>(u"TVEMap.|GetLightUpdates[0]"),
    VeskMember<&TVEMap::DrawCalls>(u"TVEMap.|GetDrawCalls[0]"),
    VeskMember<&TVEMap::DrawnVertice>(u"TVEMap.|GetDrawnVertice[0]"),
    VeskMember<&TVEMap::ModelsRendered>(u"TVEMap.|GetModelsRendered[0]"),
};

// Pairs each native class with the script class name it binds to.
constexpr TQelClassRow kClasses[] = {
    {&VeskApiClasses::GameObject, u"TVEGameObject"},
    {&VeskApiClasses::Map, u"TVEMap"},
};

}  // namespace

// Shared by BindMethods and BindClasses: module name, method rows and class rows.
const TQelModuleTable Table{kModule, kMethods, kClasses, {}};

std::u16string_view GetScriptSource() { return kSource; }
void BindMethods(TQelRunAccess& access) { QelBindMethodTable(access, Table); }
void BindClasses(TQelRunAccess& access) { QelBindClassTable(access, Table); }

// Hands the unit's source text and both binders to the registry under kModule.
void RegisterScriptUnit() { VeskRegisterModuleUnits(kModule, GetScriptSource(), BindMethods, BindClasses); }

}  // namespace veskScriptApiGame

namespace VeskGameEvents {
// OnProgress(Sender, Step).
TQelNativeMethodPointer GetOnProgress(TQelExecutionData& d, std::uint32_t self) {
  // Reads the OnProgress notify of the map behind self, as a method pointer the script can hold.
  return VeskGetNotify<TVEMap, &TVEMap::OnProgress>(d, self);
}
void SetOnProgress(TQelExecutionData& d, std::uint32_t self, TQelNativeMethodPointer pointer) {
  // Stores the script's method pointer as the map's OnProgress notify.
  VeskSetNotify<TVEMap, &TVEMap::OnProgress>(d, self, pointer);
}
}  // namespace VeskGameEvents

}  // namespace vesk
