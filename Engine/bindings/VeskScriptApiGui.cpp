/*
 * Binds the GUI library to six script units, whose source texts GetScriptSource picks by order,
 * through one method table and one class table. Every object handed to a script becomes a handle
 * of its own run-time class, chosen by DynamicClass. Items a script makes without a parent belong
 * to a per-run-time TVeskGUIKeeper and are freed with it. Colour functions and shapes a script
 * makes sit in a TVeskGivable. When the script gives one to an engine object, it is moved there;
 * one owned elsewhere is copied instead. Event handlers are TVeskGUIEvent values holding only a
 * weak reference to the keeper, so they call nothing once their run time is gone.
 */
#include "Engine/bindings/VeskScriptApiGui.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "Engine/gui/VEGUIBase.h"
#include "Engine/gui/VEGUIControls.h"
#include "Engine/gui/VEGUIEdit.h"
#include "Engine/gui/VEGUIEvents.h"
#include "Engine/gui/VEGUIFace.h"
#include "Engine/gui/VEGUIFaceColor.h"
#include "Engine/gui/VEGUIListControls.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/qel/QelBaseTypes.h"
#include "Engine/qel/QelMethodPointer.h"
#include "Engine/scriptlib/QelSystemUnit.h"
#include "Engine/bindings/VeskApiFrame.h"
#include "Engine/bindings/VeskApiGuiSources.h"
#include "Engine/bindings/VeskScriptApi.h"

namespace vesk {

namespace VeskGuiClasses {
// The colour function classes form a tree rooted here, mirrored by the order of the casts in
// DynamicClass.
const TQelNativeClass ColorFunction{"TVEGUIColorFunction", &QelHostClasses::Object};
const TQelNativeClass StaticColorFunction{"TVEGUIStaticColorFunction", &ColorFunction};
const TQelNativeClass VerticalGradientColor{"TVEGUIVerticalGradientColor", &ColorFunction};
const TQelNativeClass HorizontalGradientColor{"TVEGUIHorizontalGradientColor", &ColorFunction};
const TQelNativeClass ColorModifier{"TVEGUIColorModifier", &ColorFunction};
// Both fades sit under ColorModifier, so handles of a fade pass where a modifier is expected.
const TQelNativeClass HorizontalColorFade{"TVEGUIHorizontalColorFade", &ColorModifier};
const TQelNativeClass VerticalColorFade{"TVEGUIVerticalColorFade", &ColorModifier};
const TQelNativeClass PlaneTexCoords{"TVEGUIPlaneTexCoords", &QelHostClasses::Object};
const TQelNativeClass RenderFace{"TVEGUIRenderFace", &QelHostClasses::Object};
// RenderRectangle is under RenderFace, and RenderRoundRectangle is under RenderRectangle, matching
// the cast order in DynamicClass for shapes.
const TQelNativeClass RenderRectangle{"TVEGUIRenderRectangle", &RenderFace};
const TQelNativeClass RenderRoundRectangle{"TVEGUIRenderRoundRectangle", &RenderRectangle};
const TQelNativeClass FaceState{"TVEGUIFaceState", &QelHostClasses::Object};
const TQelNativeClass Face{"TVEGUIFace", &QelHostClasses::Object};
const TQelNativeClass Items{"TVEGUIItems", &QelHostClasses::Object};
const TQelNativeClass EventHandler{"TVEGUIEventHandler", &QelHostClasses::Object};
const TQelNativeClass Renderer{"TVEGUIRenderer", &QelHostClasses::Object};
const TQelNativeClass PopupMenuItem{"TVEGUIPopupMenuItem", &QelHostClasses::Object};
const TQelNativeClass PopupMenuItemList{"TVEGUIPopupMenuItemList", &QelHostClasses::Object};
const TQelNativeClass ListBoxList{"TVEGUIListBoxList", &QelHostClasses::Object};
}  // namespace VeskGuiClasses

// Specialises TQelHostType so that Handle and the generic rows know the script class of each C++
// type. The macro is undefined right after its use.
#define VX_GUI_HOST(Type, Cls)                                  \
  template <>                                                   \
  struct TQelHostType<Type> {                                   \
    static const TQelNativeClass& Class() { return Cls; }       \
  };
// The item class comes from a function of the GUI library rather than a global, as the class table
// also notes.
VX_GUI_HOST(TVEGUIItem, GUIItemHostClass())
VX_GUI_HOST(TVEGUIPopupControl, GUIHostClasses::PopupControl)
VX_GUI_HOST(TVEGUIManager, GUIHostClasses::Manager)
VX_GUI_HOST(TVEGUIPanel, GUIHostClasses::Panel)
VX_GUI_HOST(TVEGUILabel, GUIHostClasses::Label)
VX_GUI_HOST(TVEGUIButton, GUIHostClasses::Button)
VX_GUI_HOST(TVEGUIProgressBar, GUIHostClasses::ProgressBar)
VX_GUI_HOST(TVEGUIEdit, GUIHostClasses::Edit)
VX_GUI_HOST(TVEGUIPopupMenu, GUIHostClasses::PopupMenu)
VX_GUI_HOST(TVEGUIListBoxRow, GUIHostClasses::ListBoxRow)
VX_GUI_HOST(TVEGUIListBox, GUIHostClasses::ListBox)
VX_GUI_HOST(TVEGUIColorFunction, VeskGuiClasses::ColorFunction)
VX_GUI_HOST(TVEGUIStaticColorFunction, VeskGuiClasses::StaticColorFunction)
VX_GUI_HOST(TVEGUIVerticalGradientColor, VeskGuiClasses::VerticalGradientColor)
VX_GUI_HOST(TVEGUIHorizontalGradientColor, VeskGuiClasses::HorizontalGradientColor)
VX_GUI_HOST(TVEGUIColorModifier, VeskGuiClasses::ColorModifier)
VX_GUI_HOST(TVEGUIHorizontalColorFade, VeskGuiClasses::HorizontalColorFade)
VX_GUI_HOST(TVEGUIVerticalColorFade, VeskGuiClasses::VerticalColorFade)
VX_GUI_HOST(TVEGUIPlaneTexCoords, VeskGuiClasses::PlaneTexCoords)
VX_GUI_HOST(TVEGUIRenderFace, VeskGuiClasses::RenderFace)
VX_GUI_HOST(TVEGUIRenderRectangle, VeskGuiClasses::RenderRectangle)
VX_GUI_HOST(TVEGUIRenderRoundRectangle, VeskGuiClasses::RenderRoundRectangle)
VX_GUI_HOST(TVEGUIFaceState, VeskGuiClasses::FaceState)
VX_GUI_HOST(TVEGUIFace, VeskGuiClasses::Face)
VX_GUI_HOST(TVEGUIItems, VeskGuiClasses::Items)
VX_GUI_HOST(TVEGUIEventHandler, VeskGuiClasses::EventHandler)
VX_GUI_HOST(TVEGUIRenderer, VeskGuiClasses::Renderer)
VX_GUI_HOST(TVEGUIPopupMenuItem, VeskGuiClasses::PopupMenuItem)
VX_GUI_HOST(TVEGUIPopupMenuItemList, VeskGuiClasses::PopupMenuItemList)
VX_GUI_HOST(TVEGUIListBoxList, VeskGuiClasses::ListBoxList)
#undef VX_GUI_HOST

namespace veskScriptApiGui {

namespace {

using D = TQelExecutionData;
using U32 = std::uint32_t;
using K = TQelRowKind;
using V2 = TGLVectorf2;
using V3 = TGLVectorf3;
using V4 = TGLVectorf4;
using Str = std::string;
using WStr = std::u16string;
using CF = TVEGUIColorFunction;
using Item = TVEGUIItem;

// Host classes by the object's own class -------------------------------------------------

const TQelNativeClass& DynamicClass(const Item& i) { return GUIHostClassOf(i); }
// Tests from the deepest classes up. If a fade also casts to TVEGUIColorModifier, the earlier test
// still gives it its own class. A function matching none of the casts gets the base ColorFunction
// class.
const TQelNativeClass& DynamicClass(const CF& f) {
  namespace C = VeskGuiClasses;
  if (dynamic_cast<const TVEGUIHorizontalColorFade*>(&f)) return C::HorizontalColorFade;
  if (dynamic_cast<const TVEGUIVerticalColorFade*>(&f)) return C::VerticalColorFade;
  if (dynamic_cast<const TVEGUIColorModifier*>(&f)) return C::ColorModifier;
  if (dynamic_cast<const TVEGUIVerticalGradientColor*>(&f)) return C::VerticalGradientColor;
  if (dynamic_cast<const TVEGUIHorizontalGradientColor*>(&f)) return C::HorizontalGradientColor;
  if (dynamic_cast<const TVEGUIStaticColorFunction*>(&f)) return C::StaticColorFunction;
  return C::ColorFunction;
}
const TQelNativeClass& DynamicClass(const TVEGUIRenderFace& s) {
  // The round rectangle is tested before the plain rectangle, for the same deepest-first reason.
  // Any other shape gets RenderFace.
  if (dynamic_cast<const TVEGUIRenderRoundRectangle*>(&s)) return VeskGuiClasses::RenderRoundRectangle;
  if (dynamic_cast<const TVEGUIRenderRectangle*>(&s)) return VeskGuiClasses::RenderRectangle;
  return VeskGuiClasses::RenderFace;
}
// True for the three families whose handle class is chosen from the object at run time rather than
// from TQelHostType.
template <class T>
inline constexpr bool kDynamic =
    std::is_base_of_v<Item, T> || std::is_base_of_v<CF, T> || std::is_base_of_v<TVEGUIRenderFace, T>;

template <class T>
U32 Handle(D& d, T* o) {
  // For dynamic types, a null pointer becomes handle 0 and any other pointer gets its run-time
  // class. Other types use the fixed class from TQelHostType. A TVEGUIButton returned as Item*,
  // for example, still gets the Button class.
  if constexpr (kDynamic<T>) return o ? QelHostHandle(d, o, DynamicClass(*o)) : 0;
  else return QelHostHandle(d, o, TQelHostType<T>::Class());
}

// A routine over the receiver and values (the frame's slots); objects the
// host owns come back as handles of their own class.
template <class R, class... A>
std::unique_ptr<TQelNativeRoutine> MakeGuiRoutine(R (*f)(A...)) {
  using U = std::remove_cv_t<std::remove_pointer_t<R>>;
  // Only functions returning a pointer to a dynamic type are wrapped by hand: the routine returns
  // a U32 handle built by Handle. Every other signature goes to api_row::MakeRoutineOf unchanged.
  if constexpr (std::is_pointer_v<R> && kDynamic<U>) {
    return QelNativeOnData(std::function<U32(D&, typename api_row::Slot<A>::W...)>(
        [f](D& d, typename api_row::Slot<A>::W... w) -> U32 {
          TVeskCallPins pins;
          // The const_cast lets functions that return const pointers reach Handle, which takes a
          // non-const pointer.
          return Handle(d, const_cast<U*>(api_row::Invoke(f, d, std::move(w)...)));
        }));
  } else {
    return api_row::MakeRoutineOf(f);
  }
}
// GuiRoutine splits the type of F into return and argument types, so Row can name a factory with F
// as a template argument.
template <class Sig>
struct GuiRoutine;
template <class R, class... A>
struct GuiRoutine<R (*)(A...)> {
  template <auto F>
  static std::unique_ptr<TQelNativeRoutine> Make() {
    return MakeGuiRoutine(static_cast<R (*)(A...)>(F));
  }
};
template <auto F>
constexpr TQelMethodRow Row(std::u16string_view key, TQelRowKind kind = K::Forward) {
  // Rows built here default to K::Forward; the caller passes another kind where the script side
  // needs one.
  return {key, kind, &GuiRoutine<decltype(F)>::template Make<F>};
}
// A row of a hand-written native.
template <auto F>
constexpr TQelMethodRow Logic(std::u16string_view key, TQelRowKind kind = K::Logic) {
  // For natives that take the execution data and raw handles, needed where a row checks ownership,
  // moves objects or writes records.
  return {key, kind, &VeskNative<F>};
}

// The run time's share of the GUI ---------------------------------------------------------

// Per run time: the items it owns (made or taken without a parent) and the
// liveness its event handlers watch. Kept in the run time under a hidden
// handle, so it goes with the run time: its items are freed, and handlers
// it installed on items the host keeps call nothing any more.
struct TVeskGUIKeeper final : TQelHostObject {
  // The run time this keeper serves; also the key of its entry in Keepers().
  D* Data = nullptr;
  // Refs to items the run time owns. A ref reads null once its item is freed anywhere, so dead
  // entries are harmless until pruned.
  std::vector<TVEGUIItemRef> Owned;
  // Own prunes dead refs when the list reaches this size, then sets the next limit to twice the
  // survivors, but never below 64. With 64 entries and 10 alive, 10 remain and the limit stays 64.
  // With 100 alive, the next limit is 200.
  std::size_t PruneAt = 64;
  ~TVeskGUIKeeper();
  void Own(Item* item) {
    if (Owned.size() >= PruneAt) {
      std::erase_if(Owned, [](const TVEGUIItemRef& r) { return !r.Get(); });
      PruneAt = std::max<std::size_t>(64, Owned.size() * 2);
    }
    Owned.emplace_back(item);
  }
  bool Holds(const Item* item) const {
    // A linear scan; a freed item's ref never matches a live pointer.
    return std::any_of(Owned.begin(), Owned.end(), [item](const TVEGUIItemRef& r) { return r.Get() == item; });
  }
};

// Guards Keepers(), which any run time may touch when it makes or drops its keeper.
std::mutex gKeepersLock;
// A function-local static, so the map exists on first use. It holds weak refs only, so it never
// keeps a keeper alive.
std::map<const D*, std::weak_ptr<TVeskGUIKeeper>>& Keepers() {
  static std::map<const D*, std::weak_ptr<TVeskGUIKeeper>> keepers;
  return keepers;
}

TVeskGUIKeeper::~TVeskGUIKeeper() {
  {
    std::lock_guard<std::mutex> l(gKeepersLock);
    const auto it = Keepers().find(Data);
    // The entry is erased only if it has expired. A newer keeper for a run time at the same
    // address may already occupy the slot, and it must stay.
    if (it != Keepers().end() && it->second.expired()) Keepers().erase(it);
  }
  // A root frees its subtree; refs of items freed on the way read none.
  for (const TVEGUIItemRef& r : Owned)
    if (Item* i = r.Get(); i && !i->Parent()) delete i;
}

// Returns the live keeper for d, or makes one. A new keeper is given to d.KeepHostObject, so the
// run time holds the only strong reference, and is recorded weakly in the map. The whole lookup
// runs under the lock, so two calls for one run time get the same keeper.
std::shared_ptr<TVeskGUIKeeper> Keeper(D& d) {
  std::lock_guard<std::mutex> l(gKeepersLock);
  std::weak_ptr<TVeskGUIKeeper>& slot = Keepers()[&d];
  if (auto k = slot.lock()) return k;
  auto k = std::make_shared<TVeskGUIKeeper>();
  k->Data = &d;
  d.KeepHostObject(k);
  slot = k;
  return k;
}

// Items a script makes: its parent's, or the run time's without one.
template <class T>
U32 MakeItem(D& d, U32 parentHandle) {
  // The true argument lets a nil parent handle through as a null pointer.
  Item* parent = VeskObject<Item>(d, parentHandle, true);
  auto item = std::make_unique<T>();
  // The parent is set while unique_ptr still owns the item, so if SetParent throws, the item is
  // freed rather than lost.
  if (parent) item->SetParent(parent);
  T* made = item.release();
  // An item with a parent is freed by that parent; only a parentless one is recorded in the
  // keeper.
  if (!parent) Keeper(d)->Own(made);
  return Handle(d, made);
}

// Items a script may move to another parent: a child that is no part of a
// composite, or one without a parent that the run time owns. A host's root
// or a composite's template stays where its owner keeps it.
void CheckMovable(D& d, Item& i) {
  // A child may move unless its parent reports it as an internal part. A parentless item may move
  // only if this run time's keeper holds it; anything else throws EVEGUIException.
  if (Item* p = i.Parent()) {
    if (p->IsInternalChild(&i)) throw EVEGUIException("The item is a part of its parent");
  } else if (!Keeper(d)->Holds(&i)) {
    throw EVEGUIException("The item belongs to the host");
  }
}

// Script objects the engine can take over (colour functions, shapes) -----------------------

template <class T>
struct TVeskGivable final : TVeskKeptBase {
  // Null once TakeOrCopy has moved the object out to its new owner. Value then yields null as
  // well.
  std::unique_ptr<T> Owned;
  void* Value() override { return Owned.get(); }
};

template <class T>
std::shared_ptr<TQelHostObject> Keep(std::unique_ptr<T> object) {
  auto holder = std::make_shared<TVeskGivable<T>>();
  // The class is read before the move, while object still points at it.
  holder->HostClass = &DynamicClass(*object);
  holder->Owned = std::move(object);
  return holder;
}

// The object a new owner takes: the script's own moves, its handle now the
// owner's (stale once the owner frees it); one someone else owns is copied.
template <class T>
std::unique_ptr<T> TakeOrCopy(D& d, U32 handle, std::unique_ptr<T> (*copy)(const T&)) {
  // Handle 0 gives null, which the callers pass on as "no function" or "no shape".
  if (!handle) return nullptr;
  T* object = VeskObject<T>(d, handle);
  // Only handles the run time keeps have a host object. If DisownHostObject accepts, the object
  // moves out of its holder and the script's handle now names the new owner's object. A handle
  // obtained from another owner, such as a face state's current colour, falls through to the copy.
  if (const std::shared_ptr<TQelHostObject> kept = d.HostObject(handle)) {
    // Objects of these host classes are kept only through TVeskGivable<T>.
    auto* holder = static_cast<TVeskGivable<T>*>(static_cast<TVeskKeptBase*>(kept.get()));
    if (d.DisownHostObject(handle, object, holder->HostClass)) return std::move(holder->Owned);
  }
  // Reached for objects the run time does not keep, and when DisownHostObject refuses.
  return copy(*object);
}

std::unique_ptr<CF> CopyFunction(const CF& f) { return f.Duplicate(); }
std::unique_ptr<TVEGUIRenderFace> CopyShape(const TVEGUIRenderFace& s) {
  // Only a round rectangle keeps its four radii and outline. Any other shape is copied as a plain
  // TVEGUIRenderRectangle.
  if (auto* r = dynamic_cast<const TVEGUIRenderRoundRectangle*>(&s))
    return std::make_unique<TVEGUIRenderRoundRectangle>(r->RadiusTopLeft, r->RadiusTopRight, r->RadiusBottomRight,
                                                        r->RadiusBottomLeft, r->Outline);
  return std::make_unique<TVEGUIRenderRectangle>();
}

// A function the modifier would own while it owns the modifier never ends.
std::unique_ptr<CF> SourceFor(D& d, TVEGUIColorModifier& m, U32 handle) {
  if (handle) {
    // Walks from the candidate source through each modifier's Source. If it meets m, the new link
    // would close a loop. Example: fade A has source B; setting B's source to A walks A, then B,
    // which is m, and throws. The walk runs before TakeOrCopy, so a refused call moves nothing.
    for (const CF* f = VeskObject<CF>(d, handle); f;) {
      if (f == &m) throw EVEGUIException("A colour function can not be its own source");
      const auto* mod = dynamic_cast<const TVEGUIColorModifier*>(f);
      f = mod ? mod->Source() : nullptr;
    }
  }
  return TakeOrCopy<CF>(d, handle, &CopyFunction);
}

// Colour functions ------------------------------------------------------------------------

namespace color {
void Assign(CF& f, const CF& source) { f.Assign(source); }
// The copy is kept by the run time, so the script may later hand it over like any function it
// made.
std::shared_ptr<TQelHostObject> Duplicate(CF& f) { return Keep(f.Duplicate()); }
V4 GetColor(CF& f, V3 p) { return f.GetColor(p); }
bool ReplaceColor(CF& f) { return f.ReplaceColor; }
void SetReplaceColor(CF& f, bool v) { f.ReplaceColor = v; }

template <class T>
std::shared_ptr<TQelHostObject> Create0() {
  // Kept as CF so TakeOrCopy<CF> can later cast the holder back.
  return Keep<CF>(std::make_unique<T>());
}
std::shared_ptr<TQelHostObject> Static1(V4 v) { return Keep<CF>(std::make_unique<TVEGUIStaticColorFunction>(v)); }
template <class T>
std::shared_ptr<TQelHostObject> Gradient1(V4 from, V4 to) {
  return Keep<CF>(std::make_unique<T>(from, to));
}
template <class T>
U32 Fade(D& d, U32 source, float length) {
  // The fade is new, so no loop is possible and the SourceFor check is not needed. A source handle
  // of 0 leaves the fade without a source.
  auto fade = std::make_unique<T>(nullptr, length);
  fade->SetSource(TakeOrCopy<CF>(d, source, &CopyFunction));
  // Returns the handle directly, since this is a Logic native rather than a Row.
  return d.KeepHostObject(Keep<CF>(std::move(fade)));
}
template <class T>
U32 Fade1(D& d, U32 source) {
  // The one-argument constructor is the two-argument one with a fade length of 0.
  return Fade<T>(d, source, 0);
}
// The source stays owned by the modifier. Its handle gets the source's own class through
// MakeGuiRoutine.
CF* Source(TVEGUIColorModifier& m) { return m.Source(); }
void SetSource(D& d, U32 self, U32 source) {
  TVEGUIColorModifier& m = *VeskObject<TVEGUIColorModifier>(d, self);
  // A source handle of 0 clears the source; the loop check runs only for a non-zero handle.
  m.SetSource(SourceFor(d, m, source));
}
template <class T>
float FadeLength(T& f) {
  return f.FadeLength;
}
template <class T>
void SetFadeLength(T& f, float v) {
  f.FadeLength = v;
}
}  // namespace color

// Faces -------------------------------------------------------------------------------------

namespace face {
using TC = TVEGUIPlaneTexCoords;
void TcAssign(TC& t, const TC& source) { t.Assign(source); }
// One template per corner, chosen by the member pointer; values are copied in and out.
template <V2 TC::*M>
V2 TcGet(TC& t) {
  return t.*M;
}
template <V2 TC::*M>
void TcSet(TC& t, V2 v) {
  t.*M = v;
}

using RR = TVEGUIRenderRoundRectangle;
// Every shape is kept as TVEGUIRenderFace, whatever its class, to match the cast in
// TakeOrCopy<TVEGUIRenderFace>.
std::shared_ptr<TQelHostObject> Rectangle() { return Keep<TVEGUIRenderFace>(std::make_unique<TVEGUIRenderRectangle>()); }
std::shared_ptr<TQelHostObject> Round0() { return Keep<TVEGUIRenderFace>(std::make_unique<RR>()); }
std::shared_ptr<TQelHostObject> Round1(std::int32_t r) { return Keep<TVEGUIRenderFace>(std::make_unique<RR>(r)); }
std::shared_ptr<TQelHostObject> Round2(std::int32_t r, bool outline) {
  return Keep<TVEGUIRenderFace>(std::make_unique<RR>(r, outline));
}
std::shared_ptr<TQelHostObject> Round3(std::int32_t tl, std::int32_t tr, std::int32_t br, std::int32_t bl) {
  return Keep<TVEGUIRenderFace>(std::make_unique<RR>(tl, tr, br, bl));
}
std::shared_ptr<TQelHostObject> Round4(std::int32_t tl, std::int32_t tr, std::int32_t br, std::int32_t bl,
                                       bool outline) {
  return Keep<TVEGUIRenderFace>(std::make_unique<RR>(tl, tr, br, bl, outline));
}
template <std::int32_t RR::*M>
std::int32_t Radius(RR& r) {
  return r.*M;
}
template <std::int32_t RR::*M>
void SetRadius(RR& r, std::int32_t v) {
  r.*M = v;
}

using FS = TVEGUIFaceState;
// A pointer into the state; the coordinates stay owned by it.
TC* TexCoords(FS& s) { return &s.TexCoords(); }
bool Enabled(FS& s) { return s.Enabled; }
void SetEnabled(FS& s, bool v) { s.Enabled = v; }
// Materials are not the face's: a freed one reads as nil.
U32 Material(D& d, U32 self) {
  TVEMaterial* m = VEGUILiveMaterial(VeskObject<FS>(d, self)->Material);
  return QelHostHandle(d, m, VeskGuiClasses::Material);
}
void SetMaterial(D& d, U32 self, U32 material) {
  FS& s = *VeskObject<FS>(d, self);
  // 0 clears the material. Any other handle must be of the Material class, as checked by
  // VeskReceiver. The state stores a plain pointer and does not take the material over.
  s.Material = material ? static_cast<TVEMaterial*>(VeskReceiver(d, material, VeskGuiClasses::Material).Object) : nullptr;
}
CF* Color(FS& s) { return s.Color(); }
void SetColor(D& d, U32 self, U32 function) {
  FS& s = *VeskObject<FS>(d, self);
  // A script-made function moves into the state; one owned elsewhere is copied. Handle 0 clears
  // the colour.
  s.SetColor(TakeOrCopy<CF>(d, function, &CopyFunction));
}

using F = TVEGUIFace;
template <TVEGUIFaceStateKind Kind>
FS* State(F& f) {
  return &f.State(Kind);
}
TVEGUIRenderFace* Renderer(F& f) { return &f.Renderer(); }
void SetRenderer(D& d, U32 self, U32 shape) {
  F& f = *VeskObject<F>(d, self);
  // Checked before TakeOrCopy, which would otherwise turn handle 0 into a null renderer.
  if (!shape) throw EVEGUIException("The renderer can not be null");
  f.SetRenderer(TakeOrCopy<TVEGUIRenderFace>(d, shape, &CopyShape));
}
}  // namespace face

// Item events: the script's method pointer, called while its run time lives -------------

struct TVeskGUIEvent {
  // Weak, so a handler stored on a host item never keeps the run time alive.
  std::weak_ptr<TVeskGUIKeeper> Keeper;
  // Data names the call record among the run time's handles. Code is known to be non-null, because
  // Handler refuses empty pointers.
  TQelNativeMethodPointer Pointer;

  // The run time and the method, or none once either is gone.
  template <class Call>
  void Run(Call call) const {
    // Does nothing once the run time's keeper has gone.
    const std::shared_ptr<TVeskGUIKeeper> k = Keeper.lock();
    if (!k) return;
    const auto* record =
        static_cast<const TQelNativeCallRecord*>(k->Data->Handles().TryGet(Pointer.Data, hkNativeCallRecord));
    // Also does nothing if the handle no longer names a call record, for example after the script
    // released the method.
    if (!record) return;
    try {
      call(*k->Data, *record);
    } catch (const EQelException&) {
      // A call the method cannot take (a record type of another size) calls
      // nothing; the GUI goes on with its input.
    }
  }
  // The three item overloads match the handler signatures of plain, mouse and key events. The GUI
  // picks one by the arguments it calls with.
  void operator()(Item* sender) const {
    Run([&](D& d, const TQelNativeCallRecord& r) { GUIInvokeScript(d, r, sender); });
  }
  void operator()(Item* sender, TMouseEventData& e) const {
    Run([&](D& d, const TQelNativeCallRecord& r) { GUIInvokeScript(d, r, sender, e); });
  }
  void operator()(Item* sender, TKeyEventData& e) const {
    Run([&](D& d, const TQelNativeCallRecord& r) { GUIInvokeScript(d, r, sender, e); });
  }
  // A menu entry is its own Sender.
  void operator()(TVEGUIPopupMenuItem* sender) const {
    Run([&](D& d, const TQelNativeCallRecord& r) {
      // The sender handle is made with the fixed PopupMenuItem class, since menu entries are not a
      // dynamic type here.
      QelInvokeFromNative(r, QelHostHandle(d, sender, VeskGuiClasses::PopupMenuItem), 0, {});
    });
  }
};

template <class Fn>
TQelNativeMethodPointer PointerOf(const Fn& f) {
  // Only handlers built by Handler yield a pointer. A handler the host installed reads as an empty
  // pointer to the script.
  const auto* e = f.template target<TVeskGUIEvent>();
  return e ? e->Pointer : TQelNativeMethodPointer{};
}
template <class Fn>
Fn Handler(D& d, TQelNativeMethodPointer p) {
  // An empty pointer clears the event instead of storing a handler that would call nothing.
  if (!p.Code) return nullptr;
  return TVeskGUIEvent{Keeper(d), p};
}

// The item's events through its getters and setters.
template <auto Get, auto Set>
TQelNativeMethodPointer ItemEvent(D& d, U32 self) {
  return PointerOf((VeskObject<Item>(d, self)->*Get)());
}
template <auto Get, auto Set>
void SetItemEvent(D& d, U32 self, TQelNativeMethodPointer p) {
  Item& i = *VeskObject<Item>(d, self);
  using Fn = std::remove_cvref_t<decltype((i.*Get)())>;
  (i.*Set)(Handler<Fn>(d, p));
}
// Events held in a field.
template <class T, auto M>
TQelNativeMethodPointer FieldEvent(D& d, U32 self) {
  // The same as the item events, for events stored as public fields on controls and menu entries.
  return PointerOf(VeskObject<T>(d, self)->*M);
}
template <class T, auto M>
void SetFieldEvent(D& d, U32 self, TQelNativeMethodPointer p) {
  auto& f = VeskObject<T>(d, self)->*M;
  f = Handler<std::remove_cvref_t<decltype(f)>>(d, p);
}

// Items -----------------------------------------------------------------------------------

namespace item {
Str FriendlyClassName() { return Item::ClassInfo().FriendlyName; }
U32 BoundsRect(D& d, U32 self, TQelRecordRef out) {
  // Writes the rectangle into the caller's record at offset 0; the returned 0 carries no data.
  out.Set<TVEIntRect>(0, VeskObject<Item>(d, self)->BoundsRect());
  return 0;
}
V3 ClientToScreen(Item& i, V3 p) { return i.ClientToScreen(p); }
V3 ScreenToClient(Item& i, V3 p) { return i.ScreenToClient(p); }
bool PointInControl(Item& i, V3 p) { return i.PointInControl(p); }
// Pointer results such as this become handles of the found item's own class, or 0 for null.
Item* ControlBelowPos(Item& i, V3 p) { return i.ControlBelowPos(p); }
Item* FocusedCtrl(Item& i) { return i.GetFocusedCtrl(); }
Item* MouseCtrl(Item& i) { return i.GetMouseCtrl(); }
Item* MouseFocus(Item& i) { return i.GetMouseFocus(); }
Item* RootItem(Item& i) { return i.GetRootItem(); }
void NextTabStop(Item& i) { i.FocusNextTabStop(); }
void PreviousTabStop(Item& i) { i.FocusPreviousTabStop(); }
Item* FindControl(Item& i, Str name) { return i.FindControl(name); }
Item* FindItem(Item& i, Str name) { return i.FindItem(name); }

// The input entry points take the script's record packed, and write it back.
template <void (Item::*Op)(TMouseEventData&)>
void Mouse(D& d, U32 self, TQelRecordRef record) {
  // The record crosses as a fixed-size packed block. It is unpacked, passed to the handler, and
  // packed back, so changes the handler makes to the event data reach the script.
  std::uint8_t bytes[kPackedMouseSize];
  record.Read(0, bytes, sizeof bytes);
  TMouseEventData e;
  UnpackMouse(bytes, e);
  (VeskObject<Item>(d, self)->*Op)(e);
  PackMouse(e, bytes);
  record.Write(0, bytes, sizeof bytes);
}
template <void (Item::*Op)(TKeyEventData&)>
void Key(D& d, U32 self, TQelRecordRef record) {
  // The same round trip for key events, with the key block's own size.
  std::uint8_t bytes[kPackedKeySize];
  record.Read(0, bytes, sizeof bytes);
  TKeyEventData e;
  UnpackKey(bytes, e);
  (VeskObject<Item>(d, self)->*Op)(e);
  PackKey(e, bytes);
  record.Write(0, bytes, sizeof bytes);
}
// Assign takes the source's parent as well.
void Assign(D& d, U32 self, U32 from) {
  Item& i = *VeskObject<Item>(d, self);
  const Item* source = VeskObject<Item>(d, from, true);
  const bool hadParent = i.Parent() != nullptr;
  // CheckMovable runs only when Assign would change the parent: a source is given, it is not the
  // item itself, and its parent differs. Example: an item under panel P assigned from a parentless
  // root first passes CheckMovable, then loses P.
  if (source && source != &i && source->Parent() != i.Parent()) CheckMovable(d, i);
  i.Assign(source);
  // An item that lost its parent through Assign becomes the run time's, so it is freed with it.
  // One that gained a parent stays in Owned, but the keeper's destructor skips it.
  if (hadParent && !i.Parent()) Keeper(d)->Own(&i);
}
U32 Duplicate(D& d, U32 self) {
  const Item& i = *VeskObject<Item>(d, self);
  Item* copy = i.Duplicate();
  // A copy without a parent is the run time's; a copy with one is freed by that parent.
  if (!copy->Parent()) Keeper(d)->Own(copy);
  return Handle(d, copy);
}
bool IsChildOf(Item& i, const Item* base) { return i.IsChildOf(base); }
TVEGUIItems* Children(Item& i) { return &i.Children(); }

Str Name(Item& i) { return i.Name(); }
void SetName(Item& i, Str v) { i.SetName(v); }
Item* Parent(Item& i) { return i.Parent(); }
// Taken out of its parent by the script, the item is the run time's.
void SetParent(D& d, U32 self, U32 parent) {
  Item& i = *VeskObject<Item>(d, self);
  Item* p = VeskObject<Item>(d, parent, true);
  // Re-setting the current parent returns before CheckMovable, so it never throws.
  if (p == i.Parent()) return;
  CheckMovable(d, i);
  const bool wasOwned = i.Parent() != nullptr;
  i.SetParent(p);
  // Only an item taken out of a parent is recorded. A run-time-owned item put under a parent stays
  // listed, and the keeper's destructor skips it while it has a parent.
  if (!p && wasOwned) Keeper(d)->Own(&i);
}
template <bool (Item::*Get)() const>
bool Flag(Item& i) {
  return (i.*Get)();
}
template <void (Item::*Set)(bool)>
void SetFlag(Item& i, bool v) {
  (i.*Set)(v);
}
template <auto M>
auto Field(Item& i) {
  // Returns a copy of the member.
  return i.*M;
}
// Plain stores: no layout, no event.
template <auto M, class V>
void SetField(Item& i, V v) {
  i.*M = v;
}
// Size goes through SetSize, unlike Position, which is stored directly.
V3 Size(Item& i) { return i.Size(); }
void SetSize(Item& i, V3 v) { i.SetSize(v); }
std::uint8_t Anchors(Item& i) { return i.Anchors(); }
void SetAnchors(Item& i, std::uint8_t v) { i.SetAnchors(v); }

// Manager and popups.
TVEGUIPopupControl* PopupCtrl(TVEGUIManager& m) { return m.PopupCtrl(); }
void SetPopupCtrl(TVEGUIManager& m, TVEGUIPopupControl* p) { m.SetPopupCtrl(p); }
TVEPopupLocation Location(std::uint8_t v) {
  // Rejects any value above plStopOuter with ERangeError, so every location passed on is a value
  // of the enum. For example, 255 throws before the popup is touched.
  if (v > static_cast<std::uint8_t>(TVEPopupLocation::plStopOuter)) throw ERangeError("Popup location out of range");
  return static_cast<TVEPopupLocation>(v);
}
V3 PopupLocation(TVEGUIPopupControl& p, Item* sender, std::uint8_t h, std::uint8_t v) {
  // Both locations are checked before the popup control is called.
  return p.GetPopupLocation(sender, Location(h), Location(v));
}
bool Popup0(TVEGUIPopupControl& p, Item* sender, V3 pos) { return p.Popup(sender, pos); }
bool Popup1(TVEGUIPopupControl& p, Item* sender, std::uint8_t h, std::uint8_t v) {
  return p.Popup(sender, Location(h), Location(v));
}
}  // namespace item

// Child lists: an item's own. Create(Owner) gives the owner's list.
namespace items {
using L = TVEGUIItems;
// No list is made: the handle names the owner's own child list, which the owner keeps.
L* Create(Item& owner) { return &owner.Children(); }
// A composite's own parts stay: it keeps pointers to them.
void Clear(L& l) {
  // Freed items' handlers may free others: each step looks again.
  for (int i = l.GetCount() - 1; i >= 0; --i)
    if (i < l.GetCount() && !l.Owner()->IsInternalChild(l.GetItemByIndex(i))) l.Delete(i);
}
std::int32_t IndexOf0(L& l, const Item* i) { return l.IndexOf(i); }
std::int32_t IndexOf1(L& l, Str name) { return l.IndexOf(std::string_view(name)); }
bool Move(L& l, std::int32_t a, std::int32_t b) { return l.Move(a, b); }
// The list's items go first: a source inside them would be freed midway.
void Assign(L& l, const L& source) {
  // Assigning a list to itself does nothing.
  if (&source == &l) return;
  const Item* from = source.Owner();
  // If the source's owner is this list's owner or lies inside it, Clear would free the source's
  // items before they are copied, so this throws.
  if (from && (from == l.Owner() || from->IsChildOf(l.Owner())))
    throw EVEGUIException("A child list can not be assigned from its own subtree");
  // Pointers are gathered before Clear, and internal parts of the source's owner are skipped. Each
  // is then duplicated under this list's owner, which owns the duplicates.
  std::vector<Item*> copied;
  for (int i = 0; i < source.GetCount(); ++i)
    if (Item* it = source.GetItemByIndex(i); !from || !from->IsInternalChild(it)) copied.push_back(it);
  Clear(l);
  for (Item* it : copied) it->Duplicate()->SetParent(l.Owner());
}
Item* ByName(L& l, Str name) { return l.GetItemByName(name); }
Item* ByIndex(L& l, std::int32_t i) { return l.GetItemByIndex(i); }
std::int32_t Count(L& l) { return l.GetCount(); }
}  // namespace items

// Input adapter and renderer.
namespace input {
using H = TVEGUIEventHandler;
void Clear(H& h) { h.Clear(); }
void Add(H& h, Item* i) { h.Add(i); }
bool Delete(H& h, std::int32_t i) { return h.Delete(i); }
std::int32_t IndexOf(H& h, const Item* i) { return h.IndexOf(i); }
Item* Get(H& h, std::int32_t i) { return h.GetItem(i); }
std::int32_t Count(H& h) { return h.GetCount(); }

using R = TVEGUIRenderer;
template <auto M>
auto Field(R& r) {
  return r.*M;
}
template <auto M, class V>
void SetField(R& r, V v) {
  r.*M = v;
}
// Returns the stored root pointer, which becomes a handle of the manager's own class.
TVEGUIManager* Root(R& r) { return r.GUIRoot; }
void SetRoot(R& r, TVEGUIManager* m) { r.GUIRoot = m; }
}  // namespace input

// Controls ----------------------------------------------------------------------------------

namespace ctl {
// A pointer into the panel, so the face's handle names the panel's own face.
TVEGUIFace* Face(TVEGUIPanel& p) { return &p.Face(); }

using Lb = TVEGUILabel;
// A handle of the TextOut class to the label's own text output.
U32 LabelTextOut(D& d, U32 self) { return QelHostHandle(d, &VeskObject<Lb>(d, self)->TextOut(), VeskGuiClasses::TextOut); }
bool WordWrap(Lb& l) { return l.WordWrap; }
void SetWordWrap(Lb& l, bool v) { l.WordWrap = v; }
Str LabelText(Lb& l) { return l.Text; }
void SetLabelText(Lb& l, Str v) { l.Text = std::move(v); }
template <class T, V4 T::*M>
V4 Colour(T& t) {
  return t.*M;
}
template <class T, V4 T::*M>
void SetColour(T& t, V4 v) {
  t.*M = v;
}

using Bt = TVEGUIButton;
TVEGUIPopupMenu* ButtonMenu(Bt& b) { return b.PopupMenu(); }
void SetButtonMenu(Bt& b, TVEGUIPopupMenu* m) { b.SetPopupMenu(m); }
template <class T, TVEPopupLocation T::*M>
std::uint8_t Location(T& t) {
  return static_cast<std::uint8_t>(t.*M);
}
template <class T, TVEPopupLocation T::*M>
void SetLocation(T& t, std::uint8_t v) {
  t.*M = item::Location(v);
}

// Menu entries: an entry made with an owner list is appended to it (the
// list owns it); without one it is the script's.
using MI = TVEGUIPopupMenuItem;
using ML = TVEGUIPopupMenuItemList;
U32 EntryCreate(D& d, U32 owner) {
  // With an owner list, the entry is appended and owned by it. Its handle uses the fixed
  // PopupMenuItem class.
  if (ML* list = VeskObject<ML>(d, owner, true)) return Handle(d, list->Add(""));
  // Without one, the entry lives in a TVeskKept that the run time keeps under the returned handle.
  auto o = std::make_shared<TVeskKept<MI>>(nullptr);
  o->HostClass = &VeskGuiClasses::PopupMenuItem;
  return d.KeepHostObject(std::move(o));
}
ML* EntryChildren(MI& m) { return &m.Children(); }
Str EntryText(MI& m) { return m.Text(); }
void SetEntryText(MI& m, Str v) { m.SetText(v); }
bool EntryEnabled(MI& m) { return m.Enabled(); }
void SetEntryEnabled(MI& m, bool v) { m.SetEnabled(v); }
bool EntryChecked(MI& m) { return m.Checked(); }
void SetEntryChecked(MI& m, bool v) { m.SetChecked(v); }
bool EntryVisible(MI& m) { return m.Visible(); }
void SetEntryVisible(MI& m, bool v) { m.SetVisible(v); }
std::int32_t EntryTag(MI& m) { return m.Tag; }
void SetEntryTag(MI& m, std::int32_t v) { m.Tag = v; }
void ListClear(ML& l) { l.Clear(); }
MI* ListAdd(ML& l, Str text) { return l.Add(text); }
bool ListDelete(ML& l, std::int32_t i) { return l.Delete(i); }
MI* ListItem(ML& l, std::int32_t i) { return l.Items(i); }
std::int32_t ListCount(ML& l) { return l.Count(); }

using PM = TVEGUIPopupMenu;
TVEGUIButton* ItemTemplate(PM& m) { return &m.ItemTemplate(); }
TVEGUIButton* DisabledItemTemplate(PM& m) { return &m.DisabledItemTemplate(); }
TVEGUIPanel* Background(PM& m) { return &m.Background(); }
ML* Menu(PM& m) { return &m.Menu(); }

// Progress bars: the four values through the bar's indexed setter.
using PB = TVEGUIProgressBar;
// Indexes 0 to 3 pick min position, max position, progress and track distance. Any other index
// does nothing. The rows fix the index: SetMinPosition uses 0 and SetTrackDist uses 3.
void SetIndexed(PB& b, std::int32_t index, float v) {
  switch (index) {
    case 0: b.SetMinPosition(v); break;
    case 1: b.SetMaxPosition(v); break;
    case 2: b.SetProgress(v); break;
    case 3: b.SetTrackDist(v); break;
  }
}
template <std::int32_t Index>
void SetBarValue(PB& b, float v) {
  SetIndexed(b, Index, v);
}
template <float (PB::*Get)() const>
float BarValue(PB& b) {
  return (b.*Get)();
}
void Refresh(PB& b) { b.RefreshProgressBar(); }
float PercentDone(PB& b) { return b.PercentDone(); }
TVEGUIPanel* TrackTemplate(PB& b) { return &b.TrackTemplate(); }
V4 Border(PB& b) { return b.Border(); }
void SetBorder(PB& b, V4 v) { b.SetBorder(v); }
std::int32_t NumItems(PB& b) { return b.NumItems(); }
void SetNumItems(PB& b, std::int32_t v) { b.SetNumItems(v); }

using E = TVEGUIEdit;
void Copy(E& e) { e.CopyToClipboard(); }
void Paste(E& e) { e.PasteFromClipboard(); }
void SelectAll(E& e) { e.SelectAll(); }
U32 EditTextOut(D& d, U32 self) { return QelHostHandle(d, &VeskObject<E>(d, self)->TextOut(), VeskGuiClasses::TextOut); }
U32 HintTextOut(D& d, U32 self) {
  return QelHostHandle(d, &VeskObject<E>(d, self)->HintTextOut(), VeskGuiClasses::TextOut);
}
TVEGUIPopupMenu* EditMenu(E& e) { return e.PopupMenu(); }
void SetEditMenu(E& e, TVEGUIPopupMenu* m) { e.SetPopupMenu(m); }
WStr EditText(E& e) { return e.Text(); }
// Puts the cursor and the selection before the text.
void SetEditText(E& e, WStr v) { e.SetText(v); }
WStr HintText(E& e) { return e.HintText; }
void SetHintText(E& e, WStr v) { e.HintText = std::move(v); }
std::int32_t CursorPos(E& e) { return e.CursorPos; }
void SetCursorPos(E& e, std::int32_t v) { e.CursorPos = v; }
std::int32_t SelStart(E& e) { return e.SelStart(); }
void SetSelStart(E& e, std::int32_t v) { e.SetSelStart(v); }
std::int32_t SelLength(E& e) { return e.SelLength(); }
void SetSelLength(E& e, std::int32_t v) { e.SetSelLength(v); }
bool ReadOnly(E& e) { return e.ReadOnly; }
void SetReadOnly(E& e, bool v) { e.ReadOnly = v; }
// A zero character reads as the empty text; any other reads as a one-character text.
WStr PasswordChar(E& e) { return e.PasswordChar() ? WStr(1, e.PasswordChar()) : WStr(); }
// The first character, or no mask for the empty text.
void SetPasswordChar(E& e, WStr v) { e.SetPasswordChar(std::u16string_view(v)); }
}  // namespace ctl

// List boxes --------------------------------------------------------------------------------

namespace lists {
// A script's row list remembers whether it had an owner item: rows join a
// freed owner never.
struct TVeskRowList final : TVeskKeptBase {
  // HadParent records whether an owner was given. Parent reads null once that owner is freed.
  explicit TVeskRowList(Item* parent) : List(parent), Parent(parent), HadParent(parent != nullptr) {}
  // Yields the list itself, so handles of this holder resolve to the list.
  void* Value() override { return &List; }
  TVEGUIListBoxList List;
  TVEGUIItemRef Parent;
  bool HadParent;
};
using RL = TVEGUIListBoxList;
U32 Create(D& d, U32 parent) {
  // A nil parent handle gives a list without an owner.
  auto o = std::make_shared<TVeskRowList>(VeskObject<Item>(d, parent, true));
  o->HostClass = &VeskGuiClasses::ListBoxList;
  return d.KeepHostObject(std::move(o));
}
void Add(D& d, U32 self, U32 row) {
  RL& l = *VeskObject<RL>(d, self);
  TVEGUIListBoxRow* r = VeskObject<TVEGUIListBoxRow>(d, row, true);
  // Only handles with a kept host object are checked, and for them the cast needs a TVeskRowList.
  // A list made with an owner refuses rows once that owner has been freed. Lists reached through a
  // list box are not checked here.
  if (const std::shared_ptr<TQelHostObject> kept = d.HostObject(self)) {
    // List objects are kept only through TVeskRowList.
    const auto* own = static_cast<const TVeskRowList*>(static_cast<TVeskKeptBase*>(kept.get()));
    if (own->HadParent && !own->Parent.Get()) throw EVEGUIException("The list's owner item was freed");
  }
  l.Add(r);
}
void Clear(RL& l) { l.Clear(); }
void Delete(RL& l, std::int32_t i) { l.Delete(i); }
void Exchange(RL& l, std::int32_t a, std::int32_t b) { l.Exchange(a, b); }
void BeginUpdate(RL& l) { l.BeginUpdate(); }
void EndUpdate(RL& l) { l.EndUpdate(); }
TVEGUIListBoxRow* RowAt(RL& l, std::int32_t i) { return l.Items(i); }
std::int32_t Count(RL& l) { return l.Count(); }

using LB = TVEGUIListBox;
// The new row comes back as a handle of its own class.
TVEGUIListBoxRow* AddItem(LB& b, std::int32_t t) { return b.AddItem(t); }
void ScrollVertical(LB& b, float v) { b.ScrollVertical(v); }
void ScrollHorizontal(LB& b, float v) { b.ScrollHorizontal(v); }
void Scroll(LB& b, float x, float y) { b.Scroll(x, y); }
void BoxBeginUpdate(LB& b) { b.BeginUpdate(); }
void BoxEndUpdate(LB& b) { b.EndUpdate(); }
std::int32_t SelectionIndex(LB& b) { return b.SelectionIndex(); }
float ContentWidth(LB& b) { return b.ContentWidth(); }
float ContentHeight(LB& b) { return b.ContentHeight(); }
RL* Templates(LB& b) { return &b.Templates(); }
RL* Items(LB& b) { return &b.Items(); }
float ScrollDelta(LB& b) { return b.ScrollDelta; }
void SetScrollDelta(LB& b, float v) { b.ScrollDelta = v; }
bool HorizontalScroll(LB& b) { return b.HorizontalScroll(); }
void SetHorizontalScroll(LB& b, bool v) { b.SetHorizontalScroll(v); }
V2 ScrollOffset(LB& b) { return b.ScrollOffset(); }
void SetScrollOffset(LB& b, V2 v) { b.SetScrollOffset(v); }
}  // namespace lists

// The item events by name, for hosts.
struct TItemEventAccess {
  std::string_view Name;
  TQelNativeMethodPointer (*Get)(D&, U32);
  void (*Set)(D&, U32, TQelNativeMethodPointer);
};
// Turns the event name into a string and pairs its getter with the setter named Set plus that
// name.
#define VX_EVENT_ACCESS(Name) {#Name, &ItemEvent<&Item::Name, &Item::Set##Name>, &SetItemEvent<&Item::Name, &Item::Set##Name>}
constexpr TItemEventAccess kItemEvents[] = {
    VX_EVENT_ACCESS(OnMouseEnter), VX_EVENT_ACCESS(OnMouseLeave), VX_EVENT_ACCESS(OnGetFocus),
    VX_EVENT_ACCESS(OnLostFocus),  VX_EVENT_ACCESS(OnMouseMove),  VX_EVENT_ACCESS(OnMouseDown),
    VX_EVENT_ACCESS(OnMouseUp),    VX_EVENT_ACCESS(OnMouseWheel), VX_EVENT_ACCESS(OnClick),
    VX_EVENT_ACCESS(OnRightClick), VX_EVENT_ACCESS(OnKeyDown),    VX_EVENT_ACCESS(OnKeyUp),
    VX_EVENT_ACCESS(OnKeyPress),
};
#undef VX_EVENT_ACCESS

// Event rows of the items.
#define VX_ITEM_EVENT(Name)                                                                                  \
  Logic<&ItemEvent<&Item::Name, &Item::Set##Name>>(u"TVEGUIItem.|Get" #Name "[0]", K::EventRead),           \
      Logic<&SetItemEvent<&Item::Name, &Item::Set##Name>>(u"TVEGUIItem.|Set" #Name "[0]", K::EventWrite)

using item::Field;
using item::SetField;

// Grouped by unit, 0 to 5, matching the orders of GetScriptSource. Row binds plain functions, with
// pointer results turned into handles. Logic binds natives that need handles, ownership moves,
// loop checks or packed records.
constexpr TQelMethodRow kMethods[] = {
    // Unit 0: colour functions
    Row<&color::Assign>(u"TVEGUIColorFunction.Assign[0]", K::VirtualCall),
    Row<&color::Duplicate>(u"TVEGUIColorFunction.Duplicate[0]", K::VirtualCall),
    Row<&color::GetColor>(u"TVEGUIColorFunction.GetColor[0]", K::VirtualCall),
    Row<&color::ReplaceColor>(u"TVEGUIColorFunction.|GetReplaceColor[0]", K::FieldRead),
    Row<&color::SetReplaceColor>(u"TVEGUIColorFunction.|SetReplaceColor[0]", K::FieldWrite),
    Row<&color::Create0<TVEGUIStaticColorFunction>>(u"TVEGUIStaticColorFunction.Create[0]", K::Constructor),
    Row<&color::Static1>(u"TVEGUIStaticColorFunction.Create[1]", K::Constructor),
    Row<&color::Create0<TVEGUIVerticalGradientColor>>(u"TVEGUIVerticalGradientColor.Create[0]", K::Constructor),
    Row<&color::Gradient1<TVEGUIVerticalGradientColor>>(u"TVEGUIVerticalGradientColor.Create[1]", K::Constructor),
    Row<&color::Create0<TVEGUIHorizontalGradientColor>>(u"TVEGUIHorizontalGradientColor.Create[0]", K::Constructor),
    Row<&color::Gradient1<TVEGUIHorizontalGradientColor>>(u"TVEGUIHorizontalGradientColor.Create[1]", K::Constructor),
    Row<&color::Source>(u"TVEGUIColorModifier.|GetSource[0]", K::Forward),
    Logic<&color::SetSource>(u"TVEGUIColorModifier.|SetSource[0]"),
    Row<&color::Create0<TVEGUIHorizontalColorFade>>(u"TVEGUIHorizontalColorFade.Create[0]", K::Constructor),
    Logic<&color::Fade1<TVEGUIHorizontalColorFade>>(u"TVEGUIHorizontalColorFade.Create[1]", K::Constructor),
    Logic<&color::Fade<TVEGUIHorizontalColorFade>>(u"TVEGUIHorizontalColorFade.Create[2]", K::Constructor),
    Row<&color::FadeLength<TVEGUIHorizontalColorFade>>(u"TVEGUIHorizontalColorFade.|GetFadeLength[0]", K::FieldRead),
    Row<&color::SetFadeLength<TVEGUIHorizontalColorFade>>(u"TVEGUIHorizontalColorFade.|SetFadeLength[0]", K::FieldWrite),
    Row<&color::Create0<TVEGUIVerticalColorFade>>(u"TVEGUIVerticalColorFade.Create[0]", K::Constructor),
    Logic<&color::Fade1<TVEGUIVerticalColorFade>>(u"TVEGUIVerticalColorFade.Create[1]", K::Constructor),
    Logic<&color::Fade<TVEGUIVerticalColorFade>>(u"TVEGUIVerticalColorFade.Create[2]", K::Constructor),
    Row<&color::FadeLength<TVEGUIVerticalColorFade>>(u"TVEGUIVerticalColorFade.|GetFadeLength[0]", K::FieldRead),
    Row<&color::SetFadeLength<TVEGUIVerticalColorFade>>(u"TVEGUIVerticalColorFade.|SetFadeLength[0]", K::FieldWrite),

    // Unit 1: texture coordinates, shapes, face states and faces
    VeskConstructor<TVEGUIPlaneTexCoords>(u"TVEGUIPlaneTexCoords.Create[0]"),
    Row<&face::TcAssign>(u"TVEGUIPlaneTexCoords.Assign[0]"),
    Row<&face::TcGet<&face::TC::LeftTop>>(u"TVEGUIPlaneTexCoords.|GetLeftTop[0]", K::RecordValue),
    Row<&face::TcSet<&face::TC::LeftTop>>(u"TVEGUIPlaneTexCoords.|SetLeftTop[0]", K::RecordValue),
    Row<&face::TcGet<&face::TC::LeftBottom>>(u"TVEGUIPlaneTexCoords.|GetLeftBottom[0]", K::RecordValue),
    Row<&face::TcSet<&face::TC::LeftBottom>>(u"TVEGUIPlaneTexCoords.|SetLeftBottom[0]", K::RecordValue),
    Row<&face::TcGet<&face::TC::RightTop>>(u"TVEGUIPlaneTexCoords.|GetRightTop[0]", K::RecordValue),
    Row<&face::TcSet<&face::TC::RightTop>>(u"TVEGUIPlaneTexCoords.|SetRightTop[0]", K::RecordValue),
    Row<&face::TcGet<&face::TC::RightBottom>>(u"TVEGUIPlaneTexCoords.|GetRightBottom[0]", K::RecordValue),
    Row<&face::TcSet<&face::TC::RightBottom>>(u"TVEGUIPlaneTexCoords.|SetRightBottom[0]", K::RecordValue),
    Row<&face::Rectangle>(u"TVEGUIRenderRectangle.Create[0]", K::Constructor),
    Row<&face::Round0>(u"TVEGUIRenderRoundRectangle.Create[0]", K::Constructor),
    Row<&face::Round1>(u"TVEGUIRenderRoundRectangle.Create[1]", K::Constructor),
    Row<&face::Round2>(u"TVEGUIRenderRoundRectangle.Create[2]", K::Constructor),
    Row<&face::Round3>(u"TVEGUIRenderRoundRectangle.Create[3]", K::Constructor),
    Row<&face::Round4>(u"TVEGUIRenderRoundRectangle.Create[4]", K::Constructor),
    Row<&face::Radius<&face::RR::RadiusTopLeft>>(u"TVEGUIRenderRoundRectangle.|GetRadiusTopLeft[0]", K::FieldRead),
    Row<&face::SetRadius<&face::RR::RadiusTopLeft>>(u"TVEGUIRenderRoundRectangle.|SetRadiusTopLeft[0]", K::FieldWrite),
    Row<&face::Radius<&face::RR::RadiusTopRight>>(u"TVEGUIRenderRoundRectangle.|GetRadiusTopRight[0]", K::FieldRead),
    Row<&face::SetRadius<&face::RR::RadiusTopRight>>(u"TVEGUIRenderRoundRectangle.|SetRadiusTopRight[0]", K::FieldWrite),
    Row<&face::Radius<&face::RR::RadiusBottomLeft>>(u"TVEGUIRenderRoundRectangle.|GetRadiusBottomLeft[0]", K::FieldRead),
    Row<&face::SetRadius<&face::RR::RadiusBottomLeft>>(u"TVEGUIRenderRoundRectangle.|SetRadiusBottomLeft[0]", K::FieldWrite),
    Row<&face::Radius<&face::RR::RadiusBottomRight>>(u"TVEGUIRenderRoundRectangle.|GetRadiusBottomRight[0]", K::FieldRead),
    Row<&face::SetRadius<&face::RR::RadiusBottomRight>>(u"TVEGUIRenderRoundRectangle.|SetRadiusBottomRight[0]", K::FieldWrite),
    VeskConstructor<TVEGUIFaceState>(u"TVEGUIFaceState.Create[0]"),
    Row<&face::TexCoords>(u"TVEGUIFaceState.|GetTexCoords[0]", K::FieldRead),
    Row<&face::Enabled>(u"TVEGUIFaceState.|GetEnabled[0]", K::FieldRead),
    Row<&face::SetEnabled>(u"TVEGUIFaceState.|SetEnabled[0]", K::FieldWrite),
    Logic<&face::Material>(u"TVEGUIFaceState.|GetMaterial[0]"),
    Logic<&face::SetMaterial>(u"TVEGUIFaceState.|SetMaterial[0]"),
    Row<&face::Color>(u"TVEGUIFaceState.|GetColor[0]", K::FieldRead),
    Logic<&face::SetColor>(u"TVEGUIFaceState.|SetColor[0]"),
    VeskConstructor<TVEGUIFace>(u"TVEGUIFace.Create[0]"),
    Row<&face::State<TVEGUIFaceStateKind::Normal>>(u"TVEGUIFace.|GetNormal[0]", K::FieldRead),
    Row<&face::State<TVEGUIFaceStateKind::Hover>>(u"TVEGUIFace.|GetHover[0]", K::FieldRead),
    Row<&face::State<TVEGUIFaceStateKind::Down>>(u"TVEGUIFace.|GetDown[0]", K::FieldRead),
    Row<&face::State<TVEGUIFaceStateKind::Disabled>>(u"TVEGUIFace.|GetDisabled[0]", K::FieldRead),
    Row<&face::State<TVEGUIFaceStateKind::Focused>>(u"TVEGUIFace.|GetFocused[0]", K::FieldRead),
    Row<&face::Renderer>(u"TVEGUIFace.|GetRenderer[0]", K::FieldRead),
    Logic<&face::SetRenderer>(u"TVEGUIFace.|SetRenderer[0]"),

    // Unit 2: child lists, items, the manager and popups
    Row<&items::Create>(u"TVEGUIItems.Create[0]", K::Constructor),
    Row<&items::Clear>(u"TVEGUIItems.Clear[0]"),
    Row<&items::IndexOf0>(u"TVEGUIItems.IndexOf[0]"),
    Row<&items::IndexOf1>(u"TVEGUIItems.IndexOf[1]"),
    Row<&items::Move>(u"TVEGUIItems.Move[0]"),
    Row<&items::Assign>(u"TVEGUIItems.Assign[0]"),
    Row<&items::ByName>(u"TVEGUIItems.|GetItems[0]"),
    Row<&items::ByIndex>(u"TVEGUIItems.|GetItemByIndex[0]"),
    Row<&items::Count>(u"TVEGUIItems.|GetCount[0]"),
    // A class-level native ignores its receiver: the base item's text.
    Row<&item::FriendlyClassName>(u"TVEGUIItem.FriendlyClassName[0]", K::ClassLevel),
    Logic<&MakeItem<Item>>(u"TVEGUIItem.Create[0]", K::Constructor),
    Logic<&item::BoundsRect>(u"TVEGUIItem.BoundsRect[0]", K::VirtualCall),
    Row<&item::ClientToScreen>(u"TVEGUIItem.ClientToScreen[0]"),
    Row<&item::ScreenToClient>(u"TVEGUIItem.ScreenToClient[0]"),
    Row<&item::PointInControl>(u"TVEGUIItem.PointInControl[0]", K::VirtualCall),
    Row<&item::ControlBelowPos>(u"TVEGUIItem.ControlBelowPos[0]"),
    Row<&item::FocusedCtrl>(u"TVEGUIItem.GetFocusedCtrl[0]"),
    Row<&item::MouseCtrl>(u"TVEGUIItem.GetMouseCtrl[0]"),
    Row<&item::MouseFocus>(u"TVEGUIItem.GetMouseFocus[0]"),
    Row<&item::RootItem>(u"TVEGUIItem.GetRootItem[0]"),
    Row<&item::NextTabStop>(u"TVEGUIItem.FocusNextTabStop[0]"),
    Row<&item::PreviousTabStop>(u"TVEGUIItem.FocusPreviousTabStop[0]"),
    Row<&item::FindControl>(u"TVEGUIItem.FindControl[0]"),
    Row<&item::FindItem>(u"TVEGUIItem.FindItem[0]"),
    Logic<&item::Mouse<&Item::DoMouseMove>>(u"TVEGUIItem.DoMouseMove[0]", K::VirtualCall),
    Logic<&item::Mouse<&Item::DoMouseDown>>(u"TVEGUIItem.DoMouseDown[0]", K::VirtualCall),
    Logic<&item::Mouse<&Item::DoMouseUp>>(u"TVEGUIItem.DoMouseUp[0]", K::VirtualCall),
    Logic<&item::Mouse<&Item::DoMouseWheel>>(u"TVEGUIItem.DoMouseWheel[0]", K::VirtualCall),
    Logic<&item::Key<&Item::DoKeyDown>>(u"TVEGUIItem.DoKeyDown[0]", K::VirtualCall),
    Logic<&item::Key<&Item::DoKeyUp>>(u"TVEGUIItem.DoKeyUp[0]", K::VirtualCall),
    Logic<&item::Key<&Item::DoKeyPress>>(u"TVEGUIItem.DoKeyPress[0]", K::VirtualCall),
    Logic<&item::Assign>(u"TVEGUIItem.Assign[0]", K::VirtualCall),
    Logic<&item::Duplicate>(u"TVEGUIItem.Duplicate[0]", K::VirtualCall),
    Row<&item::IsChildOf>(u"TVEGUIItem.IsChildOf[0]"),
    Row<&item::Children>(u"TVEGUIItem.|GetChildren[0]", K::FieldRead),
    Row<&item::Name>(u"TVEGUIItem.|GetName[0]", K::FieldRead),
    Row<&item::SetName>(u"TVEGUIItem.|SetName[0]", K::VirtualCall),
    Row<&item::Parent>(u"TVEGUIItem.|GetParent[0]", K::FieldRead),
    Logic<&item::SetParent>(u"TVEGUIItem.|SetParent[0]", K::VirtualCall),
    Row<&Field<&Item::ClipContent>>(u"TVEGUIItem.|GetClipContent[0]", K::FieldRead),
    Row<&SetField<&Item::ClipContent, bool>>(u"TVEGUIItem.|SetClipContent[0]", K::FieldWrite),
    Row<&item::Flag<&Item::MouseTransparent>>(u"TVEGUIItem.|GetMouseTransparent[0]", K::FieldRead),
    Row<&item::SetFlag<&Item::SetMouseTransparent>>(u"TVEGUIItem.|SetMouseTransparent[0]", K::VirtualCall),
    Row<&item::Flag<&Item::Enabled>>(u"TVEGUIItem.|GetEnabled[0]", K::FieldRead),
    Row<&item::SetFlag<&Item::SetEnabled>>(u"TVEGUIItem.|SetEnabled[0]", K::VirtualCall),
    Row<&item::Flag<&Item::Visible>>(u"TVEGUIItem.|GetVisible[0]", K::FieldRead),
    Row<&item::SetFlag<&Item::SetVisible>>(u"TVEGUIItem.|SetVisible[0]", K::VirtualCall),
    Row<&item::Flag<&Item::Focused>>(u"TVEGUIItem.|GetFocused[0]", K::FieldRead),
    Row<&item::SetFlag<&Item::SetFocused>>(u"TVEGUIItem.|SetFocused[0]", K::VirtualCall),
    Row<&item::Flag<&Item::MouseIn>>(u"TVEGUIItem.|GetMouseIn[0]", K::FieldRead),
    Row<&item::SetFlag<&Item::SetMouseIn>>(u"TVEGUIItem.|SetMouseIn[0]", K::VirtualCall),
    Row<&item::Flag<&Item::MouseFocus>>(u"TVEGUIItem.|GetMouseFocus[0]", K::FieldRead),
    Row<&item::SetFlag<&Item::SetMouseFocus>>(u"TVEGUIItem.|SetMouseFocus[0]", K::VirtualCall),
    Row<&Field<&Item::MasterAlpha>>(u"TVEGUIItem.|GetMasterAlpha[0]", K::FieldRead),
    Row<&SetField<&Item::MasterAlpha, float>>(u"TVEGUIItem.|SetMasterAlpha[0]", K::FieldWrite),
    Row<&Field<&Item::Position>>(u"TVEGUIItem.|GetPosition[0]", K::RecordValue),
    Row<&SetField<&Item::Position, V3>>(u"TVEGUIItem.|SetPosition[0]", K::FieldWrite),
    Row<&item::Size>(u"TVEGUIItem.|GetSize[0]", K::RecordValue),
    Row<&item::SetSize>(u"TVEGUIItem.|SetSize[0]", K::VirtualCall),
    Row<&Field<&Item::Rotation>>(u"TVEGUIItem.|GetRotation[0]", K::RecordValue),
    Row<&SetField<&Item::Rotation, V3>>(u"TVEGUIItem.|SetRotation[0]", K::FieldWrite),
    Row<&Field<&Item::RotationCenter>>(u"TVEGUIItem.|GetRotationCenter[0]", K::RecordValue),
    Row<&SetField<&Item::RotationCenter, V3>>(u"TVEGUIItem.|SetRotationCenter[0]", K::FieldWrite),
    Row<&Field<&Item::AnchorsDisabled>>(u"TVEGUIItem.|GetAnchorsDisabled[0]", K::FieldRead),
    Row<&SetField<&Item::AnchorsDisabled, bool>>(u"TVEGUIItem.|SetAnchorsDisabled[0]", K::FieldWrite),
    Row<&item::Anchors>(u"TVEGUIItem.|GetAnchors[0]", K::FieldRead),
    Row<&item::SetAnchors>(u"TVEGUIItem.|SetAnchors[0]", K::VirtualCall),
    Row<&Field<&Item::TabStop>>(u"TVEGUIItem.|GetTabStop[0]", K::FieldRead),
    Row<&SetField<&Item::TabStop, bool>>(u"TVEGUIItem.|SetTabStop[0]", K::FieldWrite),
    Row<&Field<&Item::TabIndex>>(u"TVEGUIItem.|GetTabIndex[0]", K::FieldRead),
    Row<&SetField<&Item::TabIndex, std::int32_t>>(u"TVEGUIItem.|SetTabIndex[0]", K::FieldWrite),
    VX_ITEM_EVENT(OnMouseEnter),
    VX_ITEM_EVENT(OnMouseLeave),
    VX_ITEM_EVENT(OnGetFocus),
    VX_ITEM_EVENT(OnLostFocus),
    VX_ITEM_EVENT(OnMouseMove),
    VX_ITEM_EVENT(OnMouseDown),
    VX_ITEM_EVENT(OnMouseUp),
    VX_ITEM_EVENT(OnMouseWheel),
    VX_ITEM_EVENT(OnClick),
    VX_ITEM_EVENT(OnRightClick),
    VX_ITEM_EVENT(OnKeyDown),
    VX_ITEM_EVENT(OnKeyUp),
    VX_ITEM_EVENT(OnKeyPress),
    Logic<&MakeItem<TVEGUIManager>>(u"TVEGUIManager.Create[0]", K::Constructor),
    Row<&item::PopupCtrl>(u"TVEGUIManager.|GetPopupCtrl[0]", K::FieldRead),
    Row<&item::SetPopupCtrl>(u"TVEGUIManager.|SetPopupCtrl[0]"),
    Row<&item::PopupLocation>(u"TVEGUIPopupControl.GetPopupLocation[0]"),
    Row<&item::Popup0>(u"TVEGUIPopupControl.Popup[0]", K::VirtualCall),
    Row<&item::Popup1>(u"TVEGUIPopupControl.Popup[1]"),

    // Unit 3: the input adapter and the renderer
    VeskConstructor<TVEGUIEventHandler>(u"TVEGUIEventHandler.Create[0]"),
    Row<&input::Clear>(u"TVEGUIEventHandler.Clear[0]"),
    Row<&input::Add>(u"TVEGUIEventHandler.Add[0]"),
    Row<&input::Delete>(u"TVEGUIEventHandler.Delete[0]"),
    Row<&input::IndexOf>(u"TVEGUIEventHandler.IndexOf[0]"),
    Row<&input::Get>(u"TVEGUIEventHandler.|GetItems[0]"),
    Row<&input::Count>(u"TVEGUIEventHandler.|GetCount[0]"),
    VeskConstructor<TVEGUIRenderer>(u"TVEGUIRenderer.Create[0]"),
    Row<&input::Field<&TVEGUIRenderer::Culling>>(u"TVEGUIRenderer.|GetCulling[0]", K::FieldRead),
    Row<&input::SetField<&TVEGUIRenderer::Culling, bool>>(u"TVEGUIRenderer.|SetCulling[0]", K::FieldWrite),
    Row<&input::Field<&TVEGUIRenderer::Perspective>>(u"TVEGUIRenderer.|GetPerspective[0]", K::FieldRead),
    Row<&input::SetField<&TVEGUIRenderer::Perspective, bool>>(u"TVEGUIRenderer.|SetPerspective[0]", K::FieldWrite),
    Row<&input::Root>(u"TVEGUIRenderer.|GetGUIRoot[0]", K::FieldRead),
    Row<&input::SetRoot>(u"TVEGUIRenderer.|SetGUIRoot[0]", K::FieldWrite),
    Row<&input::Field<&TVEGUIRenderer::Width>>(u"TVEGUIRenderer.|GetWidth[0]", K::FieldRead),
    Row<&input::SetField<&TVEGUIRenderer::Width, std::int32_t>>(u"TVEGUIRenderer.|SetWidth[0]", K::FieldWrite),
    Row<&input::Field<&TVEGUIRenderer::Height>>(u"TVEGUIRenderer.|GetHeight[0]", K::FieldRead),
    Row<&input::SetField<&TVEGUIRenderer::Height, std::int32_t>>(u"TVEGUIRenderer.|SetHeight[0]", K::FieldWrite),

    // Unit 4: panels, labels, buttons, menus, progress bars, edits
    Logic<&MakeItem<TVEGUIPanel>>(u"TVEGUIPanel.Create[0]", K::Constructor),
    Row<&ctl::Face>(u"TVEGUIPanel.|GetFace[0]", K::FieldRead),
    Logic<&MakeItem<TVEGUILabel>>(u"TVEGUILabel.Create[0]", K::Constructor),
    Logic<&ctl::LabelTextOut>(u"TVEGUILabel.|GetTextOut[0]", K::FieldRead),
    Row<&ctl::WordWrap>(u"TVEGUILabel.|GetWordWrap[0]", K::FieldRead),
    Row<&ctl::SetWordWrap>(u"TVEGUILabel.|SetWordWrap[0]", K::FieldWrite),
    Row<&ctl::LabelText>(u"TVEGUILabel.|GetText[0]", K::FieldRead),
    Row<&ctl::SetLabelText>(u"TVEGUILabel.|SetText[0]", K::FieldWrite),
    Row<&ctl::Colour<TVEGUILabel, &TVEGUILabel::Color>>(u"TVEGUILabel.|GetColor[0]", K::RecordValue),
    Row<&ctl::SetColour<TVEGUILabel, &TVEGUILabel::Color>>(u"TVEGUILabel.|SetColor[0]", K::RecordValue),
    Row<&ctl::Colour<TVEGUILabel, &TVEGUILabel::Hover>>(u"TVEGUILabel.|GetHover[0]", K::RecordValue),
    Row<&ctl::SetColour<TVEGUILabel, &TVEGUILabel::Hover>>(u"TVEGUILabel.|SetHover[0]", K::RecordValue),
    Row<&ctl::Colour<TVEGUILabel, &TVEGUILabel::Focus>>(u"TVEGUILabel.|GetFocus[0]", K::RecordValue),
    Row<&ctl::SetColour<TVEGUILabel, &TVEGUILabel::Focus>>(u"TVEGUILabel.|SetFocus[0]", K::RecordValue),
    Row<&ctl::Colour<TVEGUILabel, &TVEGUILabel::Disabled>>(u"TVEGUILabel.|GetDisabled[0]", K::RecordValue),
    Row<&ctl::SetColour<TVEGUILabel, &TVEGUILabel::Disabled>>(u"TVEGUILabel.|SetDisabled[0]", K::RecordValue),
    Row<&ctl::Colour<TVEGUILabel, &TVEGUILabel::TextBorder>>(u"TVEGUILabel.|GetTextBorder[0]", K::RecordValue),
    Row<&ctl::SetColour<TVEGUILabel, &TVEGUILabel::TextBorder>>(u"TVEGUILabel.|SetTextBorder[0]", K::RecordValue),
    Row<&ctl::ButtonMenu>(u"TVEGUIButton.|GetPopupMenu[0]", K::FieldRead),
    Row<&ctl::SetButtonMenu>(u"TVEGUIButton.|SetPopupMenu[0]"),
    Row<&ctl::Location<TVEGUIButton, &TVEGUIButton::PopupHorizont>>(u"TVEGUIButton.|GetPopupHorizont[0]", K::FieldRead),
    Row<&ctl::SetLocation<TVEGUIButton, &TVEGUIButton::PopupHorizont>>(u"TVEGUIButton.|SetPopupHorizont[0]", K::FieldWrite),
    Row<&ctl::Location<TVEGUIButton, &TVEGUIButton::PopupVertical>>(u"TVEGUIButton.|GetPopupVertical[0]", K::FieldRead),
    Row<&ctl::SetLocation<TVEGUIButton, &TVEGUIButton::PopupVertical>>(u"TVEGUIButton.|SetPopupVertical[0]", K::FieldWrite),
    Logic<&ctl::EntryCreate>(u"TVEGUIPopupMenuItem.Create[0]", K::Constructor),
    Row<&ctl::EntryChildren>(u"TVEGUIPopupMenuItem.|GetChildren[0]", K::FieldRead),
    Row<&ctl::EntryText>(u"TVEGUIPopupMenuItem.|GetText[0]", K::FieldRead),
    Row<&ctl::SetEntryText>(u"TVEGUIPopupMenuItem.|SetText[0]"),
    Row<&ctl::EntryEnabled>(u"TVEGUIPopupMenuItem.|GetEnabled[0]", K::FieldRead),
    Row<&ctl::SetEntryEnabled>(u"TVEGUIPopupMenuItem.|SetEnabled[0]"),
    Row<&ctl::EntryChecked>(u"TVEGUIPopupMenuItem.|GetChecked[0]", K::FieldRead),
    Row<&ctl::SetEntryChecked>(u"TVEGUIPopupMenuItem.|SetChecked[0]"),
    Row<&ctl::EntryVisible>(u"TVEGUIPopupMenuItem.|GetVisible[0]", K::FieldRead),
    Row<&ctl::SetEntryVisible>(u"TVEGUIPopupMenuItem.|SetVisible[0]"),
    Row<&ctl::EntryTag>(u"TVEGUIPopupMenuItem.|GetTag[0]", K::FieldRead),
    Row<&ctl::SetEntryTag>(u"TVEGUIPopupMenuItem.|SetTag[0]", K::FieldWrite),
    Logic<&FieldEvent<TVEGUIPopupMenuItem, &TVEGUIPopupMenuItem::OnClick>>(u"TVEGUIPopupMenuItem.|GetOnClick[0]", K::EventRead),
    Logic<&SetFieldEvent<TVEGUIPopupMenuItem, &TVEGUIPopupMenuItem::OnClick>>(u"TVEGUIPopupMenuItem.|SetOnClick[0]", K::EventWrite),
    VeskConstructor<TVEGUIPopupMenuItemList>(u"TVEGUIPopupMenuItemList.Create[0]"),
    Row<&ctl::ListClear>(u"TVEGUIPopupMenuItemList.Clear[0]"),
    Row<&ctl::ListAdd>(u"TVEGUIPopupMenuItemList.Add[0]"),
    Row<&ctl::ListDelete>(u"TVEGUIPopupMenuItemList.Delete[0]"),
    Row<&ctl::ListItem>(u"TVEGUIPopupMenuItemList.|GetItems[0]"),
    Row<&ctl::ListCount>(u"TVEGUIPopupMenuItemList.|GetCount[0]"),
    Logic<&MakeItem<TVEGUIPopupMenu>>(u"TVEGUIPopupMenu.Create[0]", K::Constructor),
    Row<&ctl::ItemTemplate>(u"TVEGUIPopupMenu.|GetItemTemplate[0]", K::FieldRead),
    Row<&ctl::DisabledItemTemplate>(u"TVEGUIPopupMenu.|GetDisabledItemTemplate[0]", K::FieldRead),
    Row<&ctl::Background>(u"TVEGUIPopupMenu.|GetBackground[0]", K::FieldRead),
    Row<&ctl::Menu>(u"TVEGUIPopupMenu.|GetMenu[0]", K::FieldRead),
    Logic<&MakeItem<TVEGUIProgressBar>>(u"TVEGUIProgressBar.Create[0]", K::Constructor),
    Row<&ctl::Refresh>(u"TVEGUIProgressBar.RefreshProgressBar[0]"),
    Row<&ctl::PercentDone>(u"TVEGUIProgressBar.|GetPercentDone[0]"),
    Row<&ctl::TrackTemplate>(u"TVEGUIProgressBar.|GetTrackTemplate[0]", K::FieldRead),
    Row<&ctl::BarValue<&TVEGUIProgressBar::TrackDist>>(u"TVEGUIProgressBar.|GetTrackDist[0]", K::FieldRead),
    Row<&ctl::SetBarValue<3>>(u"TVEGUIProgressBar.|SetTrackDist[0]", K::Adapter),
    Row<&ctl::Border>(u"TVEGUIProgressBar.|GetBorder[0]", K::RecordValue),
    Row<&ctl::SetBorder>(u"TVEGUIProgressBar.|SetBorder[0]", K::RecordValue),
    Row<&ctl::BarValue<&TVEGUIProgressBar::MinPosition>>(u"TVEGUIProgressBar.|GetMinPosition[0]", K::FieldRead),
    Row<&ctl::SetBarValue<0>>(u"TVEGUIProgressBar.|SetMinPosition[0]", K::Adapter),
    Row<&ctl::BarValue<&TVEGUIProgressBar::MaxPosition>>(u"TVEGUIProgressBar.|GetMaxPosition[0]", K::FieldRead),
    Row<&ctl::SetBarValue<1>>(u"TVEGUIProgressBar.|SetMaxPosition[0]", K::Adapter),
    Row<&ctl::BarValue<&TVEGUIProgressBar::Progress>>(u"TVEGUIProgressBar.|GetProgress[0]", K::FieldRead),
    Row<&ctl::SetBarValue<2>>(u"TVEGUIProgressBar.|SetProgress[0]", K::Adapter),
    Row<&ctl::NumItems>(u"TVEGUIProgressBar.|GetNumItems[0]", K::FieldRead),
    Row<&ctl::SetNumItems>(u"TVEGUIProgressBar.|SetNumItems[0]"),
    Logic<&MakeItem<TVEGUIEdit>>(u"TVEGUIEdit.Create[0]", K::Constructor),
    Row<&ctl::Copy>(u"TVEGUIEdit.CopyToClipboard[0]", K::Empty),
    Row<&ctl::Paste>(u"TVEGUIEdit.PasteFromClipboard[0]", K::Empty),
    Row<&ctl::SelectAll>(u"TVEGUIEdit.SelectAll[0]"),
    Logic<&ctl::EditTextOut>(u"TVEGUIEdit.|GetTextOut[0]", K::FieldRead),
    Logic<&ctl::HintTextOut>(u"TVEGUIEdit.|GetHintTextOut[0]", K::FieldRead),
    Row<&ctl::EditMenu>(u"TVEGUIEdit.|GetPopupMenu[0]", K::FieldRead),
    Row<&ctl::SetEditMenu>(u"TVEGUIEdit.|SetPopupMenu[0]"),
    Row<&ctl::Location<TVEGUIEdit, &TVEGUIEdit::PopupHorizont>>(u"TVEGUIEdit.|GetPopupHorizont[0]", K::FieldRead),
    Row<&ctl::SetLocation<TVEGUIEdit, &TVEGUIEdit::PopupHorizont>>(u"TVEGUIEdit.|SetPopupHorizont[0]", K::FieldWrite),
    Row<&ctl::Location<TVEGUIEdit, &TVEGUIEdit::PopupVertical>>(u"TVEGUIEdit.|GetPopupVertical[0]", K::FieldRead),
    Row<&ctl::SetLocation<TVEGUIEdit, &TVEGUIEdit::PopupVertical>>(u"TVEGUIEdit.|SetPopupVertical[0]", K::FieldWrite),
    Row<&ctl::EditText>(u"TVEGUIEdit.|GetText[0]", K::FieldRead),
    Row<&ctl::SetEditText>(u"TVEGUIEdit.|SetText[0]"),
    Row<&ctl::Colour<TVEGUIEdit, &TVEGUIEdit::Color>>(u"TVEGUIEdit.|GetColor[0]", K::RecordValue),
    Row<&ctl::SetColour<TVEGUIEdit, &TVEGUIEdit::Color>>(u"TVEGUIEdit.|SetColor[0]", K::RecordValue),
    Row<&ctl::Colour<TVEGUIEdit, &TVEGUIEdit::Hover>>(u"TVEGUIEdit.|GetHover[0]", K::RecordValue),
    Row<&ctl::SetColour<TVEGUIEdit, &TVEGUIEdit::Hover>>(u"TVEGUIEdit.|SetHover[0]", K::RecordValue),
    Row<&ctl::Colour<TVEGUIEdit, &TVEGUIEdit::Focus>>(u"TVEGUIEdit.|GetFocus[0]", K::RecordValue),
    Row<&ctl::SetColour<TVEGUIEdit, &TVEGUIEdit::Focus>>(u"TVEGUIEdit.|SetFocus[0]", K::RecordValue),
    Row<&ctl::Colour<TVEGUIEdit, &TVEGUIEdit::Disabled>>(u"TVEGUIEdit.|GetDisabled[0]", K::RecordValue),
    Row<&ctl::SetColour<TVEGUIEdit, &TVEGUIEdit::Disabled>>(u"TVEGUIEdit.|SetDisabled[0]", K::RecordValue),
    Row<&ctl::HintText>(u"TVEGUIEdit.|GetHintText[0]", K::FieldRead),
    Row<&ctl::SetHintText>(u"TVEGUIEdit.|SetHintText[0]", K::FieldWrite),
    Row<&ctl::Colour<TVEGUIEdit, &TVEGUIEdit::HintColor>>(u"TVEGUIEdit.|GetHintColor[0]", K::RecordValue),
    Row<&ctl::SetColour<TVEGUIEdit, &TVEGUIEdit::HintColor>>(u"TVEGUIEdit.|SetHintColor[0]", K::RecordValue),
    Row<&ctl::CursorPos>(u"TVEGUIEdit.|GetCursorPos[0]", K::FieldRead),
    Row<&ctl::SetCursorPos>(u"TVEGUIEdit.|SetCursorPos[0]", K::FieldWrite),
    Row<&ctl::SelStart>(u"TVEGUIEdit.|GetSelStart[0]", K::FieldRead),
    Row<&ctl::SetSelStart>(u"TVEGUIEdit.|SetSelStart[0]"),
    Row<&ctl::SelLength>(u"TVEGUIEdit.|GetSelLength[0]", K::FieldRead),
    Row<&ctl::SetSelLength>(u"TVEGUIEdit.|SetSelLength[0]"),
    Row<&ctl::ReadOnly>(u"TVEGUIEdit.|GetReadOnly[0]", K::FieldRead),
    Row<&ctl::SetReadOnly>(u"TVEGUIEdit.|SetReadOnly[0]", K::FieldWrite),
    Row<&ctl::PasswordChar>(u"TVEGUIEdit.|GetPasswordChar[0]", K::Adapter),
    Row<&ctl::SetPasswordChar>(u"TVEGUIEdit.|SetPasswordChar[0]", K::Adapter),
    Logic<&FieldEvent<TVEGUIEdit, &TVEGUIEdit::OnChanged>>(u"TVEGUIEdit.|GetOnChanged[0]", K::EventRead),
    Logic<&SetFieldEvent<TVEGUIEdit, &TVEGUIEdit::OnChanged>>(u"TVEGUIEdit.|SetOnChanged[0]", K::EventWrite),

    // Unit 5: list boxes
    Logic<&MakeItem<TVEGUIListBoxRow>>(u"TVEGUIListBoxRow.Create[0]", K::Constructor),
    Logic<&lists::Create>(u"TVEGUIListBoxList.Create[0]", K::Constructor),
    Row<&lists::Clear>(u"TVEGUIListBoxList.Clear[0]"),
    Logic<&lists::Add>(u"TVEGUIListBoxList.Add[0]"),
    Row<&lists::Delete>(u"TVEGUIListBoxList.Delete[0]"),
    Row<&lists::Exchange>(u"TVEGUIListBoxList.Exchange[0]"),
    Row<&lists::BeginUpdate>(u"TVEGUIListBoxList.BeginUpdate[0]"),
    Row<&lists::EndUpdate>(u"TVEGUIListBoxList.EndUpdate[0]"),
    Row<&lists::RowAt>(u"TVEGUIListBoxList.|GetItems[0]"),
    Row<&lists::Count>(u"TVEGUIListBoxList.|GetCount[0]"),
    Logic<&MakeItem<TVEGUIListBox>>(u"TVEGUIListBox.Create[0]", K::Constructor),
    Row<&lists::AddItem>(u"TVEGUIListBox.AddItem[0]"),
    Row<&lists::ScrollVertical>(u"TVEGUIListBox.ScrollVertical[0]"),
    Row<&lists::ScrollHorizontal>(u"TVEGUIListBox.ScrollHorizontal[0]"),
    Row<&lists::Scroll>(u"TVEGUIListBox.Scroll[0]"),
    Row<&lists::BoxBeginUpdate>(u"TVEGUIListBox.BeginUpdate[0]"),
    Row<&lists::BoxEndUpdate>(u"TVEGUIListBox.EndUpdate[0]"),
    Row<&lists::SelectionIndex>(u"TVEGUIListBox.|GetSelectionIndex[0]", K::FieldRead),
    Row<&lists::ContentWidth>(u"TVEGUIListBox.|GetContentWidth[0]", K::FieldRead),
    Row<&lists::ContentHeight>(u"TVEGUIListBox.|GetContentHeight[0]", K::FieldRead),
    Row<&lists::Templates>(u"TVEGUIListBox.|GetTemplates[0]", K::FieldRead),
    Row<&lists::Items>(u"TVEGUIListBox.|GetItems[0]", K::FieldRead),
    Row<&lists::ScrollDelta>(u"TVEGUIListBox.|GetScrollDelta[0]", K::FieldRead),
    Row<&lists::SetScrollDelta>(u"TVEGUIListBox.|SetScrollDelta[0]", K::FieldWrite),
    Row<&lists::HorizontalScroll>(u"TVEGUIListBox.|GetHorizontalScroll[0]", K::FieldRead),
    Row<&lists::SetHorizontalScroll>(u"TVEGUIListBox.|SetHorizontalScroll[0]"),
    Row<&lists::ScrollOffset>(u"TVEGUIListBox.|GetScrollOffset[0]", K::RecordValue),
    Row<&lists::SetScrollOffset>(u"TVEGUIListBox.|SetScrollOffset[0]", K::RecordValue),
    Logic<&FieldEvent<TVEGUIListBox, &TVEGUIListBox::OnSelectionChanged>>(u"TVEGUIListBox.|GetOnSelectionChanged[0]", K::EventRead),
    Logic<&SetFieldEvent<TVEGUIListBox, &TVEGUIListBox::OnSelectionChanged>>(u"TVEGUIListBox.|SetOnSelectionChanged[0]", K::EventWrite),
};
#undef VX_ITEM_EVENT

// The item class is a function-local static of the GUI library: filled at start-up.
const TQelClassRow kClasses[] = {
    {&VeskGuiClasses::ColorFunction, u"TVEGUIColorFunction"},
    {&VeskGuiClasses::StaticColorFunction, u"TVEGUIStaticColorFunction"},
    {&VeskGuiClasses::VerticalGradientColor, u"TVEGUIVerticalGradientColor"},
    {&VeskGuiClasses::HorizontalGradientColor, u"TVEGUIHorizontalGradientColor"},
    {&VeskGuiClasses::ColorModifier, u"TVEGUIColorModifier"},
    {&VeskGuiClasses::HorizontalColorFade, u"TVEGUIHorizontalColorFade"},
    {&VeskGuiClasses::VerticalColorFade, u"TVEGUIVerticalColorFade"},
    {&VeskGuiClasses::PlaneTexCoords, u"TVEGUIPlaneTexCoords"},
    {&VeskGuiClasses::RenderFace, u"TVEGUIRenderFace"},
    {&VeskGuiClasses::RenderRectangle, u"TVEGUIRenderRectangle"},
    {&VeskGuiClasses::RenderRoundRectangle, u"TVEGUIRenderRoundRectangle"},
    {&VeskGuiClasses::FaceState, u"TVEGUIFaceState"},
    {&VeskGuiClasses::Face, u"TVEGUIFace"},
    {&GUIItemHostClass(), u"TVEGUIItem"},
    {&VeskGuiClasses::Items, u"TVEGUIItems"},
    {&GUIHostClasses::PopupControl, u"TVEGUIPopupControl"},
    {&GUIHostClasses::Manager, u"TVEGUIManager"},
    {&VeskGuiClasses::EventHandler, u"TVEGUIEventHandler"},
    {&VeskGuiClasses::Renderer, u"TVEGUIRenderer"},
    {&GUIHostClasses::Panel, u"TVEGUIPanel"},
    {&GUIHostClasses::Label, u"TVEGUILabel"},
    {&GUIHostClasses::Button, u"TVEGUIButton"},
    {&VeskGuiClasses::PopupMenuItemList, u"TVEGUIPopupMenuItemList"},
    {&VeskGuiClasses::PopupMenuItem, u"TVEGUIPopupMenuItem"},
    {&GUIHostClasses::PopupMenu, u"TVEGUIPopupMenu"},
    {&GUIHostClasses::ProgressBar, u"TVEGUIProgressBar"},
    {&GUIHostClasses::Edit, u"TVEGUIEdit"},
    {&GUIHostClasses::ListBox, u"TVEGUIListBox"},
    {&GUIHostClasses::ListBoxRow, u"TVEGUIListBoxRow"},
    {&VeskGuiClasses::ListBoxList, u"TVEGUIListBoxList"},
};

}  // namespace

// One table for all six units; both binders read it.
const TQelModuleTable Table{kModule, kMethods, kClasses, {}};

std::u16string_view GetScriptSource(int order) {
  // Orders 0 to 4 have their own text. Every other order, 5 or beyond, gives the list box unit.
  switch (order) {
    case 0: return VeskApiGuiSources::Colors;
    case 1: return VeskApiGuiSources::Faces;
    case 2: return VeskApiGuiSources::Items;
    case 3: return VeskApiGuiSources::Input;
    case 4: return VeskApiGuiSources::Controls;
    default: return VeskApiGuiSources::ListBoxes;
  }
}
void BindMethods(TQelRunAccess& access) { QelBindMethodTable(access, Table); }
void BindClasses(TQelRunAccess& access) { QelBindClassTable(access, Table); }

// Passes the selector itself, so the registry fetches each unit's text by order.
void RegisterScriptUnit() { VeskRegisterModuleUnits(kModule, &GetScriptSource, BindMethods, BindClasses); }

}  // namespace veskScriptApiGui

namespace VeskGuiEvents {

void SetItemEvent(TQelExecutionData& d, std::uint32_t item, std::string_view event, TQelNativeMethodPointer pointer) {
  // A linear search by exact name, for example "OnClick". An unknown name throws EVEGUIException
  // naming it.
  for (const auto& e : veskScriptApiGui::kItemEvents)
    if (e.Name == event) return e.Set(d, item, pointer);
  throw EVEGUIException("No item event " + std::string(event));
}

TQelNativeMethodPointer GetItemEvent(TQelExecutionData& d, std::uint32_t item, std::string_view event) {
  // The same lookup for reading. An unknown name throws, rather than returning an empty pointer.
  for (const auto& e : veskScriptApiGui::kItemEvents)
    if (e.Name == event) return e.Get(d, item);
  throw EVEGUIException("No item event " + std::string(event));
}

}  // namespace VeskGuiEvents

}  // namespace vesk
