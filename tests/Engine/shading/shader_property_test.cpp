/*
 * Tests shader properties: typed values that a list owns, saves to XML or a binary stream, and
 * binds to a shader as uniforms or fixed-function material state. The types are scalars, vectors,
 * a matrix, a material colour and int, and a sample kernel. A global registry creates properties
 * by type name, and XML loading relies on it to pick each item's class. A binder gathers several
 * lists so that, for each name, the value from the latest list reaches the shader. The last tests
 * bind to a compiled shader from the GL fixture, so uniforms and material state can be read back.
 */
#include <gtest/gtest.h>

#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/shading/VEShaderProperty.h"
#include "VEGLTestFixture.h"

namespace vesk::test {
namespace {

// Creates a property and hands ownership to the list; the returned raw pointer stays valid while
// the list holds it.
template <class T>
T* AddProp(TVEShaderProperties& list, const std::string& name) {
  auto p = std::make_unique<T>();
  p->VariableName = name;
  T* raw = p.get();
  list.Add(std::move(p));
  return raw;
}

// One property of every kind, none with its default value.
void FillAllKinds(TVEShaderProperties& list) {
  AddProp<TVEShaderFloat>(list, "f")->Value = 0.125f;
  AddProp<TVEShaderInt>(list, "i")->Value = -7;
  AddProp<TVEShaderVec2>(list, "v2")->Value = {1.5f, -2};
  AddProp<TVEShaderVec3>(list, "v3")->Value = {1, 2, 3};
  auto* v4 = AddProp<TVEShaderVec4>(list, "v4");
  v4->Value = {4, 3, 2, 1};
  v4->Enabled = false;
  // Material colours are looked up by their target's name, so this unnamed one is later found as
  // "Specular".
  auto* c = AddProp<TVEMaterialColor>(list, "");
  c->Value = {0.25f, 0.5f, 0.75f, 1};
  c->Target = GL_SPECULAR;
  AddProp<TVEMaterialIntProperty>(list, "shine")->Value = 64;
  auto* m = AddProp<TVEShaderMat4>(list, "m");
  // Entry k holds k * 0.5, so m[15] is 7.5.
  for (int k = 0; k < 16; ++k) m->Value.m[k] = static_cast<float>(k) * 0.5f;
  AddProp<TVEShaderSphereSampleKernel>(list, "kernel")->Size = 8;
}

// Saves in raw format with no indentation, so two lists can be compared as one string each.
std::string XMLText(const TVEShaderProperties& list) {
  pugi::xml_document doc;
  TVEXMLElement root = doc.append_child("Properties");
  list.SaveToNode(root);
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw);
  return out.str();
}

TEST(ShaderProperties, RegistryKnowsTheKindsInOrder) {
  TVEShaderPropertyList& registry = TVEShaderPropertyList::Instance();
  // The registry lists the types in registration order.
  const std::vector<std::string> names = {"float", "int", "vec2", "vec3", "vec4",
                                          "matColor", "matIntProp", "mat4", "sampleKernel"};
  EXPECT_EQ(registry.TypeNames(), names);
  RegisterShaderProperty<TVEShaderInt>();  // already there: nothing changes
  EXPECT_EQ(registry.TypeNames(), names);
  // Type names are case-sensitive.
  EXPECT_EQ(registry.CreateByType("Float"), nullptr);
  ASSERT_NE(registry.CreateByType("matColor"), nullptr);
  EXPECT_STREQ(registry.CreateByType("matColor")->GetTypeName(), "matColor");
}

TEST(ShaderProperties, XMLRoundTripKeepsEveryKind) {
  TVEShaderProperties list;
  FillAllKinds(list);
  const std::string text = XMLText(list);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(text.c_str()));
  TVEShaderProperties back;
  back.LoadFromNode(doc.first_child());
  EXPECT_EQ(back.Count(), list.Count());
  // Saving the loaded list must give the same text byte for byte, so every kind restores all of
  // its fields.
  EXPECT_EQ(XMLText(back), text);
  EXPECT_TRUE(back.AnyEnabled());
  EXPECT_FALSE(back.Items("v4")->Enabled);
  EXPECT_EQ(static_cast<TVEShaderMat4*>(back.Items("m"))->Value.m[15], 7.5f);
  EXPECT_EQ(static_cast<TVEMaterialColor*>(back.Items("Specular"))->Value.z, 0.75f);
  EXPECT_EQ(static_cast<TVEShaderSphereSampleKernel*>(back.Items("kernel"))->Size, 8);
  // Floats are written with eight decimals.
  EXPECT_NE(text.find("Value=\"0.12500000\""), std::string::npos) << text;
}

TEST(ShaderProperties, XMLDefaultsUnknownTypesAndTargets) {
  pugi::xml_document doc;
  // Of the seven items, the unknown type and the one with no Type are skipped. That leaves five:
  // a, b, c, the unnamed colour and d.
  doc.load_string(
      "<P><Items>"
      "<Item Type=\"float\" Name=\"a\"/>"
      "<Item Type=\"bogus\" Name=\"skipped\"/><Item Name=\"untyped\"/>"
      "<Item Type=\"vec3\" Name=\"b\" Enabled=\"false\"/>"
      "<Item Type=\"mat4\" Name=\"c\"/>"
      "<Item Type=\"matColor\" Target=\"diffuse\"><Value x=\"1\" y=\"1\" z=\"1\" w=\"1\"/></Item>"
      "<Item Type=\"matColor\" Name=\"d\" Target=\"Diffuse\"/>"
      "</Items></P>");
  TVEShaderProperties list;
  list.LoadFromNode(doc.first_child());
  ASSERT_EQ(list.Count(), 5);
  // Items without a Value read as zero, except mat4, which reads as the identity.
  EXPECT_EQ(static_cast<TVEShaderFloat*>(list.Items("a"))->Value, 0.0f);
  EXPECT_EQ(static_cast<TVEShaderVec3*>(list.Items("b"))->Value.x, 0.0f);
  const TGLMatrixf4& m = static_cast<TVEShaderMat4*>(list.Items("c"))->Value;
  EXPECT_EQ(m.m[0], 1.0f);
  EXPECT_EQ(m.m[1], 0.0f);
  // Target names are case-sensitive: "diffuse" reads as the current colour.
  EXPECT_EQ(static_cast<TVEMaterialColor*>(list.ItemByIndex(3))->Target, GL_CURRENT_COLOR);
  // Colours answer to their target's name: index 3 has the current-colour target and index 4 the
  // diffuse one. An empty name matches nothing.
  EXPECT_EQ(list.IndexOf("Color"), 3);
  EXPECT_EQ(list.IndexOf("Diffuse"), 4);
  EXPECT_EQ(list.IndexOf(""), -1);
  EXPECT_EQ(list.IndexOf(list.ItemByIndex(2)), 2);

  TVEShaderProperties none;
  // A missing node loads an empty list, which has nothing enabled.
  none.LoadFromNode(doc.first_child().child("nothing"));
  EXPECT_FALSE(none.AnyEnabled());
  // d is the diffuse colour with no Value, so its zero beats the default 9. With no list the
  // default comes back, and with no int property shininess falls back to 5.
  EXPECT_EQ(FindMaterialColor(&list, GL_DIFFUSE, {9, 9, 9, 9}).x, 0.0f);
  EXPECT_EQ(FindMaterialColor(nullptr, GL_DIFFUSE, {9, 9, 9, 9}).x, 9.0f);
  EXPECT_EQ(FindMaterialInt(&list, GL_SHININESS, 5), 5);
}

TEST(ShaderProperties, BinaryListsRoundTripIntoAnyListOfTheSameLayout) {
  TVEShaderProperties list;
  FillAllKinds(list);
  TMemoryStream stream;
  // Values are matched on load by position and type, not by name.
  list.SaveToStream(stream);

  // A second list of the same layout with other values: it takes them all.
  TVEShaderProperties other;
  FillAllKinds(other);
  // other starts fully disabled, with another float and another colour target. Equality after
  // loading shows that Enabled, values and targets all come from the stream.
  for (int i = 0; i < other.Count(); ++i) other.ItemByIndex(i)->Enabled = false;
  static_cast<TVEShaderFloat*>(other.Items("f"))->Value = 99;
  static_cast<TVEMaterialColor*>(other.ItemByIndex(5))->Target = GL_AMBIENT;
  stream.Seek(0, TSeekOrigin::soBeginning);
  other.LoadFromStream(stream);
  EXPECT_EQ(XMLText(other), XMLText(list));
  EXPECT_TRUE(other.AnyEnabled());
  // Loading consumed the whole stream.
  EXPECT_EQ(stream.Seek(0, TSeekOrigin::soCurrent), stream.GetSize());

  // A list of another layout takes what matches by position and type and
  // steps over the rest.
  TVEShaderProperties mixed;
  AddProp<TVEShaderFloat>(mixed, "x")->Value = 3;
  AddProp<TVEShaderFloat>(mixed, "y")->Value = 4;
  stream.Seek(0, TSeekOrigin::soBeginning);
  mixed.LoadFromStream(stream);
  // x sits where f was and takes 0.125. y sits where the int i was, so the type mismatch keeps its
  // 4.
  EXPECT_EQ(static_cast<TVEShaderFloat*>(mixed.Items("x"))->Value, 0.125f);
  EXPECT_EQ(static_cast<TVEShaderFloat*>(mixed.Items("y"))->Value, 4.0f);

  // A cut stream is an error, not a silent partial read past its end.
  TMemoryStream cut(stream.Bytes().substr(0, stream.Bytes().size() - 3));
  TVEShaderProperties target;
  FillAllKinds(target);
  EXPECT_THROW(target.LoadFromStream(cut), EStreamError);
}

TEST(ShaderProperties, SampleKernelIsGeneratedOnceAndShared) {
  TVEShaderSphereSampleKernel kernel;
  kernel.VariableName = "kernel";
  // Each entry takes four numbers: direction (1, 0.5, 0) gives (1, 0, -0), length 1.
  const float sequence[4] = {1.0f, 0.5f, 0.0f, 1.0f};
  int calls = 0;
  // Random cycles through the same four numbers, so every kernel entry starts from identical
  // input.
  kernel.Random = [&] { return sequence[calls++ % 4]; };
  TVEShader shader;  // not compiled: the uniform is skipped, the kernel still made
  kernel.Bind(&shader);
  // 16 entries times 4 numbers gives 64 calls on the first Bind; the second Bind makes none,
  // because the kernel is kept.
  EXPECT_EQ(calls, 64);
  kernel.Bind(&shader);
  EXPECT_EQ(calls, 64);
  ASSERT_EQ(kernel.Kernel().size(), 16u);
  // Every entry got the same random input, yet x grows from 0.1 at entry 0 to 0.891015625 at entry
  // 15, so entries are scaled by their position.
  EXPECT_FLOAT_EQ(kernel.Kernel()[15].x, 0.891015625f);
  EXPECT_FLOAT_EQ(kernel.Kernel()[0].x, 0.1f);
  EXPECT_FLOAT_EQ(kernel.Kernel()[15].y, 0.0f);
  TVEShaderSphereSampleKernel copy;
  // Assign shares the generated kernel: the copy reports it as generated and points at the same
  // storage.
  copy.Assign(kernel);
  EXPECT_TRUE(copy.Generated());
  EXPECT_EQ(&copy.Kernel(), &kernel.Kernel());
}

TEST(ShaderProperties, BinderAddAndInsert) {
  TVEShaderProperties a, b, off;
  AddProp<TVEShaderFloat>(a, "x");
  AddProp<TVEShaderFloat>(b, "x");
  AddProp<TVEShaderFloat>(off, "x")->Enabled = false;
  // Once UpdateEnabled has run, off has nothing enabled, and the binder refuses it.
  a.UpdateEnabled();
  b.UpdateEnabled();
  off.UpdateEnabled();
  TVEShaderPropertiesBinder binder;
  binder.Add(&a);
  binder.Add(&a);
  binder.Add(nullptr);
  binder.Add(&off);
  // The repeated a, the null and the disabled list are all refused, leaving one list.
  EXPECT_EQ(binder.Count(), 1);
  binder.Insert(0, &b);
  EXPECT_EQ(binder.IndexOf(&b), 0);
  // Inserting a list that is already present moves it, and an index past the end places it last.
  binder.Insert(5, &b);  // moves it to the end
  EXPECT_EQ(binder.IndexOf(&b), 1);
  EXPECT_EQ(binder.Count(), 2);
  binder.Remove(&a);
  EXPECT_EQ(binder.IndexOf(&b), 0);
}

class ShaderPropertyGLTest : public GLTest {
 protected:
  // Compiles and binds a shader with uniforms v and f so the values the properties set can be read
  // back.
  void SetUp() override {
    GLTest::SetUp();
    shader_.SetSources("#version 120\nvoid main() { gl_Position = gl_Vertex; }\n",
                       "#version 120\nuniform vec3 v; uniform float f;\n"
                       "void main() { gl_FragColor = vec4(v, f); }\n");
    ASSERT_TRUE(shader_.CompileShader(nullptr));
    shader_.Bind();
  }
  TVEShader shader_;
};

TEST_F(ShaderPropertyGLTest, BinderKeepsTheLatestListsUniform) {
  TVEShaderProperties first, second;
  AddProp<TVEShaderVec3>(first, "v")->Value = {1, 0, 0};
  AddProp<TVEShaderFloat>(first, "f")->Value = 0.5f;
  AddProp<TVEShaderVec3>(second, "v")->Value = {0, 1, 0};
  first.UpdateEnabled();
  second.UpdateEnabled();
  TVEShaderPropertiesBinder binder;
  binder.Add(&first);
  binder.Add(&second);
  // The binder collects one entry per name, v and f. second's v replaces first's, and f still
  // comes from first.
  binder.Bind(&shader_);
  EXPECT_EQ(binder.Collected().size(), 2u);
  EXPECT_EQ(shader_.GetUniform3f("v").y, 1.0f);
  EXPECT_EQ(shader_.GetUniform1f("f"), 0.5f);

  // One list with two properties of one name: bound directly the first wins,
  // through a binder of that one list the second does.
  TVEShaderProperties twice;
  AddProp<TVEShaderVec3>(twice, "v")->Value = {0, 0, 0.25f};
  AddProp<TVEShaderVec3>(twice, "v")->Value = {0, 0, 0.75f};
  twice.UpdateEnabled();
  twice.Bind(&shader_);
  EXPECT_EQ(shader_.GetUniform3f("v").z, 0.25f);
  TVEShaderPropertiesBinder single;
  single.Add(&twice);
  single.Bind(&shader_);
  EXPECT_EQ(single.Collected().size(), 2u);
  EXPECT_EQ(shader_.GetUniform3f("v").z, 0.75f);
}

TEST_F(ShaderPropertyGLTest, MaterialValuesSetFixedFunctionState) {
  TVEShaderProperties list;
  // An unnamed colour with no target set goes to the current colour.
  auto* colour = AddProp<TVEMaterialColor>(list, "");
  colour->Value = {0.5f, 0.25f, 1, 1};
  auto* diffuse = AddProp<TVEMaterialColor>(list, "");
  diffuse->Target = GL_DIFFUSE;
  diffuse->Value = {0.125f, 0.5f, 0.5f, 1};
  // An unnamed int property with no target set goes to shininess, as the read-back below shows.
  AddProp<TVEMaterialIntProperty>(list, "")->Value = 32;
  list.Bind(&shader_);
  EXPECT_EQ(GetFloat4(GL_CURRENT_COLOR)[1], 0.25f);
  GLfloat v[4] = {};
  // Diffuse is read from the back face and shininess from the front, and each holds the bound
  // value.
  glGetMaterialfv(GL_BACK, GL_DIFFUSE, v);
  EXPECT_EQ(v[0], 0.125f);
  GLint shine = 0;
  glGetMaterialiv(GL_FRONT, GL_SHININESS, &shine);
  EXPECT_EQ(shine, 32);
  EXPECT_EQ(FindMaterialInt(&list, GL_SHININESS, 0), 32);
}

}  // namespace
}  // namespace vesk::test
