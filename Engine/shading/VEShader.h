#pragma once
// One GLSL program of one vertex and one fragment source: sources read and
// preprocessed through the file manager, compiled and linked with the define
// lines in front, bound through the render-state cache, and uniforms and
// vertex attributes reached by name through caches of their locations.
#include <epoxy/gl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Engine/foundation/io/VEURL.h"
#include "Engine/renderer/VEEGLContext.h"
#include "Engine/renderer/VEOpenGLStateMap.h"
#include "Engine/renderer/VEResource.h"
#include "Engine/media/VEShaderText.h"
#include "Engine/foundation/util/VEVectors.h"
#include "Engine/foundation/util/VEXML.h"

namespace vesk {

using TVEUniformArray2f = std::vector<TGLVectorf2>;
using TVEUniformArray3f = std::vector<TGLVectorf3>;
using TVEUniformArray4f = std::vector<TGLVectorf4>;

class TVEShaderObject : public TVEResource {
 public:
  using TNotifyEvent = std::function<void(TVEShaderObject* sender)>;

  TVEShaderObject() = default;
  ~TVEShaderObject() override;

  // Reads the fragment, then the vertex source; then SetSources.
  bool LoadFromURLs(const TVEURL& vertexURL, const TVEURL& fragmentURL);
  // True when both are non-empty; otherwise "Failed to load shader".
  bool SetSources(std::string vertex, std::string fragment);
  // Null defines: the process-wide default defines. With no GL context
  // current (a level built by a tool or a worker thread) nothing is compiled:
  // the define text is kept, the answer is false, CompilePending is set, and
  // the next Bind with a context compiles.
  bool CompileShader(const TVEShaderDefines* defines);
  bool CompilePending() const { return FCompilePending; }
  virtual void ClearShader();
  virtual void Bind();
  virtual void Unbind();

  std::string GetInfoLog() const;
  std::string GetVertexInfoLog() const;
  std::string GetFragmentInfoLog() const;
  std::string GetProgramInfoLog() const;

  static void IncUsage(TVEShaderObject* shader) { if (shader) ++shader->FUsageCount; }
  static void DecUsage(TVEShaderObject* shader) { if (shader) --shader->FUsageCount; }
  std::int32_t UsageCount() const { return FUsageCount; }
  std::int32_t CompileCount() const { return FCompileCount; }

  GLhandleARB Program() const { return FProgram; }
  GLhandleARB VertexObject() const { return FVertexObject; }
  GLhandleARB FragmentObject() const { return FFragmentObject; }
  // True after a compile and link that both succeeded.
  bool Linked() const { return FLinked; }
  const TVEURL& VertexURL() const { return FVertexURL; }
  const TVEURL& FragmentURL() const { return FFragmentURL; }
  const std::string& VertexSource() const { return FVertexSource; }
  const std::string& FragmentSource() const { return FFragmentSource; }
  bool Active() const { return FActive; }

  TNotifyEvent OnActivated;
  TNotifyEvent OnDeactivated;

  virtual void LoadFromNode(const TVEXMLElement& element);
  virtual void SaveToNode(TVEXMLElement& element) const;

 protected:
  virtual void AfterCompile(bool success) {}
  std::string ClassName() const;
  bool Compile(const std::string& defineText);

  TVEURL FVertexURL, FFragmentURL;

 private:
  std::int32_t FUsageCount = 0;
  std::int32_t FCompileCount = 0;
  GLhandleARB FVertexObject = 0, FFragmentObject = 0, FProgram = 0;
  std::weak_ptr<TVEGLShareGroup> FShareGroup;  // where the objects above were made
  bool FLinked = false;
  std::string FVertexInfoLog, FFragmentInfoLog;
  std::string FVertexSource, FFragmentSource;
  bool FActive = false;
  bool FCompilePending = false;
  std::string FPendingDefines;
};

class TVEShaderAttribs : public TVEShaderObject {
 public:
  void ClearShader() override;
  // -1 (logged once, as a Warning) when the program has no such attribute.
  GLint GetAttribLocation(const std::string& name);
  void SetAttrib1f(const std::string& name, float v);
  void SetAttrib2f(const std::string& name, const TGLVectorf2& v);
  void SetAttrib3f(const std::string& name, const TGLVectorf3& v);
  void SetAttrib4f(const std::string& name, const TGLVectorf4& v);

 private:
  std::unordered_map<std::string, GLint> FAttribs;
};

// Every setter sets the value on this shader's own program, whichever program
// is current, and skips a value equal to the last one set at that location.
class TVEShaderAccess : public TVEShaderAttribs {
 public:
  void ClearShader() override;
  // -1 (logged once, at Debug) when absent or before compilation.
  GLint GetUniformLocation(const std::string& name);

  void SetUniform1i(const std::string& name, std::int32_t v);
  void SetUniform1f(const std::string& name, float v);
  void SetUniform2f(const std::string& name, const TGLVectorf2& v);
  void SetUniform3f(const std::string& name, const TGLVectorf3& v);
  void SetUniform4f(const std::string& name, const TGLVectorf4& v);
  void SetUniformMatrix4fv(const std::string& name, const TGLMatrixf4& m);
  void SetUniformArray2f(const std::string& name, const TVEUniformArray2f& a);
  void SetUniformArray3f(const std::string& name, const TVEUniformArray3f& a);
  void SetUniformArray4f(const std::string& name, const TVEUniformArray4f& a);

  std::int32_t GetUniform1i(const std::string& name);
  float GetUniform1f(const std::string& name);
  TGLVectorf2 GetUniform2f(const std::string& name);
  TGLVectorf3 GetUniform3f(const std::string& name);
  TGLVectorf4 GetUniform4f(const std::string& name);
  TGLMatrixf4 GetUniformMatrix4fv(const std::string& name);

  GLint UnitformCount() const;
  // Uniform values that reached the driver since construction.
  std::uint64_t UniformCalls() const { return FUniformCalls; }

 protected:
  void AfterCompile(bool success) override;

 private:
  // Makes the program current when the driver cannot address it directly;
  // false for no location.
  bool Target(GLint location);
  template <class TVec>
  void SetUniformArray(const std::string& name, const std::vector<TVec>& a);
  std::unordered_map<std::string, GLint> FUniforms;
  TVEParamStateMap FValues;
  std::uint64_t FUniformCalls = 0;
};

class TVEShader : public TVEShaderAccess {
 public:
  // Name, then the child "Shader" ("NoPrefix", "Vertex", "Fragment") and the sources.
  void LoadFromXML(const TVEXMLElement& element, const std::string& urlRoot);
  void SaveToNode(TVEXMLElement& element) const override;
};

}  // namespace vesk
