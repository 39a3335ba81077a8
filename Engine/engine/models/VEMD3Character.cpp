/*
 * Loads an MD3 character from three part files (legs, torso and head), their skins and an
 * animation table, and plays it as a scene model. The three parts share one settings object, which
 * holds the vertex buffers and the materials found. The character links the parts by tag (the legs
 * carry the torso, and the torso carries the head) and picks each part's frame range from the
 * table. It bakes the interpolated frames into the shared buffer and draws from the legs outward.
 * TVEHumanMD3Model wraps one character for the scene, handling import config, culling, picking and
 * rendering.
 */
#include "Engine/engine/models/VEMD3Character.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/engine/models/VEModelImportConfig.h"
#include "Engine/renderer/VEFrustum.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/shading/VEShaderLib.h"
#include "Engine/vbo/VEVBO.h"
#include "Engine/foundation/util/VEException.h"
#include "Engine/foundation/util/VEXML.h"

namespace vesk {

namespace {

// The folder below the URL's path; an empty path stays relative.
TVEURL SubFolder(const TVEURL& url, std::string_view folder, std::string_view fileName) {
  // For example, path "chars/x" with folder "mesh" gives path "chars/x/mesh"; the file name is
  // replaced and the query parameters are dropped.
  TVEURL out = url;
  out.Path = out.Path.empty() ? std::string(folder) : out.Path + "/" + std::string(folder);
  out.FileName = std::string(fileName);
  out.Params.clear();
  return out;
}

// Saturates instead of wrapping: 5000000000 becomes 2147483647, and -5000000000 becomes the int32
// minimum.
std::int32_t ClampToInt32(std::int64_t v) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// ---- base

TVEMD3BaseModel::TVEMD3BaseModel() : FSettings(std::make_unique<TVEMD3ModelSettings>()) {}

TVEMD3BaseModel::~TVEMD3BaseModel() = default;

void TVEMD3BaseModel::Load(const TVEURL& url, TVEEngineData* engineData) {
  // The shared settings keep this pointer, and skin loading looks up materials through it.
  if (!engineData) throw EVEException("MD3 model loaded without engine data");
  FSettings->EngineData = engineData;
  // Meshes come before skins because skins are matched against the surface names that the meshes
  // load.
  LoadMeshes(SubFolder(url, "mesh", url.FileName));
  LoadSkins(SubFolder(url, "skins", url.FileName));
  LoadAnimationConfig(SubFolder(url, "animation", "animation.cfg"));
}

// ---- character

TVEMD3Character::TVEMD3Character()
    : FLegs(std::make_unique<TVEMD3Model>(&Settings())),
      FTorso(std::make_unique<TVEMD3Model>(&Settings())),
      FHead(std::make_unique<TVEMD3Model>(&Settings())) {}

TVEMD3Character::~TVEMD3Character() = default;

void TVEMD3Character::LoadMeshes(const TVEURL& url) {
  for (const auto& [part, stem] : PartFiles()) {
    TVEURL file = url;
    file.FileName = std::string(stem) + ".md3";
    // The URL already names the mesh folder; only the file name changes, per part. A file that
    // cannot be opened gives a null stream, which leaves that part cleared.
    part->LoadFromStream(TVEFileManager::OpenRead(file, false, false));
  }
}

void TVEMD3Character::LoadSkins(const TVEURL& url) {
  for (const auto& [part, stem] : PartFiles()) {
    TVEURL file = url;
    file.FileName = std::string(stem) + ".skin";
    // LoadSkin does nothing for a file it cannot read, so that part's surfaces keep no material.
    part->LoadSkin(file);
  }
}

void TVEMD3Character::LoadAnimationConfig(const TVEURL& url) {
  std::string text;
  // If the table cannot be read, Animations keeps its current entries.
  if (ReadMD3File(url, text)) LoadAnimationConfigFromText(text);
}

void TVEMD3Character::LoadAnimationConfigFromText(std::string_view text) {
  std::array<std::int64_t, kMD3AnimationCount> firsts{};
  int entry = 0;
  // At most kMD3AnimationCount (26) entries are read; any text after the last one is ignored.
  while (!text.empty() && entry < kMD3AnimationCount) {
    const std::size_t eol = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    // The empty piece between a CR and its LF lands here too, and it is skipped without using an
    // entry.
    if (line.empty()) continue;
    if (line.find("sex") != std::string_view::npos || line.find("headoffset") != std::string_view::npos ||
        line.find("footsteps") != std::string_view::npos)
      continue;
    const std::size_t comment = line.find("//");
    // A frame line must carry a "//" comment that starts at column 5 or later; any other line is
    // skipped.
    if (comment == std::string_view::npos || comment < 5) continue;
    // Fields up to the first, second and third tab, then up to the next tab or the end.
    std::array<std::string_view, 4> fields;
    std::string_view rest = line;
    for (int i = 0; i < 4; ++i) {
      const std::size_t tab = rest.find('\t');
      fields[static_cast<std::size_t>(i)] = rest.substr(0, tab);
      // A line with fewer tabs leaves the later fields empty, and those fields then take the
      // fallbacks below.
      rest = tab == std::string_view::npos ? std::string_view{} : rest.substr(tab + 1);
    }
    TVEMD3AnimationEntry& e = Animations[static_cast<std::size_t>(entry)];
    firsts[static_cast<std::size_t>(entry)] = TVEConverter::TextToInt64(fields[0], 0);
    e.FirstFrame = ClampToInt32(firsts[static_cast<std::size_t>(entry)]);
    e.FrameCount = ClampToInt32(TVEConverter::TextToInt64(fields[1], 0));
    e.LoopingFrames = ClampToInt32(TVEConverter::TextToInt64(fields[2], 0));
    // Each field falls back to 0, except frames per second, which falls back to 1; values outside
    // int32 saturate.
    e.FramesPerSecond = ClampToInt32(TVEConverter::TextToInt64(fields[3], 1));
    ++entry;
  }
  // Leg frames follow the torso's in the file's numbering but begin where the
  // torso's do in the legs' own file.
  const std::int64_t shift = std::int64_t{Animations[6].FirstFrame} - Animations[13].FirstFrame;
  for (int i = 13; i < kMD3AnimationCount; ++i)
    Animations[static_cast<std::size_t>(i)].FirstFrame =
        ClampToInt32(std::int64_t{Animations[static_cast<std::size_t>(i)].FirstFrame} + shift);
  // Turns counts into offsets of the last frame, so FirstFrame + FrameCount in SetAnimation is the
  // last frame played. For example, first frame 30 with 10 frames ends at 39.
  for (TVEMD3AnimationEntry& e : Animations)
    if (e.FrameCount > 0) --e.FrameCount;
}

void TVEMD3Character::Load(const TVEURL& url, TVEEngineData* engineData) {
  TVEMD3BaseModel::Load(url, engineData);
  // The ranges are reset before the default animations are applied, so the head, which
  // SetAnimation never touches, stays on frame 0.
  for (TVEMD3Model* part : {FLegs.get(), FTorso.get(), FHead.get()}) part->StartFrame = part->EndFrame = 0;
  // Entry 12 sets only the torso and entry 22 only the legs, both at speed 0.7.
  SetAnimation(12, 0.7f);
  SetAnimation(22, 0.7f);
  // Tags are linked after the meshes have loaded, because LinkTag searches the tag names read from
  // them.
  FLegs->LinkTag("tag_torso", FTorso.get());
  FTorso->LinkTag("tag_head", FHead.get());
}

void TVEMD3Character::UpdateBounds() {
  // The legs' extent takes in the torso and head through their linked tags; the sphere is centred
  // on the model origin.
  FLegs->GetExtent(TMatrix4::Identity(), Extent);
  SphereCentre = {0, 0, 0};
  // For example, an extent of (3, 4, 0) gives a radius of 5 × 1.01 = 5.05.
  SphereRadius = Vec3Length(Extent) * 1.01f;
}

void TVEMD3Character::SetAnimation(int index, float speed) {
  // Only entries 0 to 24 can be chosen.
  if (index < 0 || index > 24) return;
  const TVEMD3AnimationEntry& e = Animations[static_cast<std::size_t>(index)];
  const auto apply = [&e](TVEMD3Model& part) {
    part.FramesPerSecond = e.FramesPerSecond;
    part.Loop = e.LoopingFrames > 0;
    part.NextFrame = part.StartFrame = e.FirstFrame;
    part.EndFrame = ClampToInt32(std::int64_t{e.FirstFrame} + e.FrameCount);
  };
  // Entries 0 to 5 set both torso and legs, but only the legs take the speed; 6 to 12 set the
  // torso, and 13 to 24 the legs.
  if (index <= 5) {
    apply(*FTorso);
    apply(*FLegs);
    FLegs->Speed = speed;
    CurrentLegsAnimation = CurrentTorsoAnimation = index;
  } else if (index <= 12) {
    apply(*FTorso);
    FTorso->Speed = speed;
    CurrentTorsoAnimation = index;
  } else {
    apply(*FLegs);
    FLegs->Speed = speed;
    CurrentLegsAnimation = index;
  }
}

std::int64_t TVEMD3Character::GetTotalFrameCount() const {
  std::int64_t total = 0;
  // Summed in 64 bits, so 26 int32 counts cannot overflow.
  for (const TVEMD3AnimationEntry& e : Animations) total += e.FrameCount;
  return total;
}

void TVEMD3Character::Update(const TVEPerfTimer& timer) {
  bool moved = false;
  // The part's Update runs before the ||, so every part advances even after an earlier one reports
  // movement.
  for (TVEMD3Model* part : {FHead.get(), FTorso.get(), FLegs.get()}) moved = part->Update(timer) || moved;
  // Render and UpdateBuffers act on this flag by rebuilding the rows.
  if (moved) NeedsRebuild = true;
}

void TVEMD3Character::FlipWinding() {
  for (TVEMD3Model* part : {FHead.get(), FTorso.get(), FLegs.get()}) part->FlipWinding();
}

void TVEMD3Character::Transform(const TGLMatrixf4& matrix) {
  for (TVEMD3Model* part : {FHead.get(), FTorso.get(), FLegs.get()}) part->Transform(matrix);
  // The total is clamped to int; CalculateTangents then caps it again at each part's own decoded
  // frames.
  const int frames = static_cast<int>(std::clamp<std::int64_t>(GetTotalFrameCount(), 0, std::numeric_limits<int>::max()));
  for (TVEMD3Model* part : {FHead.get(), FTorso.get(), FLegs.get()}) part->CalculateTangents(frames);
}

void TVEMD3Character::BuildBuffers() {
  TVEMD3ModelSettings& settings = Settings();
  // An empty front buffer means no layout exists yet, so both buffers get the element layout (once
  // if they are the same object). Otherwise the buffers swap and the back one is refilled.
  const bool newLayout = settings.FrontBuffer->GetElementCount() == 0;
  if (!newLayout) {
    settings.SwapBuffers();
    settings.BackBuffer->InitUpdate();
  } else {
    for (TVEVBO* vbo : {settings.FrontBuffer, settings.BackBuffer}) {
      vbo->Clear();
      vbo->AddElementType(TVEVBOElementKind::TexCoord, TVEVBOElementFormat::TexCoord4f, TVEVBODataType::Float, 4);
      vbo->AddElementType(TVEVBOElementKind::Normal, TVEVBOElementFormat::Vertex3f, TVEVBODataType::Float, 3);
      vbo->AddElementType(TVEVBOElementKind::Vertex, TVEVBOElementFormat::Vertex3f, TVEVBODataType::Float, 3);
      if (settings.FrontBuffer == settings.BackBuffer) break;
    }
  }
  const auto writeAndUpload = [&] {
    // The parts write in the order legs, torso, head, each appending after the rows before it.
    for (TVEMD3Model* part : {FLegs.get(), FTorso.get(), FHead.get()}) part->WriteFrameRows();
    // Dynamic: the memory copy stays for the next rewrite in place.
    settings.BackBuffer->MakeVBO(0, TVEVBOUsage::Dynamic, false, false);
  };
  writeAndUpload();
  // On the first build with two buffers both are filled, so the front buffer already has rows
  // before any later swap.
  if (newLayout && settings.FrontBuffer != settings.BackBuffer) {
    settings.SwapBuffers();
    writeAndUpload();
  }
  NeedsRebuild = false;
  Built = true;
}

int TVEMD3Character::Draw(TVERenderInfo& info, TVEMaterial* material) {
  TVEVBO& vbo = *Settings().FrontBuffer;
  TVEShaderLib* shaders = Settings().EngineData ? &Settings().EngineData->Shader() : nullptr;
  vbo.SetActivateElementHandler(&BindTexCoordArrays);
  vbo.SetDeactivateElementHandler(&UnbindTexCoordArrays);
  vbo.Bind();
  // Rows carry one texture set, or two (tangent and bitangent) for
  // materials of two textures or more.
  const int rowSets = vbo.RowSize() >= 32 + 24 ? 2 : 1;
  vbo.SetTextureSets(std::min(material ? material->Count() : 0, rowSets));
  for (int k = 0; k < kVBOElementKindCount; ++k)
    vbo.ActivateElement(shaders, static_cast<TVEVBOElementKind>(k), info.UsedTexUnits);
  // Drawing starts at the legs; DrawTags then draws the torso and the head inside the matrices of
  // their tags.
  const int drawn = FLegs->DrawWithTags(info, material);
  for (int k = 0; k < kVBOElementKindCount; ++k)
    vbo.DeactivateElement(shaders, static_cast<TVEVBOElementKind>(k), info.UsedTexUnits);
  vbo.Unbind();
  return drawn;
}

bool TVEMD3Character::IntersectSegment(const TGLVectorf3& s0, const TGLVectorf3& s1, TVEMD3Hit& hit) const {
  // Parts are tested head first, and the first part hit fills the hit record; the rest are not
  // tested.
  return FHead->IntersectSegment(s0, s1, hit) || FTorso->IntersectSegment(s0, s1, hit) ||
         FLegs->IntersectSegment(s0, s1, hit);
}

// ---- the model kind

TVEHumanMD3Model::TVEHumanMD3Model() : FCharacter(std::make_unique<TVEMD3Character>()) {}

TVEHumanMD3Model::~TVEHumanMD3Model() = default;

void TVEHumanMD3Model::AnimationStarted(TVEModelAnimationLib&, TVEModelAnimation& animation) {
  const auto* md3 = dynamic_cast<const TVEMD3ModelAnimation*>(&animation);
  // Animations that are not MD3 animations are ignored.
  if (!md3) return;
  // The speed is the animation's scale times the model's scale; for example, 2 and 0.5 give 1.
  FCharacter->SetAnimation(md3->AnimationIndex, md3->TimeScale * FTimeScale);
}

// These are the materials that skin loading collected from all three parts through the shared
// settings.
int TVEHumanMD3Model::GetMaterialCount() const { return static_cast<int>(FCharacter->Settings().Materials.size()); }

TVEMaterial* TVEHumanMD3Model::GetMaterial(int index) const {
  const std::vector<TVEMaterial*>& materials = FCharacter->Settings().Materials;
  if (index < 0 || index >= static_cast<int>(materials.size())) throw ERangeError("List index out of bounds (" + std::to_string(index) + ")");
  return materials[static_cast<std::size_t>(index)];
}

void TVEHumanMD3Model::LoadFromURL(const TVEURL& url, const TVEModelLoadArgs& args) {
  TVEModelAnimationLib& animations = Animations();
  // Cleared first, so loading again does not keep entries from an earlier config.
  animations.Clear();
  const TVEModelImportConfig* config = args.Config;
  if (config) {
    const TVEXMLElement type = config->GetTypeElement();
    if (type) {
      for (TVEXMLElement anim = type.child("animations").child("anim"); anim; anim = anim.next_sibling("anim")) {
        const std::string name = XMLAttrText(anim, "name");
        const std::string value = XMLAttrText(anim, "value");
        // An anim element without a name or value is skipped.
        if (name.empty() || value.empty()) continue;
        auto animation = std::make_unique<TVEMD3ModelAnimation>(name);
        animation->AnimationIndex = ClampToInt32(TVEConverter::TextToInt64(value, 0));
        // Beyond the float range (undefined as a cast) keeps the default, as infinity does.
        const double scale = TVEConverter::TextToFloat(XMLAttrText(anim, "timescale"), 1.0);
        // For example, a timescale of 1e39 is beyond float range and keeps 1.
        animation->TimeScale = std::fabs(scale) <= std::numeric_limits<float>::max() ? static_cast<float>(scale) : 1.0f;
        animation->Default = XMLAttrBool(anim, "default", false);
        animations.Add(std::move(animation));
      }
    }
  }
  FCharacter->Load(url, args.EngineData);
  // The winding flips before Transform, so the tangents computed there use the final winding.
  if (config && config->GetInvertVertices()) FCharacter->FlipWinding();
  TGLMatrixf4 matrix = TMatrix4::Identity();
  if (config) BuildImportMatrix(*config, matrix);
  FCharacter->Transform(matrix);
  // Bounds are taken after Transform, so the sphere and extent are in the transformed space.
  FCharacter->UpdateBounds();
  SetTimeScale(config ? config->GetTimeScale() : 1.0f);
}

bool TVEHumanMD3Model::IsInFrustum(const TVEFrustum& frustum) const {
  // True when the sphere at either the current position or the last drawn position meets the
  // frustum, so a model that has just moved still counts where it was last drawn.
  const float r = FCharacter->SphereRadius;
  return frustum.IsSphereWithin(Vec3Add(FCharacter->SphereCentre, Position), r) ||
         frustum.IsSphereWithin(Vec3Add(FCharacter->SphereCentre, LastDrawnPosition), r);
}

void TVEHumanMD3Model::UpdateBuffers() {
  // Performs the rebuild that Render deferred; a character with no pending change keeps its rows.
  if (FCharacter->NeedsRebuild) FCharacter->BuildBuffers();
  RebuildPending = false;
}

void TVEHumanMD3Model::Initialize() {
  TVEModelAnimationLib& animations = Animations();
  for (int i = animations.GetCount() - 1; i >= 0; --i) {
    TVEModelAnimation* animation = animations.GetItemByIndex(i);
    if (animation && animation->Default) AnimationStarted(animations, *animation);
  }
}

void TVEHumanMD3Model::Update(const TVEPerfTimer& timer) {
  TVEModel::Update(timer);
  FCharacter->Update(timer);
}

int TVEHumanMD3Model::Render(TVERenderInfo& info, TVEMaterial* material) {
  RebuildPending = false;
  // A character that was never built is built here, so the first draw has rows. A built character
  // that needs new rows is only flagged, and this draw uses the rows already in the front buffer.
  if (FCharacter->NeedsRebuild || !FCharacter->Built) {
    if (FCharacter->Built)
      RebuildPending = true;
    else
      FCharacter->BuildBuffers();
  }
  // IsInFrustum tests this position as well as the current one.
  LastDrawnPosition = Position;
  glPushMatrix();
  glTranslatef(Position.x, Position.y, Position.z);
  // The rotations about X, Y and Z follow the translation; IntersectRay undoes them in reverse
  // order.
  if (Rotation.x != 0) glRotatef(Rotation.x, 1, 0, 0);
  if (Rotation.y != 0) glRotatef(Rotation.y, 0, 1, 0);
  if (Rotation.z != 0) glRotatef(Rotation.z, 0, 0, 1);
  const int drawn = FCharacter->Draw(info, material);
  glPopMatrix();
  return drawn;
}

bool TVEHumanMD3Model::UsesMaterial(const TVEMaterial* material) const {
  const std::vector<TVEMaterial*>& materials = FCharacter->Settings().Materials;
  return std::find(materials.begin(), materials.end(), material) != materials.end();
}

bool TVEHumanMD3Model::IntersectRay(const TGLVectorf3& start, const TGLVectorf3& end, TGLVectorf3& hit) {
  const TGLVectorf3 d = Vec3Normalize(Vec3Sub(end, start));
  const TGLVectorf3 c = Vec3Add(FCharacter->SphereCentre, Position);
  const TGLVectorf3 w = Vec3Sub(start, c);
  const float wd = Vec3Dot(w, d);
  const float r = FCharacter->SphereRadius;
  // This tests the ray's line against the bounding sphere. For example, centre (0,0,0), radius 1,
  // start (0,3,0) and direction (1,0,0) give 0 − (9 − 1) = −8, so it misses.
  if (wd * wd - (Vec3Dot(w, w) - r * r) < 0) return false;
  TGLMatrixf4 m = TMatrix4::Identity();
  if (Rotation.z != 0) m = TMatrix4::Mul(TMatrix4::RotateZ(-Rotation.z), m);
  if (Rotation.y != 0) m = TMatrix4::Mul(TMatrix4::RotateY(-Rotation.y), m);
  if (Rotation.x != 0) m = TMatrix4::Mul(TMatrix4::RotateX(-Rotation.x), m);
  // The segment is mapped back by the inverse of Render's transform: the translation first, then
  // the rotations about X, Y and Z.
  m = TMatrix4::Mul(TMatrix4::Trans(Vec3Sub(TGLVectorf3{}, Position)), m);
  const TGLVectorf4 s4 = TMatrix4::Mul(TGLVectorf4{start.x, start.y, start.z, 1}, m);
  const TGLVectorf4 e4 = TMatrix4::Mul(TGLVectorf4{end.x, end.y, end.z, 1}, m);
  TVEMD3Hit found;
  if (!FCharacter->IntersectSegment({s4.x, s4.y, s4.z}, {e4.x, e4.y, e4.z}, found)) return false;
  // The hit point is in the character's untransformed space, where the parts were tested.
  hit = found.Point;
  return true;
}

void TVEHumanMD3Model::SetHeadRotation(const TGLVectorf3& v) {
  TVEHumanModel::SetHeadRotation(v);
  // The torso's extra rotation turns the tag that carries the head, so the head turns.
  FCharacter->Torso().ExtraRotation = v;
}

void TVEHumanMD3Model::SetBodyRotation(const TGLVectorf3& v) {
  TVEHumanModel::SetBodyRotation(v);
  // The legs' extra rotation turns the torso tag, so the torso turns and the head turns with it.
  FCharacter->Legs().ExtraRotation = v;
}

void RegisterMD3Models() {
  // The normal table is filled before any model kind can be created and loaded.
  BuildMD3NormalTable();
  RegisterModelClass<TVEHumanMD3Model>("TVEHumanMD3Model");
}

}  // namespace vesk
