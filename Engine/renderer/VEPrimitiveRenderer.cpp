/*
 * Draws the renderer's simple geometry with immediate-mode OpenGL. A full-screen quad is compiled
 * into display lists, kept separately for each EGL context and built on first use. A box helper
 * expands centre and half sizes into 24 quad vertices. Debug shapes are queued in the debug draw
 * manager, in a depth-tested list and an overlay list. The manager draws them each frame with
 * blending and their colour set through the render-state cache. It ages them by frame time and
 * drops each shape once its lifetime runs out.
 */
#include "Engine/renderer/VEPrimitiveRenderer.h"

#include <epoxy/egl.h>

#include <cmath>
#include <numbers>

#include "Engine/renderer/VEGL.h"
#include "Engine/renderer/VEOpenGL.h"

namespace vesk {

// --- full-screen quad -------------------------------------------------------------------

TVEFullScreenQuad::TLists& TVEFullScreenQuad::Current() {
  // The current context's pointer is the key because display lists belong to one context;
  // operator[] creates an entry the first time a context asks.
  return FLists[static_cast<const void*>(eglGetCurrentContext())];
}

GLint TVEFullScreenQuad::List2D() const {
  auto it = FLists.find(static_cast<const void*>(eglGetCurrentContext()));
  // This looks up without creating an entry, unlike Current, and reports -1 for a context with
  // nothing built.
  return it == FLists.end() ? -1 : it->second.List2D;
}

GLint TVEFullScreenQuad::List3D() const {
  auto it = FLists.find(static_cast<const void*>(eglGetCurrentContext()));
  return it == FLists.end() ? -1 : it->second.List3D;
}

void TVEFullScreenQuad::Build(GLint& list, bool threeD) {
  // On a rebuild the old list is deleted first, so it is not leaked.
  if (list != -1) glDeleteLists(static_cast<GLuint>(list), 1);
  list = static_cast<GLint>(glGenLists(1));
  glNewList(static_cast<GLuint>(list), GL_COMPILE);
  // Each row holds texture s, t and then vertex x, y. Example: texture (0, 0) goes to vertex (-1,
  // -1) and (1, 1) to (1, 1), so the texture spans the -1..1 square.
  static constexpr float kCorners[4][4] = {
      {0, 1, -1, 1}, {0, 0, -1, -1}, {1, 0, 1, -1}, {1, 1, 1, 1}};
  glBegin(GL_QUADS);
  for (const auto& c : kCorners) {
    // The 3D form gives the same s, t with r = 0.
    if (threeD)
      glTexCoord3f(c[0], c[1], 0);
    else
      glTexCoord2f(c[0], c[1]);
    glVertex3f(c[2], c[3], 0);
  }
  glEnd();
  glEndList();
}

void TVEFullScreenQuad::Render() {
  TLists& lists = Current();
  // The list is built lazily, the first time each context draws.
  if (lists.List2D == -1) Build(lists.List2D, false);
  glCallList(static_cast<GLuint>(lists.List2D));
}

void TVEFullScreenQuad::Render3D() {
  TLists& lists = Current();
  if (lists.List3D == -1) Build(lists.List3D, true);
  glCallList(static_cast<GLuint>(lists.List3D));
}

void TVEFullScreenQuad::RenderIdentity() {
  // Both matrices are set to identity so that the -1..1 quad fills the viewport. Matrix mode
  // changes go through the cache so that it stays right, while push and pop go to OpenGL directly.
  // The mode always ends as GL_MODELVIEW.
  TVERenderState& state = VERenderState();
  state.SetMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  state.SetMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  Render();
  glPopMatrix();
  state.SetMatrixMode(GL_PROJECTION);
  glPopMatrix();
  state.SetMatrixMode(GL_MODELVIEW);
}

// This must run while the context is current, since the lookup and glDeleteLists both apply to the
// current context.
void TVEFullScreenQuad::FreeContext() {
  auto it = FLists.find(static_cast<const void*>(eglGetCurrentContext()));
  if (it == FLists.end()) return;
  for (GLint list : {it->second.List2D, it->second.List3D})
    if (list != -1) glDeleteLists(static_cast<GLuint>(list), 1);
  FLists.erase(it);
}

TVEFullScreenQuad& GetFullScreenQuad() {
  // Lists left at exit go with their contexts; there is nothing to delete then.
  static TVEFullScreenQuad quad;
  return quad;
}

// --- boxes --------------------------------------------------------------------------------

std::array<TGLVectorf3, 24> TVECubeRenderer::BoxVertices(const TGLVectorf3& centre,
                                                         const TGLVectorf3& halfSizes) {
  // Each row gives the sign of the half size per axis, four corners per face, six faces. Example:
  // centre (0, 0, 0) and half sizes (1, 2, 3) make the first vertex (-1, 2, 3).
  static constexpr float kSigns[24][3] = {
      {-1, 1, 1},   {-1, -1, 1},  {1, -1, 1},   {1, 1, 1},     // front
      {1, 1, -1},   {1, -1, -1},  {-1, -1, -1}, {-1, 1, -1},   // back
      {-1, -1, 1},  {-1, 1, 1},   {-1, 1, -1},  {-1, -1, -1},  // left
      {1, -1, -1},  {1, 1, -1},   {1, 1, 1},    {1, -1, 1},    // right
      {1, 1, 1},    {1, 1, -1},   {-1, 1, -1},  {-1, 1, 1},    // top
      {-1, -1, 1},  {-1, -1, -1}, {1, -1, -1},  {1, -1, 1}};   // bottom
  std::array<TGLVectorf3, 24> out{};
  for (int i = 0; i < 24; ++i)
    for (int a = 0; a < 3; ++a) out[i][a] = centre[a] + kSigns[i][a] * halfSizes[a];
  return out;
}

void TVECubeRenderer::DrawBox(const TGLVectorf3& centre, const TGLVectorf3& halfSizes) {
  const auto vertices = BoxVertices(centre, halfSizes);
  glBegin(GL_QUADS);
  for (const TGLVectorf3& v : vertices) glVertex3f(v.x, v.y, v.z);
  glEnd();
}

void TVECubeRenderer::DrawCube(const TGLVectorf3& centre, float halfSize) {
  DrawBox(centre, {halfSize, halfSize, halfSize});
}

// --- debug shapes -------------------------------------------------------------------------

namespace {

void Segment(const TGLVectorf3& a, const TGLVectorf3& b) {
  glVertex3f(a.x, a.y, a.z);
  glVertex3f(b.x, b.y, b.z);
}

// Lines wider than 1 set their width and put it back to 1 afterwards.
class TWideLines {
 public:
  // The destructor sets the width to 1 whatever it was before the object was made.
  explicit TWideLines(float width) { VERenderState().SetLineWidth(width); }
  ~TWideLines() { VERenderState().SetLineWidth(1); }
};

}  // namespace

void TVEDebugDrawEntity::Draw(TVERenderInfo* renderInfo) {
  TVERenderState& state = VERenderState();
  // Blending stays enabled after the shape is drawn; nothing here switches it off.
  state.SetEnabled(GL_BLEND, true);
  state.SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  state.SetColor4fv(Colour);
  Render(renderInfo);
}

void TVEDebugDrawLine::Render(TVERenderInfo*) {
  TWideLines wide(Width);
  glBegin(GL_LINES);
  Segment(Start, End);
  glEnd();
}

void TVEDebugDrawCross::Render(TVERenderInfo*) {
  glBegin(GL_LINES);
  for (int axis = 0; axis < 3; ++axis) {
    TGLVectorf3 a = Centre, b = Centre;
    // Each axis gets one segment of length 2 * Size through the centre, which gives three segments
    // in all.
    a[axis] -= Size;
    b[axis] += Size;
    Segment(a, b);
  }
  glEnd();
}

void TVEDebugDrawSphere::Render(TVERenderInfo*) {
  constexpr int kBands = 16, kSectors = 16;
  auto point = [&](int band, int sector) {
    // Latitude runs from +pi/2 at band 0 to -pi/2 at band kBands. Sector kSectors reaches lon =
    // 2pi, which closes each ring. This gives 16 * 16 * 2 = 512 segments.
    const double lat = std::numbers::pi / 2 - std::numbers::pi * band / kBands;
    const double lon = 2 * std::numbers::pi * sector / kSectors;
    return TGLVectorf3{Centre.x + static_cast<float>(Radius * std::cos(lat) * std::cos(lon)),
                       Centre.y + static_cast<float>(Radius * std::sin(lat)),
                       Centre.z + static_cast<float>(Radius * std::cos(lat) * std::sin(lon))};
  };
  glBegin(GL_LINES);
  for (int band = 0; band < kBands; ++band)
    for (int sector = 0; sector < kSectors; ++sector) {
      Segment(point(band, sector), point(band, sector + 1));  // ring
      Segment(point(band, sector), point(band + 1, sector));  // meridian
    }
  glEnd();
}

void TVEDebugDrawAABB::Render(TVERenderInfo*) {
  TWideLines wide(Width);
  auto corner = [&](int i) {
    return TGLVectorf3{(i & 1) ? Maximum.x : Minimum.x, (i & 2) ? Maximum.y : Minimum.y,
                       (i & 4) ? Maximum.z : Minimum.z};
  };
  glBegin(GL_LINES);
  // Each edge joins two corners that differ in one axis bit.
  for (int i = 0; i < 8; ++i)
    for (int bit = 1; bit < 8; bit <<= 1)
      if (!(i & bit)) Segment(corner(i), corner(i | bit));
  glEnd();
}

void TVEDebugDrawTriangle::Render(TVERenderInfo*) {
  TWideLines wide(Width);
  glBegin(GL_LINES);
  Segment(P0, P1);
  Segment(P1, P2);
  Segment(P2, P0);
  glEnd();
}

// --- manager ------------------------------------------------------------------------------

void TVEDebugDrawManager::Add(std::unique_ptr<TVEDebugDrawEntity> shape, bool depthTest) {
  (depthTest ? FDepthTested : FOverlay).push_back(std::move(shape));
}

void TVEDebugDrawManager::AddLine(const TGLVectorf3& start, const TGLVectorf3& end,
                                  const TGLVectorf4& colour, float width, float lifetime,
                                  bool depthTest) {
  Add(std::make_unique<TVEDebugDrawLine>(start, end, width, lifetime, colour), depthTest);
}

void TVEDebugDrawManager::AddCross(const TGLVectorf3& centre, const TGLVectorf4& colour,
                                   float size, float lifetime, bool depthTest) {
  Add(std::make_unique<TVEDebugDrawCross>(centre, size, lifetime, colour), depthTest);
}

void TVEDebugDrawManager::AddSphere(const TGLVectorf3& centre, const TGLVectorf4& colour,
                                    float radius, float lifetime, bool depthTest) {
  Add(std::make_unique<TVEDebugDrawSphere>(centre, radius, lifetime, colour), depthTest);
}

void TVEDebugDrawManager::AddAABB(const TGLVectorf3& minimum, const TGLVectorf3& maximum,
                                  const TGLVectorf4& colour, float width, float lifetime,
                                  bool depthTest) {
  Add(std::make_unique<TVEDebugDrawAABB>(minimum, maximum, width, lifetime, colour), depthTest);
}

void TVEDebugDrawManager::AddTriangle(const TGLVectorf3& p0, const TGLVectorf3& p1,
                                      const TGLVectorf3& p2, const TGLVectorf4& colour,
                                      float width, float lifetime, bool depthTest) {
  Add(std::make_unique<TVEDebugDrawTriangle>(p0, p1, p2, width, lifetime, colour), depthTest);
}

void TVEDebugDrawManager::RenderList(TShapeList& list, bool depthTest,
                                     TVERenderInfo* renderInfo) {
  if (list.empty()) return;
  // The driver's flag, not the cache's: the cache may never have seen it.
  const bool wasOn = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
  TVERenderState& state = VERenderState();
  state.SetEnabled(GL_DEPTH_TEST, depthTest);
  for (auto& shape : list) shape->Draw(renderInfo);
  state.SetEnabled(GL_DEPTH_TEST, wasOn);
}

void TVEDebugDrawManager::Render(TVERenderInfo* renderInfo) {
  if (!Enabled) return;
  // The overlay list is drawn second, so it lands on top of the depth-tested shapes.
  RenderList(FDepthTested, true, renderInfo);
  RenderList(FOverlay, false, renderInfo);
}

void TVEDebugDrawManager::Age(TShapeList& list, double deltaTime) {
  // The loop walks backwards so that an erase does not shift entries still to be visited. Example:
  // a lifetime of 0.5 with a step of 0.2 falls to 0.3, then 0.1, then -0.1, and is removed on the
  // third Update.
  for (std::size_t i = list.size(); i-- > 0;) {
    list[i]->Lifetime = static_cast<float>(list[i]->Lifetime - deltaTime);
    if (list[i]->Lifetime <= 0) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void TVEDebugDrawManager::Update(double deltaTime) {
  // While Locked, shapes keep their lifetimes and are still drawn.
  if (Locked) return;
  Age(FDepthTested, deltaTime);
  Age(FOverlay, deltaTime);
}

void TVEDebugDrawManager::Clear() {
  FDepthTested.clear();
  FOverlay.clear();
}

TVEDebugDrawManager& GetDebugDrawManager() {
  static TVEDebugDrawManager manager;
  return manager;
}

}  // namespace vesk
