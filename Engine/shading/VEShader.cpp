/*
 * Compiles, links and feeds one GLSL program through three layered classes. TVEShaderObject keeps
 * the sources and compiles them at once, or, with no GL context current, at its first Bind; it
 * frees its handles in the share group that made them. TVEShaderAttribs and TVEShaderAccess add
 * per-name caches of attribute and uniform locations, and TVEShaderAccess also remembers the last
 * value set at each location, so unchanged scalar and vector uniforms skip the driver. ClearShader
 * empties every cache, and Compile calls it before making new objects, because locations belong to
 * a single program. TVEShader adds reading the source URLs from XML.
 */
#include "Engine/shading/VEShader.h"

#include <typeinfo>

#include "Engine/renderer/VEOpenGL.h"
#include "Engine/foundation/util/VELogger.h"

namespace vesk {

namespace {

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// CR LF and lone CR become LF first, then every LF becomes CR LF.
std::string CRLF(std::string_view text) {
  // Example: "a\r\nb\rc\n" becomes "a\nb\nc\n" here and "a\r\nb\r\nc\r\n" at the end.
  std::string lf;
  lf.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      lf += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      lf += text[i];
    }
  }
  std::string out;
  // Leaves room for one added CR per 16 characters before the string must grow.
  out.reserve(lf.size() + lf.size() / 16);
  for (char c : lf) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string ObjectLog(GLhandleARB handle) {
  if (handle == 0) return {};
  GLint length = 0;
  glGetObjectParameterivARB(handle, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
  // The length counts the terminating NUL, so a value of 1 or less means an empty log.
  if (length <= 1) return {};
  std::string log(static_cast<std::size_t>(length), '\0');
  GLsizei written = 0;
  glGetInfoLogARB(handle, length, &written, log.data());
  // Trimmed to what the driver wrote, which drops the NUL; a negative count gives an empty string.
  log.resize(static_cast<std::size_t>(std::max(0, written)));
  return CRLF(log);
}

GLint ObjectParam(GLhandleARB handle, GLenum name) {
  GLint v = 0;
  glGetObjectParameterivARB(handle, name, &v);
  return v;
}

// Program uniforms reach a program that is not current (GL 4.1 or the
// separate-shader-objects extension).
bool HasProgramUniforms() {
  // Computed once for the whole process at the first call, from the context current at that time.
  static const bool has = epoxy_gl_version() >= 41 || epoxy_has_gl_extension("GL_ARB_separate_shader_objects");
  return has;
}

}  // namespace

// --- TVEShaderObject -------------------------------------------------------

TVEShaderObject::~TVEShaderObject() {
  // The derived caches are gone by now; only the GL objects are left to free.
  for (GLhandleARB h : {FVertexObject, FFragmentObject, FProgram})
    TVEEGLContext::DeleteObject(FShareGroup, TVEGLObjectKind::HandleObject, h);
}

std::string TVEShaderObject::ClassName() const { return ClassNameOf(typeid(*this)); }

bool TVEShaderObject::LoadFromURLs(const TVEURL& vertexURL, const TVEURL& fragmentURL) {
  FVertexURL = vertexURL;
  FFragmentURL = fragmentURL;
  TVEShaderPreprocessor pre;
  std::string fragment = pre.ReadSource(fragmentURL);
  std::string vertex = pre.ReadSource(vertexURL);
  return SetSources(std::move(vertex), std::move(fragment));
}

bool TVEShaderObject::SetSources(std::string vertex, std::string fragment) {
  FVertexSource = std::move(vertex);
  FFragmentSource = std::move(fragment);
  if (!FVertexSource.empty() && !FFragmentSource.empty()) return true;
  VEEventLog().Error(ClassName(), "Shader " + Quoted(Name()) + ": Failed to load shader");
  return false;
}

void TVEShaderObject::ClearShader() {
  VEEventLog().Debug(ClassName(), "Shader " + Quoted(Name()) + ": Clearing shader object");
  for (GLhandleARB* h : {&FVertexObject, &FFragmentObject, &FProgram}) {
    TVEEGLContext::DeleteObject(FShareGroup, TVEGLObjectKind::HandleObject, *h);
    *h = 0;
  }
  FLinked = false;
}

bool TVEShaderObject::CompileShader(const TVEShaderDefines* defines) {
  const std::string& defineText = ShaderDefinesText(defines);
  if (TVEEGLContext::AnyCurrent()) return Compile(defineText);
  // Without a context any GL call aborts the process.
  FCompilePending = true;
  FPendingDefines = defineText;
  VEEventLog().Debug(ClassName(), "Shader " + Quoted(Name()) + ": No GL context; compiled at the first bind");
  return false;
}

bool TVEShaderObject::Compile(const std::string& defineText) {
  // Counted before anything can fail, so a failed compile still keeps Bind from retrying on every
  // call.
  ++FCompileCount;
  FCompilePending = false;
  FPendingDefines.clear();
  // Old handles and the location and value caches go before new objects are made; ClearShader is
  // virtual, so the derived caches are emptied too.
  ClearShader();
  TVELoggerPool& log = VEEventLog();
  log.Debug(ClassName(), "Shader " + Quoted(Name()) + ": Begin Comping Shader");
  FVertexInfoLog.clear();
  FFragmentInfoLog.clear();
  FVertexObject = glCreateShaderObjectARB(GL_VERTEX_SHADER_ARB);
  FFragmentObject = glCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
  FProgram = glCreateProgramObjectARB();
  // Taken after the objects exist, so the destructor and ClearShader delete them in the group that
  // owns them.
  FShareGroup = TVEEGLContext::CurrentShareGroup();
  for (auto [object, source] : {std::pair{FVertexObject, &FVertexSource}, std::pair{FFragmentObject, &FFragmentSource}}) {
    // The define text and a CR LF go in front of each source, and HoistVersion is applied to the
    // joined text.
    const std::string text = HoistVersion(defineText + "\r\n" + *source);
    const GLcharARB* p = text.c_str();
    const GLint length = static_cast<GLint>(text.size());
    glShaderSourceARB(object, 1, &p, &length);
  }
  glCompileShaderARB(FVertexObject);
  const GLint vertexOk = ObjectParam(FVertexObject, GL_OBJECT_COMPILE_STATUS_ARB);
  glCompileShaderARB(FFragmentObject);
  const GLint fragmentOk = ObjectParam(FFragmentObject, GL_OBJECT_COMPILE_STATUS_ARB);
  bool success = vertexOk == 1 && fragmentOk == 1;
  if (success) {
    log.Debug(ClassName(), "Shader " + Quoted(Name()) + ": Linking shader object");
    // The logs are read now because the shader handles are zeroed below; after that,
    // GetVertexInfoLog and GetFragmentInfoLog fall back on these copies.
    FVertexInfoLog = ObjectLog(FVertexObject);
    FFragmentInfoLog = ObjectLog(FFragmentObject);
    glAttachObjectARB(FProgram, FVertexObject);
    // Deleting an attached shader only marks it for deletion, and it is freed with the program;
    // the handle is zeroed so it is not deleted twice.
    glDeleteObjectARB(FVertexObject);
    FVertexObject = 0;
    glAttachObjectARB(FProgram, FFragmentObject);
    glDeleteObjectARB(FFragmentObject);
    FFragmentObject = 0;
    glLinkProgramARB(FProgram);
    // A program that did not link must not look usable.
    success = ObjectParam(FProgram, GL_OBJECT_LINK_STATUS_ARB) == 1;
    if (success)
      log.Debug(ClassName(), "Shader " + Quoted(Name()) + ": Shader created");
    else
      log.Error(ClassName(), "Shader " + Quoted(Name()) + ": Failed to link program: " + GetProgramInfoLog());
  } else {
    // On a compile failure the shader objects stay alive, so GetInfoLog can still read their logs.
    log.Error(ClassName(), "Shader " + Quoted(Name()) + ": Failed to compile shader object");
  }
  FLinked = success;
  // Runs on failure too, so derived caches never keep locations from an old program.
  AfterCompile(success);
  return success;
}

std::string TVEShaderObject::GetVertexInfoLog() const {
  // Before a successful link the cached copy is empty, and the log of the live object is read
  // instead.
  return FVertexInfoLog.empty() ? ObjectLog(FVertexObject) : FVertexInfoLog;
}
std::string TVEShaderObject::GetFragmentInfoLog() const {
  return FFragmentInfoLog.empty() ? ObjectLog(FFragmentObject) : FFragmentInfoLog;
}
std::string TVEShaderObject::GetProgramInfoLog() const { return ObjectLog(FProgram); }

std::string TVEShaderObject::GetInfoLog() const {
  const std::string vertex(TrimText(ObjectLog(FVertexObject)));
  const std::string fragment(TrimText(ObjectLog(FFragmentObject)));
  const std::string program(TrimText(ObjectLog(FProgram)));
  // After a successful link both shader handles are zero, so only the program log can appear here.
  if (vertex.empty() && fragment.empty() && program.empty()) return "No Info Log";
  return "[Vertex]: \r\n" + vertex + "\r\n\r\n" + "[Fragment]: " + "\r\n" + fragment + "\r\n\r\n" + "[Program]: " +
         "\r\n" + program;
}

void TVEShaderObject::Bind() {
  if (FCompilePending) {
    // Copied: Compile clears the pending text.
    if (TVEEGLContext::AnyCurrent()) Compile(std::string(FPendingDefines));
  } else if (FProgram == 0 && FCompileCount == 0) {
    CompileShader(nullptr);
  }
  FActive = true;
  // Runs even when the program is 0, as happens when no context allowed a compile.
  VERenderState().UseProgram(FProgram);
  // The shader library uses this event to track its active shader.
  if (OnActivated) OnActivated(this);
}

void TVEShaderObject::Unbind() {
  FActive = false;
  if (OnDeactivated) OnDeactivated(this);
}

void TVEShaderObject::LoadFromNode(const TVEXMLElement& element) { SetName(XMLAttrText(element, "Name")); }

void TVEShaderObject::SaveToNode(TVEXMLElement& element) const { XMLSetAttr(element, "Name", Name()); }

// --- TVEShaderAttribs ------------------------------------------------------

void TVEShaderAttribs::ClearShader() {
  TVEShaderObject::ClearShader();
  FAttribs.clear();
}

GLint TVEShaderAttribs::GetAttribLocation(const std::string& name) {
  if (auto it = FAttribs.find(name); it != FAttribs.end()) return it->second;
  // Without a program nothing is queried, and -1 is cached.
  const GLint location = Program() ? glGetAttribLocationARB(Program(), name.c_str()) : -1;
  if (location < 0)
    VEEventLog().Warning(ClassName(), "Shader " + Quoted(Name()) + ": Attribute location not found: " + Quoted(name));
  // Misses are cached as -1 too, so the warning appears once per name until the caches are
  // cleared.
  FAttribs.emplace(name, location);
  return location;
}

// A location of -1 is an error to OpenGL; such a set is skipped.
void TVEShaderAttribs::SetAttrib1f(const std::string& name, float v) {
  if (const GLint l = GetAttribLocation(name); l >= 0) glVertexAttrib1fvARB(static_cast<GLuint>(l), &v);
}
void TVEShaderAttribs::SetAttrib2f(const std::string& name, const TGLVectorf2& v) {
  if (const GLint l = GetAttribLocation(name); l >= 0) glVertexAttrib2fvARB(static_cast<GLuint>(l), &v.x);
}
void TVEShaderAttribs::SetAttrib3f(const std::string& name, const TGLVectorf3& v) {
  if (const GLint l = GetAttribLocation(name); l >= 0) glVertexAttrib3fvARB(static_cast<GLuint>(l), &v.x);
}
void TVEShaderAttribs::SetAttrib4f(const std::string& name, const TGLVectorf4& v) {
  if (const GLint l = GetAttribLocation(name); l >= 0) glVertexAttrib4fvARB(static_cast<GLuint>(l), &v.x);
}

// --- TVEShaderAccess -------------------------------------------------------

void TVEShaderAccess::ClearShader() {
  TVEShaderAttribs::ClearShader();
  FUniforms.clear();
  FValues.Clear();
}

void TVEShaderAccess::AfterCompile(bool success) {
  // Locations and remembered values belong to the program just built, so both caches start empty.
  FUniforms.clear();
  FValues.Clear();
}

GLint TVEShaderAccess::GetUniformLocation(const std::string& name) {
  if (auto it = FUniforms.find(name); it != FUniforms.end()) return it->second;
  GLint location = -1;
  if (Program() == 0) {
    VEEventLog().Debug(ClassName(), "Shader " + Quoted(Name()) + ": Uniform location not found: " + Quoted(name) +
                                        " because shader not compiled");
  } else {
    location = glGetUniformLocationARB(Program(), name.c_str());
    if (location < 0)
      VEEventLog().Debug(ClassName(), "Shader " + Quoted(Name()) + ": Uniform location not found: " + Quoted(name));
  }
  // A -1 is cached as well; because AfterCompile empties the map, a name looked up before
  // compiling is queried again afterwards.
  FUniforms.emplace(name, location);
  return location;
}

bool TVEShaderAccess::Target(GLint location) {
  if (location < 0) return false;
  // Without program uniforms, glUniform needs the program current, so the program is made current
  // through the render-state cache and stays current afterwards.
  if (!HasProgramUniforms()) VERenderState().UseProgram(Program());
  ++FUniformCalls;
  return true;
}

void TVEShaderAccess::SetUniform1i(const std::string& name, std::int32_t v) {
  const GLint l = GetUniformLocation(name);
  // The order matters: the value is remembered only after Target succeeds, so a skipped call never
  // marks a value as sent.
  if (l < 0 || !FValues.DiffersI1(l, v) || !Target(l)) return;
  FValues.SetParamI1(l, v);
  HasProgramUniforms() ? glProgramUniform1i(Program(), l, v) : glUniform1iARB(l, v);
}

void TVEShaderAccess::SetUniform1f(const std::string& name, float v) {
  const GLint l = GetUniformLocation(name);
  if (l < 0 || !FValues.DiffersF1(l, v) || !Target(l)) return;
  FValues.SetParamF1(l, v);
  HasProgramUniforms() ? glProgramUniform1f(Program(), l, v) : glUniform1fARB(l, v);
}

void TVEShaderAccess::SetUniform2f(const std::string& name, const TGLVectorf2& v) {
  const GLint l = GetUniformLocation(name);
  if (l < 0 || !FValues.DiffersF2(l, v) || !Target(l)) return;
  FValues.SetParamF2(l, v);
  HasProgramUniforms() ? glProgramUniform2fv(Program(), l, 1, &v.x) : glUniform2fvARB(l, 1, &v.x);
}

void TVEShaderAccess::SetUniform3f(const std::string& name, const TGLVectorf3& v) {
  const GLint l = GetUniformLocation(name);
  if (l < 0 || !FValues.DiffersF3(l, v) || !Target(l)) return;
  FValues.SetParamF3(l, v);
  HasProgramUniforms() ? glProgramUniform3fv(Program(), l, 1, &v.x) : glUniform3fvARB(l, 1, &v.x);
}

void TVEShaderAccess::SetUniform4f(const std::string& name, const TGLVectorf4& v) {
  const GLint l = GetUniformLocation(name);
  if (l < 0 || !FValues.DiffersF(l, v) || !Target(l)) return;
  FValues.SetParamF(l, v);
  HasProgramUniforms() ? glProgramUniform4fv(Program(), l, 1, &v.x) : glUniform4fvARB(l, 1, &v.x);
}

void TVEShaderAccess::SetUniformMatrix4fv(const std::string& name, const TGLMatrixf4& m) {
  const GLint l = GetUniformLocation(name);
  // Matrices bypass the value cache, so each call reaches the driver.
  if (!Target(l)) return;
  HasProgramUniforms() ? glProgramUniformMatrix4fv(Program(), l, 1, GL_FALSE, m.data())
                       : glUniformMatrix4fvARB(l, 1, GL_FALSE, m.data());
}

template <class TVec>
void TVEShaderAccess::SetUniformArray(const std::string& name, const std::vector<TVec>& a) {
  // An empty array is skipped before any location lookup.
  if (a.empty()) return;
  const GLint l = GetUniformLocation(name);
  if (!Target(l)) return;
  const auto n = static_cast<GLsizei>(a.size());
  // The vector types are read as tightly packed floats, starting at the x of the first element.
  const GLfloat* data = &a[0].x;
  if constexpr (TVec::size == 2) {
    HasProgramUniforms() ? glProgramUniform2fv(Program(), l, n, data) : glUniform2fvARB(l, n, data);
  } else if constexpr (TVec::size == 3) {
    HasProgramUniforms() ? glProgramUniform3fv(Program(), l, n, data) : glUniform3fvARB(l, n, data);
  } else {
    HasProgramUniforms() ? glProgramUniform4fv(Program(), l, n, data) : glUniform4fvARB(l, n, data);
  }
}

void TVEShaderAccess::SetUniformArray2f(const std::string& name, const TVEUniformArray2f& a) { SetUniformArray(name, a); }
void TVEShaderAccess::SetUniformArray3f(const std::string& name, const TVEUniformArray3f& a) { SetUniformArray(name, a); }
void TVEShaderAccess::SetUniformArray4f(const std::string& name, const TVEUniformArray4f& a) { SetUniformArray(name, a); }

std::int32_t TVEShaderAccess::GetUniform1i(const std::string& name) {
  GLint v = 0;
  // An unknown name leaves the result at 0.
  if (const GLint l = GetUniformLocation(name); l >= 0) glGetUniformivARB(Program(), l, &v);
  return v;
}

float TVEShaderAccess::GetUniform1f(const std::string& name) {
  // glGetUniformfv writes the whole uniform, so the buffer has room for 16 floats, a 4x4 matrix.
  GLfloat v[16] = {};
  if (const GLint l = GetUniformLocation(name); l >= 0) glGetUniformfvARB(Program(), l, v);
  return v[0];
}

TGLVectorf2 TVEShaderAccess::GetUniform2f(const std::string& name) {
  GLfloat v[16] = {};
  if (const GLint l = GetUniformLocation(name); l >= 0) glGetUniformfvARB(Program(), l, v);
  return {v[0], v[1]};
}

TGLVectorf3 TVEShaderAccess::GetUniform3f(const std::string& name) {
  GLfloat v[16] = {};
  if (const GLint l = GetUniformLocation(name); l >= 0) glGetUniformfvARB(Program(), l, v);
  return {v[0], v[1], v[2]};
}

TGLVectorf4 TVEShaderAccess::GetUniform4f(const std::string& name) {
  GLfloat v[16] = {};
  if (const GLint l = GetUniformLocation(name); l >= 0) glGetUniformfvARB(Program(), l, v);
  return {v[0], v[1], v[2], v[3]};
}

TGLMatrixf4 TVEShaderAccess::GetUniformMatrix4fv(const std::string& name) {
  TGLMatrixf4 m{};
  if (const GLint l = GetUniformLocation(name); l >= 0) glGetUniformfvARB(Program(), l, m.m);
  return m;
}

GLint TVEShaderAccess::UnitformCount() const {
  GLint n = 0;
  if (Program()) glGetProgramiv(Program(), GL_ACTIVE_UNIFORMS, &n);
  return n;
}

// --- TVEShader -------------------------------------------------------------

void TVEShader::LoadFromXML(const TVEXMLElement& element, const std::string& urlRoot) {
  LoadFromNode(element);
  if (const TVEXMLElement child = element.child("Shader")) {
    // With NoPrefix, the Vertex and Fragment attributes are used as given instead of relative to
    // urlRoot.
    const std::string prefix = XMLAttrBool(child, "NoPrefix", false) ? std::string() : urlRoot;
    FVertexURL = TVEURLHelper::Parse(prefix + XMLAttrText(child, "Vertex"));
    FFragmentURL = TVEURLHelper::Parse(prefix + XMLAttrText(child, "Fragment"));
  }
  // With no Shader child, the URLs already held are loaded again.
  LoadFromURLs(FVertexURL, FFragmentURL);
}

void TVEShader::SaveToNode(TVEXMLElement& element) const {
  TVEShaderAccess::SaveToNode(element);
  // Writes the same child layout that LoadFromXML reads.
  TVEXMLElement child = element.append_child("Shader");
  XMLSetAttr(child, "Vertex", TVEURLHelper::ToString(FVertexURL));
  XMLSetAttr(child, "Fragment", TVEURLHelper::ToString(FFragmentURL));
}

}  // namespace vesk
