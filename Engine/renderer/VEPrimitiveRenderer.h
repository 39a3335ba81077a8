#pragma once
// Immediate-mode helpers: the full-screen quad every post-processing pass
// draws with, boxes for level-object markers, and the process-wide queue of
// debug shapes that a debug-draw pass draws each frame.
#include <epoxy/gl.h>

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Engine/foundation/util/VETimers.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

class TVERenderInfo;

// Display lists belong to the context they were compiled in, so the quad
// keeps one pair per context (keyed by the current EGL context) and a context
// frees its pair before it goes (FreeContext).
class TVEFullScreenQuad {
 public:
  TVEFullScreenQuad() = default;
  ~TVEFullScreenQuad() = default;
  TVEFullScreenQuad(const TVEFullScreenQuad&) = delete;
  TVEFullScreenQuad& operator=(const TVEFullScreenQuad&) = delete;

  // Draws with whatever matrices are loaded; meant for identity, covering
  // normalised device coordinates. 2- and 3-component texture coordinates.
  void Render();
  void Render3D();
  // Render with identity projection and model-view, both put back afterwards.
  // The matrix mode goes through the state cache and ends as GL_MODELVIEW.
  void RenderIdentity();
  // The list names of the current context; -1 while not built.
  GLint List2D() const;
  GLint List3D() const;
  // Deletes the current context's lists (it must be current).
  void FreeContext();
  // Drops the lists of a context being destroyed without deleting them (they
  // die with it), so a later context that gets the same handle builds its own.
  void ForgetContext(const void* context) { FLists.erase(context); }
  // Contexts that have lists now.
  std::size_t ContextCount() const { return FLists.size(); }

 private:
  struct TLists {
    GLint List2D = -1;
    GLint List3D = -1;
  };
  TLists& Current();
  static void Build(GLint& list, bool threeD);
  std::unordered_map<const void*, TLists> FLists;
};

TVEFullScreenQuad& GetFullScreenQuad();

class TVECubeRenderer {
 public:
  // The 24 corners of the six faces, in drawing order.
  static std::array<TGLVectorf3, 24> BoxVertices(const TGLVectorf3& centre,
                                                 const TGLVectorf3& halfSizes);
  static void DrawBox(const TGLVectorf3& centre, const TGLVectorf3& halfSizes);
  static void DrawCube(const TGLVectorf3& centre, float halfSize);
};

class TVEDebugDrawEntity {
 public:
  TVEDebugDrawEntity(float lifetime, const TGLVectorf4& colour)
      : Lifetime(lifetime), Colour(colour) {}
  virtual ~TVEDebugDrawEntity() = default;
  // Blending and colour through the cache, then the shape as GL_LINES.
  void Draw(TVERenderInfo* renderInfo);
  virtual void Render(TVERenderInfo* renderInfo) = 0;

  float Lifetime;
  TGLVectorf4 Colour;
};

class TVEDebugDrawLine : public TVEDebugDrawEntity {
 public:
  TVEDebugDrawLine(const TGLVectorf3& start, const TGLVectorf3& end, float width, float lifetime,
                   const TGLVectorf4& colour)
      : TVEDebugDrawEntity(lifetime, colour), Start(start), End(end), Width(width) {}
  void Render(TVERenderInfo* renderInfo) override;
  TGLVectorf3 Start, End;
  float Width;
};

class TVEDebugDrawCross : public TVEDebugDrawEntity {
 public:
  TVEDebugDrawCross(const TGLVectorf3& centre, float size, float lifetime, const TGLVectorf4& colour)
      : TVEDebugDrawEntity(lifetime, colour), Centre(centre), Size(size) {}
  void Render(TVERenderInfo* renderInfo) override;
  TGLVectorf3 Centre;
  float Size;
};

class TVEDebugDrawSphere : public TVEDebugDrawEntity {
 public:
  TVEDebugDrawSphere(const TGLVectorf3& centre, float radius, float lifetime,
                     const TGLVectorf4& colour)
      : TVEDebugDrawEntity(lifetime, colour), Centre(centre), Radius(radius) {}
  void Render(TVERenderInfo* renderInfo) override;
  TGLVectorf3 Centre;
  float Radius;
};

class TVEDebugDrawAABB : public TVEDebugDrawEntity {
 public:
  TVEDebugDrawAABB(const TGLVectorf3& minimum, const TGLVectorf3& maximum, float width,
                   float lifetime, const TGLVectorf4& colour)
      : TVEDebugDrawEntity(lifetime, colour), Minimum(minimum), Maximum(maximum), Width(width) {}
  void Render(TVERenderInfo* renderInfo) override;
  TGLVectorf3 Minimum, Maximum;
  float Width;
};

class TVEDebugDrawTriangle : public TVEDebugDrawEntity {
 public:
  TVEDebugDrawTriangle(const TGLVectorf3& p0, const TGLVectorf3& p1, const TGLVectorf3& p2,
                       float width, float lifetime, const TGLVectorf4& colour)
      : TVEDebugDrawEntity(lifetime, colour), P0(p0), P1(p1), P2(p2), Width(width) {}
  void Render(TVERenderInfo* renderInfo) override;
  TGLVectorf3 P0, P1, P2;
  float Width;
};

class TVEDebugDrawManager {
 public:
  using TShapeList = std::vector<std::unique_ptr<TVEDebugDrawEntity>>;

  void AddLine(const TGLVectorf3& start, const TGLVectorf3& end, const TGLVectorf4& colour,
               float width, float lifetime, bool depthTest);
  void AddCross(const TGLVectorf3& centre, const TGLVectorf4& colour, float size, float lifetime,
                bool depthTest);
  void AddSphere(const TGLVectorf3& centre, const TGLVectorf4& colour, float radius,
                 float lifetime, bool depthTest);
  void AddAABB(const TGLVectorf3& minimum, const TGLVectorf3& maximum, const TGLVectorf4& colour,
               float width, float lifetime, bool depthTest);
  void AddTriangle(const TGLVectorf3& p0, const TGLVectorf3& p1, const TGLVectorf3& p2,
                   const TGLVectorf4& colour, float width, float lifetime, bool depthTest);
  // When enabled: the depth-tested shapes, then the overlay shapes.
  void Render(TVERenderInfo* renderInfo);
  // Ages every shape by the timer's delta time and drops the expired ones,
  // unless locked.
  void Update(const TVEPerfTimer& timer) { Update(timer.DeltaTime()); }
  void Update(double deltaTime);
  void Clear();

  const TShapeList& DepthTested() const { return FDepthTested; }
  const TShapeList& Overlay() const { return FOverlay; }

  bool Enabled = true;
  bool Locked = false;

 private:
  void Add(std::unique_ptr<TVEDebugDrawEntity> shape, bool depthTest);
  static void RenderList(TShapeList& list, bool depthTest, TVERenderInfo* renderInfo);
  static void Age(TShapeList& list, double deltaTime);

  TShapeList FDepthTested;
  TShapeList FOverlay;
};

TVEDebugDrawManager& GetDebugDrawManager();

}  // namespace vesk
