/*
 * Binds a texture's sampling set-up around its texture data, and loads those set-ups from XML. A
 * TVETexture points at texture data from a TVETextureDataLib and may cycle through several data
 * objects as frames in Process. On Bind it loads pending pictures, binds the current data and
 * loads the texture matrix. It then re-sends wrap modes to every frame when they or the data
 * changed, and enables coordinate generation; Unbind undoes these steps in reverse. Wrap-mode
 * support is probed once per process, and names the driver lacks fall back to older modes.
 * TVETextureLib reads a "Textures" list, and TVEPathTextureLib builds each texture from its own
 * XML file below Root.
 */
#include "Engine/shading/VETexture.h"

#include <cmath>

#include "Engine/renderer/VEEGLContext.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/media/VEResourceFile.h"
#include "Engine/foundation/util/VELogger.h"
#include "Engine/foundation/util/VEHostObjects.h"

namespace vesk {

namespace {

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

const char* const kGenNames[4] = {"ObjectLinear", "EyeLinear", "EyePlane", "SphereMap"};

// The match ignores case, and an unknown or empty name gives 0, ObjectLinear.
int GenIndex(std::string_view name) {
  for (int i = 0; i < 4; ++i)
    if (StringEquals(name, kGenNames[i], false)) return i;
  return 0;
}

// Generation modes OpenGL takes; "EyePlane" as a mode means eye-linear.
GLint GenModeValue(int index) {
  switch (index) {
    case 1:
    case 2: return GL_EYE_LINEAR;
    case 3: return GL_SPHERE_MAP;
    default: return GL_OBJECT_LINEAR;
  }
}

// The plane a vector type names; sphere mapping has none.
GLenum GenPlaneValue(int index) {
  // Sphere mapping (3) and any index out of range return 0, which makes Bind skip the plane
  // upload.
  switch (index) {
    case 0: return GL_OBJECT_PLANE;
    case 1:
    case 2: return GL_EYE_PLANE;
    default: return 0;
  }
}

// Floats are compared exactly, so any change in one component counts and Bind re-sends the plane.
bool Differs(const TGLVectorf4& a, const TGLVectorf4& b) { return a.x != b.x || a.y != b.y || a.z != b.z || a.w != b.w; }

}  // namespace

// --- wrap modes ------------------------------------------------------------

TVEWrapSupport& TVEWrapSupport::Current() {
  // The lambda runs once, on the first call, and needs a GL context current at that point because
  // it queries the driver. Epoxy reports version 1.2 as 12, so a 1.3 driver gets edge and border
  // clamping, but mirrored repeat only through its extension.
  static TVEWrapSupport support = [] {
    TVEWrapSupport s;
    const int version = epoxy_gl_version();
    s.ClampToEdge = version >= 12 || epoxy_has_gl_extension("GL_SGIS_texture_edge_clamp");
    s.ClampToBorder = version >= 13 || epoxy_has_gl_extension("GL_ARB_texture_border_clamp");
    s.MirroredRepeat = version >= 14 || epoxy_has_gl_extension("GL_ARB_texture_mirrored_repeat");
    return s;
  }();
  // A reference is returned, so the detected flags can be overwritten afterwards.
  return support;
}

// Forces the one-time probe, for example while a context is known to be current.
void TVEWrapSupport::Detect() { Current(); }

// Falls back where the driver lacks a mode: "mirroredrepeat" without support gives GL_REPEAT, the
// clamp variants give GL_CLAMP, and an unknown name gives GL_REPEAT.
GLenum WrapModeFromName(std::string_view name) {
  const TVEWrapSupport& s = TVEWrapSupport::Current();
  if (StringEquals(name, "Clamp", false)) return GL_CLAMP;
  if (StringEquals(name, "ClampToEdge", false)) return s.ClampToEdge ? GL_CLAMP_TO_EDGE : GL_CLAMP;
  if (StringEquals(name, "ClampToBorder", false)) return s.ClampToBorder ? GL_CLAMP_TO_BORDER : GL_CLAMP;
  if (StringEquals(name, "MirroredRepeat", false)) return s.MirroredRepeat ? GL_MIRRORED_REPEAT : GL_REPEAT;
  return GL_REPEAT;
}

// Any value not listed, GL_REPEAT included, names as "Repeat", so the five modes round-trip
// through WrapModeFromName.
std::string WrapModeName(GLenum mode) {
  switch (mode) {
    case GL_CLAMP: return "Clamp";
    case GL_CLAMP_TO_EDGE: return "ClampToEdge";
    case GL_CLAMP_TO_BORDER: return "ClampToBorder";
    case GL_MIRRORED_REPEAT: return "MirroredRepeat";
    default: return "Repeat";
  }
}

// --- coordinate generation -------------------------------------------------

bool TVETexGenMode::IsDefault() const {
  // Default means disabled, ObjectLinear for both mode and vector type, and an all-zero plane.
  return !Enabled && Mode == 0 && VecType == 0 && !Differs(Plane, TGLVectorf4{});
}

void TVETexGenMode::Bind() {
  // GL_S..GL_Q and GL_TEXTURE_GEN_S..Q are consecutive in GL, so Target 0..3 picks the coordinate
  // by offset.
  const GLenum coord = GL_S + static_cast<GLenum>(Target);
  VERenderState().SetEnabled(GL_TEXTURE_GEN_S + static_cast<GLenum>(Target), true);
  // SentMode starts at -1, so the first Bind always sends; later binds send only what changed
  // since this object's last send.
  if (SentMode != Mode) {
    glTexGeni(coord, GL_TEXTURE_GEN_MODE, GenModeValue(Mode));
    SentMode = Mode;
  }
  if (SentVecType != VecType || Differs(SentPlane, Plane)) {
    // The plane is marked as sent even when no plane applies, so sphere mapping does not retry it
    // on each bind.
    if (const GLenum plane = GenPlaneValue(VecType)) glTexGenfv(coord, plane, &Plane.x);
    SentVecType = VecType;
    SentPlane = Plane;
  }
}

void TVETexGenMode::Unbind() const { VERenderState().SetEnabled(GL_TEXTURE_GEN_S + static_cast<GLenum>(Target), false); }

void TVETexGenMode::LoadFromXML(const TVEXMLElement& element) {
  Enabled = XMLAttrBool(element, "Enabled", false);
  const std::string target = XMLAttrText(element, "Target", "S");
  static const char* const kTargets[4] = {"S", "T", "R", "Q"};
  // An unrecognised Target falls to 0, which is S.
  Target = 0;
  for (int i = 0; i < 4; ++i)
    if (StringEquals(target, kTargets[i], false)) Target = i;
  Mode = GenIndex(XMLAttrText(element, "Mode", "ObjectLinear"));
  VecType = GenIndex(XMLAttrText(element, "VecType", "ObjectLinear"));
  // The plane is read from the element itself, not from a child.
  Plane = XMLReadVec4(element);
}

TVETexGenModes::TVETexGenModes() {
  // Each slot knows its own coordinate; LoadFromXML keeps this mapping because a read mode lands
  // in the slot its Target names.
  for (int i = 0; i < 4; ++i) Coords[static_cast<std::size_t>(i)].Target = i;
}

void TVETexGenModes::SetAllEnabled(bool value) {
  for (auto& c : Coords) c.Enabled = value;
}
void TVETexGenModes::SetAllMode(int mode) {
  for (auto& c : Coords) c.Mode = mode;
}
void TVETexGenModes::SetAllVecTarget(int vecType) {
  for (auto& c : Coords) c.VecType = vecType;
}
// True when any one coordinate is enabled, not only when all of them are.
bool TVETexGenModes::GetAllEnabled() const {
  for (const auto& c : Coords)
    if (c.Enabled) return true;
  return false;
}
bool TVETexGenModes::IsDefault() const {
  for (const auto& c : Coords)
    if (!c.IsDefault()) return false;
  return true;
}
// The set's own Enabled is not checked here; TVETexture checks it before calling.
void TVETexGenModes::Bind() {
  for (auto& c : Coords)
    if (c.Enabled) c.Bind();
}
void TVETexGenModes::Unbind() const {
  for (const auto& c : Coords)
    if (c.Enabled) c.Unbind();
}

void TVETexGenModes::LoadFromXML(const TVEXMLElement& element) {
  Enabled = XMLAttrBool(element, "Enabled", false);
  // A child without "Target" drives S, whatever its own name says.
  for (const char* name : {"ModeS", "ModeT", "ModeR", "ModeQ"}) {
    const TVEXMLElement child = element.child(name);
    if (!child) continue;
    TVETexGenMode read;
    read.LoadFromXML(child);
    // Coordinates with no child keep their previous settings, and a later child whose Target
    // repeats an earlier one overwrites it.
    Coords[static_cast<std::size_t>(read.Target)] = read;
  }
}

// --- texture ---------------------------------------------------------------

TVETexture::TVETexture() = default;

TVETexture::~TVETexture() {
  // Scripts reach the generation modes as objects of their own.
  VEForgetHostObject(&TexGenModes);
  for (const TVETexGenMode& mode : TexGenModes.Coords) VEForgetHostObject(&mode);
  // Texture data taken from a library is left alone; only data this texture was given to own is
  // deleted.
  if (OwnsTexData) delete TexData;
}

void TVETexture::GetLinkedResources(TVEResourceList& list) const {
  if (TexData) list.push_back(TexData);
}

void TVETexture::SetWrap(GLenum target) const {
  glTexParameteri(target, GL_TEXTURE_WRAP_S, static_cast<GLint>(WrapModeS));
  glTexParameteri(target, GL_TEXTURE_WRAP_T, static_cast<GLint>(WrapModeT));
  glTexParameteri(target, GL_TEXTURE_WRAP_R, static_cast<GLint>(WrapModeR));
}

void TVETexture::Bind(GLenum target) {
  // Pictures postponed by LoadTextureDataIfNeeded load at the first bind that has a context.
  if (FLoadPending) LoadTextureDataIfNeeded();
  if (TexData) TexData->Bind(target);
  // Unbind resets this matrix to identity, so it only affects draws between the two calls.
  if (UseTexMatrix) {
    VERenderState().SetMatrixMode(GL_TEXTURE);
    glLoadMatrixf(TexMatrix.data());
    VERenderState().SetMatrixMode(GL_MODELVIEW);
  }
  // Data that was regenerated (Generate sets Changed) needs the wrap modes again, because they are
  // stored per GL texture object.
  if (!FNeedsSetup && TexData && TexData->Changed) {
    TexData->Changed = false;
    FNeedsSetup = true;
  }
  // FApplied* start as GL_CLAMP and FNeedsSetup as true, so the first Bind always sends.
  if (FNeedsSetup || WrapModeS != FAppliedS || WrapModeT != FAppliedT || WrapModeR != FAppliedR) {
    SetWrap(target);
    // Every frame gets the same wrap modes now, because Process swaps TexData between frames
    // without a new set-up; each frame is bound so it can receive them.
    for (TVETextureData* frame : Frames) {
      if (frame == TexData || !frame) continue;
      frame->Bind(target);
      SetWrap(target);
    }
    // Rebinding the current data leaves it bound after the frame loop has bound the others.
    if (TexData) {
      TexData->Bind(target);
      TexData->Changed = false;  // this set-up covers the current picture
    }
    FAppliedS = WrapModeS;
    FAppliedT = WrapModeT;
    FAppliedR = WrapModeR;
    FNeedsSetup = false;
    // Counts the sends, which SetupCount reports.
    ++FSetups;
  }
  if (TexGenModes.Enabled) TexGenModes.Bind();
}

void TVETexture::Unbind(GLenum target) {
  if (TexGenModes.Enabled) TexGenModes.Unbind();
  if (UseTexMatrix) {
    VERenderState().SetMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    VERenderState().SetMatrixMode(GL_MODELVIEW);
  }
  if (TexData) TexData->Unbind(target);
}

// Forces the wrap modes onto the data now, through the 2D target, and leaves nothing bound
// afterwards.
void TVETexture::ApplySetup() {
  FNeedsSetup = true;
  Bind(GL_TEXTURE_2D);
  Unbind(GL_TEXTURE_2D);
}

void TVETexture::LoadTextureDataIfNeeded() {
  // Without a current context the load is postponed and retried by the next Bind. With a context,
  // only data lacking a GL name is loaded from its URL.
  FLoadPending = !TVEEGLContext::AnyCurrent();
  if (FLoadPending) return;
  for (TVETextureData* frame : Frames)
    if (frame && !frame->TexID) frame->LoadFromFile(frame->URL);
  if (TexData && !TexData->TexID) TexData->LoadFromFile(TexData->URL);
}

void TVETexture::Process(double deltaTime) {
  // A change time of 0 or less does not animate: it would divide by it.
  if (Frames.size() < 2 || !(ChangeTime > 0)) return;
  FrameTime += static_cast<float>(deltaTime);
  if (FrameTime < ChangeTime) return;
  // Several steps may pass in one call. With ChangeTime 0.1, FrameTime 0.05 and delta 0.27,
  // FrameTime reaches 0.32, steps is 3 and 0.02 remains; with 3 frames, index 1 becomes (1+3) mod
  // 3 = 1.
  const double steps = std::floor(FrameTime / ChangeTime);
  FrameTime -= static_cast<float>(steps * ChangeTime);
  const auto count = static_cast<double>(Frames.size());
  FrameIndex = static_cast<int>(std::fmod(FrameIndex + steps, count));
  TexData = Frames[static_cast<std::size_t>(FrameIndex)];
}

void TVETexture::LoadFromXML(const TVEXMLElement& element, TVETextureDataLib* library) {
  TVELoggerPool& log = VEEventLog();
  // A wrong element name is logged, but the element is read anyway.
  if (std::string(element.name()) != "Texture")
    log.ErrorObject(*this, "Invalid data stream for " + XMLAttrText(element, "Name"));
  SetName(XMLAttrText(element, "Name"));
  // Anisotropy is kept within 0..16: 32 becomes 16 and -4 becomes 0.
  Anisotropy = static_cast<std::int32_t>(std::clamp<std::int64_t>(XMLAttrInt(element, "Anisotropic", 0), 0, 16));
  Mipmaps = XMLAttrBool(element, "Mipmaps", true);
  SRGB = XMLAttrBool(element, "UseSRGB", false);
  HardwareSRGB = XMLAttrBool(element, "HardwareSRGB", true);
  const std::string texData = XMLAttrText(element, "TexData");
  const auto missing = [&](const std::string& value) {
    log.ErrorObject(*this, "[" + Name() + "] Could not find texture data: " + Quoted(value));
  };
  // The texture's own options travel with the lookup so a loading library can apply them. Without
  // a library, TexData stays null and is logged as missing.
  TexData = library ? library->GetItemWithOptions(texData, {Anisotropy, HardwareSRGB, SRGB, Mipmaps}) : nullptr;
  if (!TexData) missing(texData);
  if (const TVEXMLElement gen = element.child("TexGen")) TexGenModes.LoadFromXML(gen);
  WrapModeS = WrapModeFromName(XMLAttrText(element, "WrapS", "Repeat"));
  WrapModeT = WrapModeFromName(XMLAttrText(element, "WrapT", "Repeat"));
  WrapModeR = WrapModeFromName(XMLAttrText(element, "WrapR", "Repeat"));
  const TVEXMLElement textures = element.child("Textures");
  // Frames are rebuilt only when "Textures" has a child. The main TexData, if found, is frame 0,
  // and each named child follows in order; missing ones are logged and left out.
  if (textures && textures.first_child()) {
    // The change time defaults to 0.1 when the attribute is absent or cannot be parsed.
    ChangeTime = textures.attribute("ChangeTime")
                     ? NumberToFloat(TVEConverter::TextToFloat(XMLAttrText(textures, "ChangeTime"), 0.1))
                     : 0.1f;
    Frames.clear();
    if (TexData) Frames.push_back(TexData);
    for (TVEXMLElement child = textures.child("Texture"); child; child = child.next_sibling("Texture")) {
      const std::string name = XMLAttrText(child, "TexData");
      if (TVETextureData* frame = library ? library->GetItemN(name) : nullptr)
        Frames.push_back(frame);
      else
        missing(name);
    }
  }
}

// --- libraries -------------------------------------------------------------

void TVETextureLib::Process(double deltaTime) {
  for (int i = 0; i < GetCount(); ++i) GetItemI(i)->Process(deltaTime);
}

void TVETextureLib::LoadFromXML(const TVEXMLElement& element, bool skipDuplicates) {
  const TVEXMLElement list = element.child("Textures");
  if (!list) return;
  for (TVEXMLElement child = list.first_child(); child; child = child.next_sibling()) {
    // Comments and text between elements are skipped.
    if (child.type() != pugi::node_element) continue;
    auto texture = std::make_unique<TVETexture>();
    texture->LoadFromXML(child, TextureDataLib);
    // A duplicate name is always warned about, and is still added unless skipDuplicates is set.
    if (IndexOf(texture->Name()) >= 0) {
      VEEventLog().WarningObject(*this, "Texture name is already in the list: " + texture->Name());
      if (skipDuplicates) continue;
    }
    Add(std::move(texture));
  }
}

bool TVEPathTextureLib::Fill(const std::string& name, TVETexture& texture) {
  // Names that would resolve outside Root are refused before any file is opened.
  if (!IsContainedResourcePath(name)) {
    VEEventLog().ErrorObject(*this, "Item name leaves the library root, refused: " + Quoted(name));
    return false;
  }
  const TVEURL file = TVEURLHelper::ResolveRelative(Root, name);
  std::unique_ptr<TStream> stream = TVEFileManager::OpenRead(file, true, true);
  if (!stream) return false;
  pugi::xml_document doc;
  if (!ReadXMLDocument(*stream, file, doc)) return false;
  // The texture is named before loading so that an error logged for a wrong element carries the
  // requested name. It is named again afterwards because LoadFromXML renames it from the file's
  // Name attribute.
  texture.SetName(name);
  texture.LoadFromXML(doc.document_element(), TextureDataLib);
  texture.SetName(name);  // the file's own name does not win
  return true;
}

std::unique_ptr<TVETexture> TVEPathTextureLib::LoadItem(const std::string& resolvedName, std::uint32_t) {
  auto texture = std::make_unique<TVETexture>();
  if (!Fill(resolvedName, *texture)) return nullptr;
  return texture;
}

void TVEPathTextureLib::ReloadItem(const std::string& name) {
  // The texture is refilled in place, so pointers held to it stay valid; its data then loads if a
  // context is current.
  TVETexture* texture = GetItemI(IndexOf(name));
  if (texture && Fill(name, *texture)) texture->LoadTextureDataIfNeeded();
}

}  // namespace vesk
