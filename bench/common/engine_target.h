/*
 * Sets up a headless engine for benchmarks: a render context of size by size pixels, engine data
 * tied to that context, and a framebuffer with RGBA8 colour and 24-bit depth renderbuffers, left
 * bound when the constructor returns. AddShaderSet and AddMesh then register a shader, a material
 * shader set and meshes in the engine data, so they need this object's context. The destructor
 * takes these steps in the reverse order of the constructor.
 */
#pragma once
// The preview's set-up for engine benchmarks: a headless render context with
// its engine data, drawing into a small framebuffer object of its own.
#include <cstdlib>
#include <memory>
#include <string>

#include "Engine/engine/VEEngineData.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/vbo/VEMaterialShader.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/context/VERenderContext.h"
#include "Engine/shading/VEShader.h"
#include "Engine/shading/VEShaderLib.h"
#include "Engine/vbo/VEVBO.h"
#include "Engine/vbo/VEVBOLib.h"
#include "Engine/foundation/util/VETimers.h"

namespace vesk::bench {

struct TEngineTarget {
  explicit TEngineTarget(int size) {
    // The variables are removed for the whole process before the context is created, and they stay
    // unset after this object is gone.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    Engine = std::make_unique<TVEEngineData>(&Context, true);
    Context.CreateContext();
    Context.Resize(size, size);
    glGenFramebuffers(1, &Framebuffer);
    glGenRenderbuffers(1, &Color);
    glBindRenderbuffer(GL_RENDERBUFFER, Color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size, size);
    glGenRenderbuffers(1, &Depth);
    glBindRenderbuffer(GL_RENDERBUFFER, Depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size, size);
    VERenderState().BindFramebuffer(Framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, Color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, Depth);
  }
  ~TEngineTarget() {
    // The engine data is released first, while the context still exists, and only then are the GL
    // objects deleted and the context freed.
    Engine.reset();
    VERenderState().BindFramebuffer(0);
    glDeleteRenderbuffers(1, &Depth);
    glDeleteRenderbuffers(1, &Color);
    glDeleteFramebuffers(1, &Framebuffer);
    Context.FreeContext();
  }
  // The shader "lit", held by the engine data, in the material shader set
  // "set" for unlit and one-light colour passes.
  TVEMaterialShader* AddShaderSet(const char* vertex, const char* fragment, TVEShader*& made) {
    auto shader = std::make_unique<TVEShader>();
    shader->SetName("lit");
    shader->SetSources(vertex, fragment);
    shader->CompileShader(nullptr);
    // The raw pointer is taken before ownership moves into the engine's shader list, so `made`
    // stays usable for as long as the engine data holds the shader.
    made = shader.get();
    Engine->Shader().Add(std::move(shader));
    TVEMaterialShader* set = Engine->MaterialShader().Add("set");
    set->SetShader(2, made);
    set->SetShader(3, made);
    return set;
  }
  // A material of the set whose VBO holds rows of position and normal.
  template <class Row>
  void AddMesh(const std::string& name, TVEMaterialShader* set, const Row* rows, std::size_t count) {
    TVEMaterial* material = Engine->Material().Add(name);
    material->SetForwardMatShader(set);
    TVEVBO* vbo = Engine->VBO().GetVBO(material);
    vbo->AddElementType(TVEVBOElementKind::Vertex, TVEVBOElementFormat::Vertex3f, TVEVBODataType::Float, 3);
    vbo->AddElementType(TVEVBOElementKind::Normal, TVEVBOElementFormat::Vertex3f, TVEVBODataType::Float, 3);
    // Each row writes 12 bytes of position and 12 of normal, so Row must hold two arrays of three
    // floats; for a 24-byte row such as TGridRow, 3,000 rows estimate 72,000 bytes.
    vbo->SetEstimatedDataSize(static_cast<std::uint32_t>(count * sizeof(Row)));
    for (std::size_t i = 0; i < count; ++i) {
      vbo->Write(TVEVBOElementFormat::Vertex3f, rows[i].Position, 12);
      vbo->Write(TVEVBOElementFormat::Vertex3f, rows[i].Normal, 12);
    }
  }

  // Copies are deleted because both copies would delete the same GL names and free the same
  // context.
  TEngineTarget(const TEngineTarget&) = delete;
  TEngineTarget& operator=(const TEngineTarget&) = delete;

  // Declaration order matters: Timer is built before Context, which takes its pointer, and Engine
  // is destroyed before both.
  std::unique_ptr<TVEPerfTimer> Timer = CreateEngineTimer();
  TVEEGLRenderContext Context{0, Timer.get()};
  std::unique_ptr<TVEEngineData> Engine;
  GLuint Framebuffer = 0, Color = 0, Depth = 0;
};

}  // namespace vesk::bench
