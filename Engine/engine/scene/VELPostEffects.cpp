/*
 * Binds lens flare and light glow post effects to level objects. Each element holds one post
 * effect: SetEffect hands it to the engine's post-effect library while that is alive, and
 * otherwise the element owns it. When the library frees the effect, PostEffectFreed keeps its
 * settings in FKept through the kind's KeepValues. After every matrix move the element keeps the
 * effect's position and direction on the run-time matrix. It reads and writes the shared settings,
 * then calls the kind's ReadKind and WriteKind for its own; records carry version bytes, while
 * state streams carry none and always use the newest layout.
 */
#include "Engine/engine/scene/VELPostEffects.h"

#include <string>

#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/engine/scene/VELObjects.h"
#include "Engine/foundation/util/VELogger.h"

namespace vesk {

namespace {
using H = TVEStreamHelper;
using T = TVEEditorValueType;

// Nil once the engine data is gone, and SetEffect then falls back to owning the effect itself.
TVEPostSceneEffectLib* EffectLibrary(TVEEngineData* engine) {
  if (!TVEComponentLibrary::IsAlive(engine)) return nullptr;
  return &engine->PostEffects();
}

void CopyElementValues(TVEPostSceneCurvedVisibility& to, const TVEPostSceneCurvedVisibility& from) {
  to.Static = from.Static;
  to.MaxDelta = from.MaxDelta;
  to.SetEnabled(from.Enabled());
  to.Position = from.Position;
  to.Direction = from.Direction;
}

void CopyGlowValues(TVEPostSceneLightGlow& to, const TVEPostSceneLightGlow& from) {
  to.DistanceScale = from.DistanceScale;
  to.Size = from.Size;
  to.Color = from.Color;
  to.Material = from.Material;
  to.IncDuration = from.IncDuration;
  to.DecDuration = from.DecDuration;
  to.UseFadeColor = from.UseFadeColor;
  to.FadeColor = from.FadeColor;
  to.UseFadeSize = from.UseFadeSize;
  to.FadeSize = from.FadeSize;
  to.KeepAspect = from.KeepAspect;
}

// Without StreakWidth and NumSecs, as Assign copies.
void CopyFlareValues(TVEPostSceneLensflare& to, const TVEPostSceneLensflare& from) {
  to.Seed = from.Seed;
  to.Size = from.Size;
  to.Squeeze = from.Squeeze;
  to.NumStreaks = from.NumStreaks;
  to.Resolution = from.Resolution;
  to.Elements = from.Elements;
  to.IncDuration = from.IncDuration;
  to.DecDuration = from.DecDuration;
  to.Gradients = from.Gradients;
}

// A count that sizes the vertices of every frame, from a file.
std::int32_t ReadFlareCount(TStream& s, const char* name) {
  const std::int32_t value = H::ReadInteger(s);
  // Values up to kMaxLensflareResolution pass as read, negatives included. A larger value is
  // logged when warnings are on and clamped to the maximum, so the count that sizes every frame's
  // vertices is bounded above.
  if (value <= kMaxLensflareResolution) return value;
  TVELoggerPool& log = VEEventLog();
  if (log.GetWarningEnabled())
    log.Warning("Loading", std::string("Lens flare ") + name + " " + std::to_string(value) + " read as " +
                               std::to_string(kMaxLensflareResolution));
  return kMaxLensflareResolution;
}

// Booleans take one byte, and any nonzero byte reads as true.
bool ReadBool(TStream& s) { return H::ReadByte(s) != 0; }
void WriteBool(TStream& s, bool v) { H::WriteByte(s, v ? 1 : 0); }

// The fade settings and keep aspect only when withFade (record version 2, state).
void ReadGlow(TStream& s, TVEPostSceneLightGlow& v, bool withFade) {
  v.DistanceScale = H::ReadSingle(s);
  v.Size = H::ReadVec2(s);
  v.Color = H::ReadVec4(s);
  v.IncDuration = H::ReadSingle(s);
  v.DecDuration = H::ReadSingle(s);
  // Version 1 glow records end here, and the fade fields and KeepAspect keep their previous
  // values.
  if (!withFade) return;
  v.UseFadeColor = ReadBool(s);
  v.FadeColor = H::ReadVec4(s);
  v.UseFadeSize = ReadBool(s);
  v.FadeSize = H::ReadVec2(s);
  v.KeepAspect = ReadBool(s);
}

void ReadFlare(TStream& s, TVEPostSceneLensflare& v) {
  v.Seed = H::ReadInteger(s);
  v.Size = H::ReadSingle(s);
  v.Squeeze = H::ReadSingle(s);
  v.NumStreaks = ReadFlareCount(s, "NumStreaks");
  v.Resolution = ReadFlareCount(s, "Resolution");
  // Elements is a single byte in the stream, matching WriteByte in WriteKind.
  v.Elements = H::ReadByte(s);
  v.IncDuration = H::ReadSingle(s);
  v.DecDuration = H::ReadSingle(s);
}
}  // namespace

// ---- element

TVELPostEffectElement::~TVELPostEffectElement() { ReleaseEffect(); }

void TVELPostEffectElement::ReleaseEffect() {
  TVEPostSceneCurvedVisibility* old = FEffect;
  if (!old) return;
  // FEffect is cleared before the delete or Remove. If the library reports the removal through
  // PostEffectFreed, that call then no longer matches FEffect and does not overwrite FKept.
  FEffect = nullptr;
  old->Owner = nullptr;
  if (FOwnsEffect)
    delete old;
  else if (TVEPostSceneEffectLib* lib = old->Library())
    lib->Remove(old);
  FOwnsEffect = false;
}

void TVELPostEffectElement::SetEffect(TVEPostSceneCurvedVisibility* effect) {
  // Passing the current effect again does nothing; without this check the release below would free
  // the very effect about to be stored.
  if (effect == FEffect) return;
  // Dropping the effect with no replacement first keeps a copy of its settings in FKept.
  if (!effect && FEffect) FKept = KeepValues(*FEffect);
  ReleaseEffect();
  FEffect = effect;
  if (!effect) return;
  // The kept copy is discarded, not copied into the new effect.
  FKept.reset();
  effect->Owner = this;
  // With a live library, the library takes the effect and FOwnsEffect stays false; otherwise this
  // element deletes it in ReleaseEffect.
  if (TVEPostSceneEffectLib* lib = EffectLibrary(EngineData()))
    lib->Add(effect);
  else
    FOwnsEffect = true;
}

void TVELPostEffectElement::PostEffectFreed(TVEPostSceneEffect& effect) {
  // Called for any freed post effect, and acts only when it is this element's own.
  if (&effect != FEffect) return;
  FKept = KeepValues(*FEffect);
  FEffect = nullptr;
  // The library has already freed the effect, so ReleaseEffect must neither delete nor remove it
  // again.
  FOwnsEffect = false;
}

void TVELPostEffectElement::UpdateEffectTransform() {
  if (!FEffect) return;
  // Translate goes through the run-time matrix as a point, so the matrix's translation applies to
  // it.
  FEffect->Position = Matrix4TransformPoint(RunTimeMatrix, Vertice.Transform.Translate);
  // The direction starts as +Z and is turned by Rotate in the object's rotate order. A w of 0 then
  // lets the run-time matrix turn and scale it without moving it, and the normalize removes the
  // scale; with no rotation and an identity matrix the direction is (0,0,1).
  const TGLVectorf3 d = Vec3RotateOrdered({0, 0, 1}, {0, 0, 0}, Vertice.Transform.Rotate, Vertice.RotateOrder);
  const TGLVectorf4 turned = TMatrix4::Mul(TGLVectorf4{d.x, d.y, d.z, 0}, RunTimeMatrix);
  FEffect->Direction = Vec3Normalize(TGLVectorf3{turned.x, turned.y, turned.z});
}

void TVELPostEffectElement::Apply(bool keepVertices, bool updateVertices) {
  TVELObject::Apply(keepVertices, updateVertices);
  // UpdateEffect is virtual; the light glow also copies the vertex material in it.
  UpdateEffect();
}

void TVELPostEffectElement::MatRotate(const TGLVectorf3& centre, float x, float y, float z) {
  TVELObject::MatRotate(centre, x, y, z);
  // Each matrix move below ends the same way, so the effect follows the run-time matrix.
  UpdateEffectTransform();
}

void TVELPostEffectElement::MatTranslate(float x, float y, float z) {
  TVELObject::MatTranslate(x, y, z);
  UpdateEffectTransform();
}

void TVELPostEffectElement::MatReset() {
  TVELObject::MatReset();
  UpdateEffectTransform();
}

void TVELPostEffectElement::MatMultiply(const TGLMatrixf4& m) {
  TVELObject::MatMultiply(m);
  UpdateEffectTransform();
}

void TVELPostEffectElement::SetVisible(bool value) {
  TVELObject::SetVisible(value);
  // Hiding the object disables the effect and showing it enables it, overriding the Enabled flag
  // set in the editor.
  Values().SetEnabled(value);
}

bool TVELPostEffectElement::IntersectLocal(const TGLVectorf3& start, const TGLVectorf3& end, TGLVectorf3& hit) {
  return LineNearPoint(start, end, Vertice.Transform.Translate, hit);
}

void TVELPostEffectElement::Assign(const TVELObject& source) {
  TVELObject::Assign(source);
  // Only another element is copied from; each kind's own settings follow in its subclass's Assign.
  if (const auto* other = dynamic_cast<const TVELPostEffectElement*>(&source); other && other != this)
    CopyElementValues(Values(), other->Values());
}

void TVELPostEffectElement::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVELObject::PublishProperties(parent, editor);
  TVEPostSceneCurvedVisibility& v = Values();
  TVEEditorHandle group = nullptr, entry = nullptr;
  editor.AddGroup(parent, "Post Effect", group, 0);
  editor.AddProperty(group, "Max. View Delta", entry, {}, 0, &v.MaxDelta, T::Float);
  // The flag lives behind SetEnabled: the editor edits a copy and hands it on.
  editor.AddProperty(group, "Enabled", entry, [this] { Values().SetEnabled(FEditedEnabled); }, 0, &FEditedEnabled,
                     T::Boolean);
  // The edited copy starts from the effect's current flag each time the properties are published.
  FEditedEnabled = v.Enabled();
  editor.AddProperty(group, "Static", entry, {}, 0, &v.Static, T::Boolean);
  // Subclasses publish their own group before calling here, so these removals come last.
  editor.RemoveCategory("Collision");
  editor.RemoveCategory("Texture");
}

void TVELPostEffectElement::LoadFromStream(TVELoadContext& context) {
  TVELObject::LoadFromStream(context);
  TStream& s = *context.Stream;
  const std::uint8_t version = H::ReadVersion(s);
  if (version != 1 && version != 2) H::RaiseVersionError();
  TVEPostSceneCurvedVisibility& v = Values();
  v.MaxDelta = H::ReadSingle(s);
  v.SetEnabled(ReadBool(s));
  // Version 1 records have no Static byte, so Static keeps its current value for them.
  if (version == 2) v.Static = ReadBool(s);
  ReadKind(s, false);
}

void TVELPostEffectElement::SaveRecord(TStream& s, bool vertexMode) const {
  TVELObject::SaveRecord(s, vertexMode);
  const TVEPostSceneCurvedVisibility& v = Values();
  // Records are always written as version 2, with Static, whatever version they were read from.
  H::WriteVersion(s, 2);
  H::WriteSingle(s, v.MaxDelta);
  WriteBool(s, v.Enabled());
  WriteBool(s, v.Static);
  WriteKind(s, false);
}

void TVELPostEffectElement::SaveStateToStream(TStream& s) const {
  TVELObject::SaveStateToStream(s);
  const TVEPostSceneCurvedVisibility& v = Values();
  H::WriteSingle(s, v.MaxDelta);
  WriteBool(s, v.Enabled());
  WriteBool(s, v.Static);
  // State streams carry no version byte; WriteKind with state set also leaves out its own and uses
  // the newest layout.
  WriteKind(s, true);
}

// Must read exactly what SaveStateToStream wrote, in the same order, because nothing in the stream
// marks the layout.
void TVELPostEffectElement::LoadStateFromStream(TStream& s) {
  TVELObject::LoadStateFromStream(s);
  TVEPostSceneCurvedVisibility& v = Values();
  v.MaxDelta = H::ReadSingle(s);
  v.SetEnabled(ReadBool(s));
  v.Static = ReadBool(s);
  ReadKind(s, true);
}

// ---- light glow

TVELPostEffectLightGlow::TVELPostEffectLightGlow(TVEEngineData* engineData) : TVELPostEffectElement(engineData) {
  // The element takes the new effect, and the library frees it, or the element does when there is
  // no library.
  SetEffect(new TVEPostSceneLightGlow());
}

std::unique_ptr<TVEPostSceneCurvedVisibility> TVELPostEffectLightGlow::KeepValues(
    const TVEPostSceneCurvedVisibility& source) const {
  auto kept = std::make_unique<TVEPostSceneLightGlow>();
  CopyElementValues(*kept, source);
  CopyGlowValues(*kept, static_cast<const TVEPostSceneLightGlow&>(source));
  kept->Material = nullptr;  // the material library may go too; no record stores it
  return kept;
}

void TVELPostEffectLightGlow::UpdateEffect() {
  TVELPostEffectElement::UpdateEffect();
  // The glow's material follows the object's vertex material on each update, and no glow property
  // edits it directly.
  if (TVEPostSceneLightGlow* glow = Glow()) glow->Material = Vertice.Material();
}

void TVELPostEffectLightGlow::Assign(const TVELObject& source) {
  TVELPostEffectElement::Assign(source);
  if (const auto* other = dynamic_cast<const TVELPostEffectLightGlow*>(&source); other && other != this)
    CopyGlowValues(GlowValues(), other->GlowValues());
}

void TVELPostEffectLightGlow::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVEPostSceneLightGlow& v = GlowValues();
  TVEEditorHandle group = nullptr, entry = nullptr;
  editor.AddGroup(parent, "Light Glow", group, 0);
  editor.AddProperty(group, "Distance Scale", entry, {}, 0, &v.DistanceScale, T::Float);
  editor.AddVec2Property(group, "Size", entry, {}, 0, &v.Size);
  editor.AddVec4Property(group, "Color", entry, {}, 0, &v.Color);
  editor.AddProperty(group, "Keep aspect ratio", entry, {}, 0, &v.KeepAspect, T::Boolean);
  editor.AddProperty(group, "Fade inc duration", entry, {}, 0, &v.IncDuration, T::Float);
  editor.AddProperty(group, "Fade dec duration", entry, {}, 0, &v.DecDuration, T::Float);
  editor.AddProperty(group, "Use Fade color", entry, {}, 0, &v.UseFadeColor, T::Boolean);
  editor.AddVec4Property(group, "Fade Color", entry, {}, 0, &v.FadeColor);
  editor.AddProperty(group, "Use Fade size", entry, {}, 0, &v.UseFadeSize, T::Boolean);
  editor.AddVec2Property(group, "Fade size", entry, {}, 0, &v.FadeSize);
  // The glow's group is added before the base's Post Effect group, and the base call also
  // publishes the level-object properties and removes the categories.
  TVELPostEffectElement::PublishProperties(parent, editor);
}

void TVELPostEffectLightGlow::ReadKind(TStream& s, bool state) {
  // State streams have no version byte and are read as version 2, matching WriteKind; a version 1
  // record lacks the fade settings and KeepAspect.
  const std::uint8_t version = state ? 2 : H::ReadVersion(s);
  if (version != 1 && version != 2) H::RaiseVersionError();
  ReadGlow(s, GlowValues(), version == 2);
}

void TVELPostEffectLightGlow::WriteKind(TStream& s, bool state) const {
  const TVEPostSceneLightGlow& v = GlowValues();
  // The version byte is written only in records; the layout is always version 2's.
  if (!state) H::WriteVersion(s, 2);
  H::WriteSingle(s, v.DistanceScale);
  H::WriteVec2(s, v.Size);
  H::WriteVec4(s, v.Color);
  H::WriteSingle(s, v.IncDuration);
  H::WriteSingle(s, v.DecDuration);
  WriteBool(s, v.UseFadeColor);
  H::WriteVec4(s, v.FadeColor);
  WriteBool(s, v.UseFadeSize);
  H::WriteVec2(s, v.FadeSize);
  WriteBool(s, v.KeepAspect);
}

// ---- lens flare

TVELPostEffectLensflare::TVELPostEffectLensflare(TVEEngineData* engineData) : TVELPostEffectElement(engineData) {
  SetEffect(new TVEPostSceneLensflare());
}

std::unique_ptr<TVEPostSceneCurvedVisibility> TVELPostEffectLensflare::KeepValues(
    const TVEPostSceneCurvedVisibility& source) const {
  auto kept = std::make_unique<TVEPostSceneLensflare>();
  const auto& flare = static_cast<const TVEPostSceneLensflare&>(source);
  CopyElementValues(*kept, source);
  CopyFlareValues(*kept, flare);
  // StreakWidth and NumSecs are kept here even though Assign skips them and no record stores them.
  kept->StreakWidth = flare.StreakWidth;
  kept->NumSecs = flare.NumSecs;
  return kept;
}

void TVELPostEffectLensflare::Assign(const TVELObject& source) {
  TVELPostEffectElement::Assign(source);
  if (const auto* other = dynamic_cast<const TVELPostEffectLensflare*>(&source); other && other != this)
    CopyFlareValues(FlareValues(), other->FlareValues());
}

void TVELPostEffectLensflare::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVEPostSceneLensflare& v = FlareValues();
  TVEEditorHandle group = nullptr, colors = nullptr, element = nullptr, entry = nullptr;
  editor.AddGroup(parent, "Lensflare", group, 0);
  editor.AddProperty(group, "Seed", entry, {}, 0, &v.Seed, T::Int32);
  editor.AddProperty(group, "Size", entry, {}, 0, &v.Size, T::Float);
  editor.AddProperty(group, "Squeeze", entry, {}, 0, &v.Squeeze, T::Float);
  editor.AddProperty(group, "NumStreaks", entry, {}, 0, &v.NumStreaks, T::Int32);
  editor.AddProperty(group, "Resolution", entry, {}, 0, &v.Resolution, T::Int32);
  editor.AddProperty(group, "Elements", entry, {}, 0, &v.Elements, T::LensflareElements);
  editor.AddProperty(group, "Fade inc duration", entry, {}, 0, &v.IncDuration, T::Float);
  editor.AddProperty(group, "Fade dec duration", entry, {}, 0, &v.DecDuration, T::Float);
  editor.AddGroup(group, "Colors", colors, 0);
  // Each gradient gets a group named by its index in kNames.
  static constexpr const char* kNames[] = {"Glow", "Ring", "Streaks", "Rays", "Secondaries"};
  for (std::size_t i = 0; i < v.Gradients.size(); ++i) {
    editor.AddGroup(colors, kNames[i], element, 0);
    editor.AddVec4Property(element, "From", entry, {}, 0, &v.Gradients[i].From);
    editor.AddVec4Property(element, "To", entry, {}, 0, &v.Gradients[i].To);
  }
  TVELPostEffectElement::PublishProperties(parent, editor);
}

void TVELPostEffectLensflare::ReadKind(TStream& s, bool state) {
  // Records accept only lens-flare version 1; state streams carry no version byte.
  if (!state && H::ReadVersion(s) != 1) H::RaiseVersionError();
  ReadFlare(s, FlareValues());
}

void TVELPostEffectLensflare::WriteKind(TStream& s, bool state) const {
  const TVEPostSceneLensflare& v = FlareValues();
  if (!state) H::WriteVersion(s, 1);
  H::WriteInteger(s, v.Seed);
  H::WriteSingle(s, v.Size);
  H::WriteSingle(s, v.Squeeze);
  // NumStreaks and Resolution are written unclamped; ReadFlareCount limits them when they are read
  // back.
  H::WriteInteger(s, v.NumStreaks);
  H::WriteInteger(s, v.Resolution);
  H::WriteByte(s, v.Elements);
  H::WriteSingle(s, v.IncDuration);
  H::WriteSingle(s, v.DecDuration);
}

}  // namespace vesk
