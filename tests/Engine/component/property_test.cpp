// Typed properties: the conversion table, comparison, records and the text
// form of property lists.
#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/component/VEProperty.h"
#include "Engine/foundation/util/VEException.h"
#include "Engine/foundation/util/VEStrings.h"
#include "Engine/foundation/util/VEXML.h"

using namespace vesk;

namespace {

using PropertyPtr = std::unique_ptr<TVEProperty>;

// Checks typed properties and property lists against tables of expected values. Each test builds
// properties with the From* factories or the Set* writers. It then checks what the As* readers,
// Compare, the binary record and the list text form give back. Record and Load drive every record
// check: Record saves a property into a fresh memory stream and returns its bytes, and Load reads
// bytes into a new default property, so a round trip is Load(Record(p)). TLevelObject and
// TMaterial are minimal reference objects whose GUID and name the records carry.
struct TLevelObject : IVELevelObjectReference {
  TGUID id;
  TGUID GetReferenceGUID() const override { return id; }
};

// Material reference whose name is what a saved material property keeps and what GetAsMaterialName
// reports after a load.
struct TMaterial : IVEMaterialReference {
  std::string name;
  std::string GetReferenceName() const override { return name; }
};

// Returns exactly the bytes SaveToStream wrote into an empty stream, so tests can compare records
// byte for byte as plain strings.
std::string Record(const TVEProperty& p) {
  TMemoryStream s;
  p.SaveToStream(s);
  return s.Bytes();
}

// Loads into a default-constructed property, so any field the bytes do not reach keeps its
// default; exceptions from LoadFromStream reach the caller, which BadRecords relies on.
PropertyPtr Load(const std::string& bytes) {
  TMemoryStream s(bytes);
  auto p = std::make_unique<TVEProperty>();
  p->LoadFromStream(s);
  return p;
}

// A property given only a name is an Int of 0, and its hash equals StringHash of the name with
// false, the same value Assign recomputes when it takes a new name.
TEST(Property, NewPropertyIsIntZero) {
  TVEProperty p("x");
  EXPECT_EQ(p.ValueType(), ptInt);
  EXPECT_EQ(p.AsInt(), 0);
  EXPECT_EQ(p.AsString(), "0");
  EXPECT_EQ(p.NameHash(), StringHash("x", false));
}

// Readers by source kind: what each gives as text, integer, float and Boolean.
TEST(Property, ScalarReadersFollowTheConversionTable) {
  // Identity with element 0 set to 5, so even a matrix with a non-zero first element reads as 0
  // and false: matrices take no part in the scalar conversions.
  TGLMatrixf4 m4 = TMatrix4::Identity();
  m4[0] = 5;
  // Only its address is used: a non-null pointer reads true and nullptr false, and both read 0 as
  // integer and float.
  int object = 0;
  struct Row {
    const char* what;
    PropertyPtr p;
    std::int64_t asInt;
    float asFloat;
    bool asBool;
    std::string asString;
  };
  // Rows worth tracing: Float to Int rounds half to even, so 1.5 gives 2, 2.5 gives 2, 3.5 gives 4
  // and 0.5 gives 0. Float to Bool is true here only above 0.5 (0.5 false, 0.51 true, -0.25
  // false). Float text has eight decimals, so 0.51f prints as 0.50999999. "2.75" reads 0 as an
  // integer yet parses as a float, and only the empty string is false. Vectors, quaternions and
  // points read their first component as number but are true when any component is non-zero, and
  // all of them give empty text.
  Row rows[] = {
      {"Int", TVEProperty::FromInt("a", -12), -12, -12, true, "-12"},
      {"Int 0", TVEProperty::FromInt("a", 0), 0, 0, false, "0"},
      {"Float 1.5", TVEProperty::FromFloat("a", 1.5f), 2, 1.5f, true, "1.50000000"},
      {"Float 2.5 ties to even", TVEProperty::FromFloat("a", 2.5f), 2, 2.5f, true, "2.50000000"},
      {"Float 3.5 ties to even", TVEProperty::FromFloat("a", 3.5f), 4, 3.5f, true, "3.50000000"},
      {"Float 0.5 is false", TVEProperty::FromFloat("a", 0.5f), 0, 0.5f, false, "0.50000000"},
      {"Float 0.51 is true", TVEProperty::FromFloat("a", 0.51f), 1, 0.51f, true, "0.50999999"},
      {"Float -0.25", TVEProperty::FromFloat("a", -0.25f), 0, -0.25f, false, "-0.25000000"},
      {"Bool true", TVEProperty::FromBool("a", true), 1, 1, true, "true"},
      {"Bool false", TVEProperty::FromBool("a", false), 0, 0, false, "false"},
      {"String number", TVEProperty::FromString("a", "42"), 42, 42, true, "42"},
      {"String float", TVEProperty::FromString("a", "2.75"), 0, 2.75f, true, "2.75"},
      {"String no number", TVEProperty::FromString("a", "abc"), 0, 0, true, "abc"},
      {"String empty", TVEProperty::FromString("a", ""), 0, 0, false, ""},
      {"Vec2", TVEProperty::FromVec2("a", {2.5f, 7}), 2, 2.5f, true, ""},
      {"Vec3 zero", TVEProperty::FromVec3("a", {0, 0, 0}), 0, 0, false, ""},
      {"Vec4", TVEProperty::FromVec4("a", {3.5f, 0, 0, 1}), 4, 3.5f, true, ""},
      {"Vec4 only w", TVEProperty::FromVec4("a", {0, 0, 0, 1}), 0, 0, true, ""},
      {"Quaternion", TVEProperty::FromQuaternion("a", {1.5f, 9, 9, 9}), 2, 1.5f, true, ""},
      {"Quaternion zero", TVEProperty::FromQuaternion("a", {0, 0, 0, 0}), 0, 0, false, ""},
      {"Point", TVEProperty::FromPoint("a", {-3, 4}), -3, -3, true, ""},
      {"Point only y", TVEProperty::FromPoint("a", {0, 4}), 0, 0, true, ""},
      {"Point zero", TVEProperty::FromPoint("a", {0, 0}), 0, 0, false, ""},
      {"Pointer", TVEProperty::FromPointer("a", &object), 0, 0, true, ""},
      {"Pointer nil", TVEProperty::FromPointer("a", nullptr), 0, 0, false, ""},
      {"Matrix3", TVEProperty::FromMatrix3("a", TMatrix3::Identity()), 0, 0, false, ""},
      {"Matrix4", TVEProperty::FromMatrix4("a", m4), 0, 0, false, ""},
  };
  // SCOPED_TRACE names the row in any failure, since all rows share the same four checks.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(r.p->AsInt(), r.asInt);
    EXPECT_FLOAT_EQ(r.p->AsFloat(), r.asFloat);
    EXPECT_EQ(r.p->AsBool(), r.asBool);
    EXPECT_EQ(r.p->AsString(), r.asString);
  }
}

// Float text is written and parsed with '.' even while the converter's separator is ','; the
// separator is set back to '.' at the end because the setter changes shared converter state that
// later tests would see.
TEST(Property, FloatTextIgnoresTheLocaleSeparator) {
  TVEConverter::SetDecimalSeparator(",");
  EXPECT_EQ(TVEProperty::FromFloat("a", 1.5f)->AsString(), "1.50000000");
  EXPECT_FLOAT_EQ(TVEProperty::FromString("a", "1.25")->AsFloat(), 1.25f);
  TVEConverter::SetDecimalSeparator(".");
}

// Exact comparison of all four components; every expected value in these tests is exactly
// representable as a float, so no tolerance is needed.
bool Same(const TGLVectorf4& a, const TGLVectorf4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

TEST(Property, VectorAndPointReadersFollowTheConversionTable) {
  struct Row {
    const char* what;
    PropertyPtr p;
    TGLVectorf2 vec2;
    TGLVectorf3 vec3;
    TGLVectorf4 vec4;
    TVEPoint point;
  };
  // Scalars fill x and leave the rest 0. Float to Point uses the same ties-to-even rounding, so
  // 2.5 gives 2 and Vec2 {1.5, 2.5} gives {2, 2}. Bool true is 1 in a vector but {0, 0} as a
  // Point. Strings, pointers and matrices give zero vectors, and a quaternion only comes back
  // through Vec4. Narrower vectors are padded with 0 and wider ones are cut, so Vec4 {1,2,3,4}
  // reads as Vec2 {1,2}.
  Row rows[] = {
      {"Int", TVEProperty::FromInt("a", 3), {3, 0}, {3, 0, 0}, {3, 0, 0, 0}, {3, 0}},
      {"Float", TVEProperty::FromFloat("a", 2.5f), {2.5f, 0}, {2.5f, 0, 0}, {2.5f, 0, 0, 0}, {2, 0}},
      {"Bool", TVEProperty::FromBool("a", true), {1, 0}, {1, 0, 0}, {1, 0, 0, 0}, {0, 0}},
      {"String", TVEProperty::FromString("a", "5"), {}, {}, {}, {0, 0}},
      {"Vec2", TVEProperty::FromVec2("a", {1.5f, 2.5f}), {1.5f, 2.5f}, {1.5f, 2.5f, 0}, {1.5f, 2.5f, 0, 0}, {2, 2}},
      {"Vec3", TVEProperty::FromVec3("a", {1, 2, 3}), {1, 2}, {1, 2, 3}, {1, 2, 3, 0}, {1, 2}},
      {"Vec4", TVEProperty::FromVec4("a", {1, 2, 3, 4}), {1, 2}, {1, 2, 3}, {1, 2, 3, 4}, {1, 2}},
      {"Quaternion", TVEProperty::FromQuaternion("a", {1, 2, 3, 4}), {}, {}, {1, 2, 3, 4}, {0, 0}},
      {"Point", TVEProperty::FromPoint("a", {5, -6}), {5, -6}, {5, -6, 0}, {5, -6, 0, 0}, {5, -6}},
      {"Pointer", TVEProperty::FromPointer("a", nullptr), {}, {}, {}, {0, 0}},
      {"Matrix4", TVEProperty::FromMatrix4("a", TMatrix4::Identity()), {}, {}, {}, {0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const TGLVectorf2 v2 = r.p->AsVec2();
    const TGLVectorf3 v3 = r.p->AsVec3();
    EXPECT_TRUE(v2.x == r.vec2.x && v2.y == r.vec2.y);
    EXPECT_TRUE(v3.x == r.vec3.x && v3.y == r.vec3.y && v3.z == r.vec3.z);
    EXPECT_TRUE(Same(r.p->AsVec4(), r.vec4));
    EXPECT_EQ(r.p->AsPoint().x, r.point.x);
    EXPECT_EQ(r.p->AsPoint().y, r.point.y);
  }
}

TEST(Property, QuaternionMatrixAndPointerReaders) {
  // Values 1..16 and 1..9 in storage order make every copied position visible in the expected
  // arrays below.
  TGLMatrixf4 m4;
  for (int i = 0; i < 16; ++i) m4[i] = static_cast<float>(i + 1);
  TGLMatrixf3 m3;
  for (int i = 0; i < 9; ++i) m3[i] = static_cast<float>(i + 1);
  // Vec4 goes into the quaternion in storage order (w first); others are identity.
  const TVEQuaternion q = TVEProperty::FromVec4("a", {1, 2, 3, 4})->AsQuaternion();
  EXPECT_TRUE(q.w == 1 && q.x == 2 && q.y == 3 && q.z == 4);
  // A kind with no rotation meaning reads as the identity quaternion, w 1 and the rest 0.
  const TVEQuaternion id = TVEProperty::FromInt("a", 5)->AsQuaternion();
  EXPECT_TRUE(id.w == 1 && id.x == 0 && id.y == 0 && id.z == 0);

  // Matrix4 to Matrix3 keeps the upper-left 3x3 block: storage indices 0-2, 4-6 and 8-10, here the
  // values 1,2,3,5,6,7,9,10,11.
  const TGLMatrixf3 upper = TVEProperty::FromMatrix4("a", m4)->AsMatrix3();
  const float expected3[9] = {1, 2, 3, 5, 6, 7, 9, 10, 11};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(upper[i], expected3[i]) << i;
  // Matrix3 to Matrix4 puts each group of three elements into a group of four padded with 0, and
  // sets the final element to 1.
  const TGLMatrixf4 grown = TVEProperty::FromMatrix3("a", m3)->AsMatrix4();
  const float expected4[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(grown[i], expected4[i]) << i;
  // A vector read as a matrix gives identity: element 0 of the Matrix4 and element 4, the centre
  // of the Matrix3, are 1.
  EXPECT_EQ(TVEProperty::FromVec3("a", {})->AsMatrix4()[0], 1.0f);
  EXPECT_EQ(TVEProperty::FromVec3("a", {})->AsMatrix3()[4], 1.0f);

  TLevelObject object;
  TMaterial material;
  int other = 0;
  const auto lo = TVEProperty::FromLevelObject("a", &object);
  const auto mat = TVEProperty::FromMaterial("a", &material);
  const auto ptr = TVEProperty::FromPointer("a", &other);
  // Each typed reference reader answers only for its own kind: a level object reads nullptr
  // through AsMaterial and the other way round. AsPointer and AsObject return the stored interface
  // pointer for either reference kind. A plain pointer comes back even through AsLevelObject.
  EXPECT_EQ(lo->AsLevelObject(), &object);
  EXPECT_EQ(lo->AsMaterial(), nullptr);
  EXPECT_EQ(mat->AsMaterial(), &material);
  EXPECT_EQ(mat->AsLevelObject(), nullptr);
  EXPECT_EQ(lo->AsPointer(), static_cast<IVELevelObjectReference*>(&object));
  EXPECT_EQ(mat->AsObject(), static_cast<IVEMaterialReference*>(&material));
  EXPECT_EQ(ptr->AsLevelObject(), static_cast<void*>(&other));
  // An Int has no pointer value; FromObject makes the plain pointer kind, not a reference kind.
  EXPECT_EQ(TVEProperty::FromInt("a", 1)->AsPointer(), nullptr);
  EXPECT_EQ(TVEProperty::FromObject("a", &other)->ValueType(), ptPointer);
}

// Each Set* writer replaces the kind; leaving String empties the stored text, as AsString on the
// Vec2 shows.
TEST(Property, WritersSetTheKindAndClearTheString) {
  TVEProperty p("p");
  p.SetString("text");
  EXPECT_EQ(p.ValueType(), ptString);
  p.SetVec2({1, 2});
  EXPECT_EQ(p.ValueType(), ptVec2);
  EXPECT_EQ(p.AsString(), "");
  // The comma expression stores "s" first; GetValuePointer then points at the stored std::string
  // itself.
  EXPECT_EQ(*static_cast<std::string*>((p.SetString("s"), p.GetValuePointer())), "s");
  // Changing to another kind resets the value to that kind's default: a quaternion becomes
  // identity (w 1), a Vec3 becomes zero and so reads false.
  p.SetValueType(ptQuaternion);
  EXPECT_EQ(p.AsQuaternion().w, 1.0f);
  p.SetValueType(ptVec3);
  EXPECT_FALSE(p.AsBool());
  p.SetInt(9);
  p.SetValueType(ptInt);  // the current kind: nothing changes
  EXPECT_EQ(p.AsInt(), 9);
  // A kind number outside the known kinds holds no value: GetValuePointer is nullptr and the
  // readers give 0.
  p.SetValueType(40);
  EXPECT_EQ(p.GetValuePointer(), nullptr);
  EXPECT_EQ(p.AsInt(), 0);
}

TEST(Property, CompareCodes) {
  TLevelObject object, another;
  struct Row {
    const char* what;
    PropertyPtr self, other;
    std::int32_t code;
  };
  // Codes as these rows show them: 0 equal, 2 self less, 3 self greater, 1 not equal but
  // unordered. Int and Float compare as numbers, while two Ints compare exactly, so 2^60+1 beats
  // 2^60 although both round to the same float. A vector is less only when every component is, so
  // {1,1,1} against {2,0,2} gives 3. Strings compare case-sensitively by UTF-16 units: the emoji
  // begins with surrogate 0xD83D, below 0xFFFD, so it is less although its UTF-8 lead byte 0xF0 is
  // above 0xEF. Two reference properties, points, quaternions and matrices give 1 even when equal.
  Row rows[] = {
      {"Int 2 with Float 2", TVEProperty::FromInt("a", 2), TVEProperty::FromFloat("b", 2), 0},
      {"Float 1 with Int 2", TVEProperty::FromFloat("a", 1), TVEProperty::FromInt("b", 2), 2},
      {"Int 3 with Int 2", TVEProperty::FromInt("a", 3), TVEProperty::FromInt("b", 2), 3},
      {"Int beyond float precision", TVEProperty::FromInt("a", (1LL << 60) + 1), TVEProperty::FromInt("b", 1LL << 60), 3},
      {"Vec3 all less", TVEProperty::FromVec3("a", {1, 1, 1}), TVEProperty::FromVec3("b", {2, 2, 2}), 2},
      {"Vec3 mixed", TVEProperty::FromVec3("a", {1, 1, 1}), TVEProperty::FromVec3("b", {2, 0, 2}), 3},
      {"Vec3 equal", TVEProperty::FromVec3("a", {1, 2, 3}), TVEProperty::FromVec3("b", {1, 2, 3}), 0},
      {"Vec2 with Vec3", TVEProperty::FromVec2("a", {1, 1}), TVEProperty::FromVec3("b", {1, 1, 0}), 1},
      {"a with b", TVEProperty::FromString("a", "a"), TVEProperty::FromString("b", "b"), 2},
      {"a with a", TVEProperty::FromString("a", "a"), TVEProperty::FromString("b", "a"), 0},
      {"b with a", TVEProperty::FromString("a", "b"), TVEProperty::FromString("b", "a"), 3},
      {"case-sensitive", TVEProperty::FromString("a", "A"), TVEProperty::FromString("b", "a"), 2},
      {"by UTF-16 units", TVEProperty::FromString("a", "\xF0\x9F\x98\x80"), TVEProperty::FromString("b", "\xEF\xBF\xBD"), 2},
      {"String with Int", TVEProperty::FromString("a", "1"), TVEProperty::FromInt("b", 1), 1},
      {"Bool equal", TVEProperty::FromBool("a", true), TVEProperty::FromBool("b", true), 0},
      {"Bool unequal", TVEProperty::FromBool("a", true), TVEProperty::FromBool("b", false), 1},
      {"two level objects", TVEProperty::FromLevelObject("a", &object), TVEProperty::FromLevelObject("b", &object), 1},
      {"level object with its pointer", TVEProperty::FromLevelObject("a", &object),
       TVEProperty::FromPointer("b", static_cast<IVELevelObjectReference*>(&object)), 0},
      {"level object with another pointer", TVEProperty::FromLevelObject("a", &object),
       TVEProperty::FromPointer("b", static_cast<IVELevelObjectReference*>(&another)), 1},
      {"pointer with level object", TVEProperty::FromPointer("a", nullptr), TVEProperty::FromLevelObject("b", nullptr), 1},
      {"two Points", TVEProperty::FromPoint("a", {1, 1}), TVEProperty::FromPoint("b", {1, 1}), 1},
      {"two quaternions", TVEProperty::FromQuaternion("a", {}), TVEProperty::FromQuaternion("b", {}), 1},
      {"two matrices", TVEProperty::FromMatrix4("a", {}), TVEProperty::FromMatrix4("b", {}), 1},
  };
  for (const Row& r : rows) EXPECT_EQ(r.self->Compare(*r.other), r.code) << r.what;
}

TEST(Property, RangeCompareCodes) {
  struct Row {
    const char* what;
    PropertyPtr self, low, high;
    std::int32_t code;
  };
  // 6 means inside, both bounds included (5 in 1..5 and 1 in 1..4), and 7 outside. Mixed Int and
  // Float bounds work, and so do text and vector bounds. Points always come out 7 here, even when
  // lying between the bounds. A bound of an incomparable kind, or an unordered kind such as Bool,
  // gives 1.
  Row rows[] = {
      {"5 in 1..5", TVEProperty::FromInt("a", 5), TVEProperty::FromInt("l", 1), TVEProperty::FromInt("h", 5), 6},
      {"5 in 1..4", TVEProperty::FromInt("a", 5), TVEProperty::FromInt("l", 1), TVEProperty::FromInt("h", 4), 7},
      {"1 in 1..4", TVEProperty::FromInt("a", 1), TVEProperty::FromInt("l", 1), TVEProperty::FromInt("h", 4), 6},
      {"0 in 1..4", TVEProperty::FromInt("a", 0), TVEProperty::FromInt("l", 1), TVEProperty::FromInt("h", 4), 7},
      {"float in int range", TVEProperty::FromFloat("a", 2.5f), TVEProperty::FromInt("l", 2), TVEProperty::FromFloat("h", 3), 6},
      {"text in range", TVEProperty::FromString("a", "b"), TVEProperty::FromString("l", "a"), TVEProperty::FromString("h", "c"), 6},
      {"vector in range", TVEProperty::FromVec2("a", {1, 1}), TVEProperty::FromVec2("l", {0, 0}), TVEProperty::FromVec2("h", {2, 2}), 6},
      {"points are never inside", TVEProperty::FromPoint("a", {1, 1}), TVEProperty::FromPoint("l", {0, 0}), TVEProperty::FromPoint("h", {2, 2}), 7},
      {"incompatible bound", TVEProperty::FromInt("a", 1), TVEProperty::FromInt("l", 0), TVEProperty::FromString("h", "2"), 1},
      {"unordered kind", TVEProperty::FromBool("a", true), TVEProperty::FromBool("l", false), TVEProperty::FromBool("h", true), 1},
  };
  for (const Row& r : rows) EXPECT_EQ(r.self->Compare(*r.low, *r.high), r.code) << r.what;
}

TEST(Property, IntRecordIsExactlyTheFormat) {
  // Pins the whole Int record to a fixed 16-byte literal, so any change in the saved layout fails
  // here first.
  EXPECT_EQ(Record(*TVEProperty::FromInt("a", 5)), std::string("\x01\x00\x01\x00\x00\x00\x61\x00\x05\x00\x00\x00\x00\x00\x00\x00", 16));
}

// A pointer record keeps the kind and name but writes its value as zeros, and loading never
// restores an address.
TEST(Property, PointerRecordIsFourZeroBytesAndLoadsNil) {
  int object = 0;
  const std::string bytes = Record(*TVEProperty::FromPointer("p", &object));
  EXPECT_EQ(bytes, std::string("\x01\x03\x01\x00\x00\x00\x70\x00\x00\x00\x00\x00", 12));
  // Whatever address an old record holds, it is not one of this process.
  std::string forged = bytes;
  // Makes the first of the four trailing zero bytes non-zero, so the record holds a non-zero value
  // that the load must still drop.
  forged[8] = '\x78';
  const PropertyPtr back = Load(forged);
  EXPECT_EQ(back->ValueType(), ptPointer);
  EXPECT_EQ(back->AsPointer(), nullptr);
}

TEST(Property, EveryKindRoundTripsThroughItsRecord) {
  TGLMatrixf4 m4;
  // Fractional and negative values make a byte-exact comparison meaningful for every matrix
  // element.
  for (int i = 0; i < 16; ++i) m4[i] = static_cast<float>(i) / 3;
  TGLMatrixf3 m3;
  for (int i = 0; i < 9; ++i) m3[i] = static_cast<float>(i) - 4;
  // One property of each kind, with a non-ASCII name and a string holding a four-byte UTF-8
  // character, so names and text are round-tripped through their stored encoding too.
  PropertyPtr props[] = {
      TVEProperty::FromInt("int", -(1LL << 50)),
      TVEProperty::FromFloat("float", -1.25f),
      TVEProperty::FromBool("bool", true),
      TVEProperty::FromPointer("pointer", nullptr),
      TVEProperty::FromString("string \xC3\xA9", "x\xF0\x9F\x98\x80y"),
      TVEProperty::FromVec2("vec2", {1, -2}),
      TVEProperty::FromVec3("vec3", {1, 2, 3}),
      TVEProperty::FromVec4("vec4", {1, 2, 3, 4}),
      TVEProperty::FromQuaternion("quat", {0.5f, 1, 2, 3}),
      TVEProperty::FromMatrix3("m3", m3),
      TVEProperty::FromMatrix4("m4", m4),
      TVEProperty::FromPoint("point", {-7, 8}),
      TVEProperty::FromLevelObject("lo", nullptr),
      TVEProperty::FromMaterial("mat", nullptr),
  };
  for (const PropertyPtr& p : props) {
    SCOPED_TRACE(p->Name());
    const std::string bytes = Record(*p);
    const PropertyPtr back = Load(bytes);
    EXPECT_EQ(back->Name(), p->Name());
    EXPECT_EQ(back->NameHash(), p->NameHash());
    EXPECT_EQ(back->ValueType(), p->ValueType());
    // Saving the loaded copy must reproduce the same bytes, which also covers the kinds Compare
    // cannot check below.
    EXPECT_EQ(Record(*back), bytes);
    // Matrices, points and quaternions are skipped because Compare gives 1 for them even when
    // equal (see CompareCodes); reference kinds also give 1 for equal values, hence 1 for them and
    // 0 for the rest.
    if (p->ValueType() != ptMatrix3 && p->ValueType() != ptMatrix4 && p->ValueType() != ptPoint &&
        p->ValueType() != ptQuaternion) {
      EXPECT_EQ(back->Compare(*p), p->ValueType() == ptLevelObject || p->ValueType() == ptMaterial ? 1 : 0);
    }
  }
}

TEST(Property, LevelObjectAndMaterialRecordsCarryGuidAndName) {
  TLevelObject object;
  // A newly created GUID, so the checks below compare a real saved identifier.
  VEUniqueID::CreateNew(object.id);
  TMaterial material;
  material.name = "Chrome";
  // After a load the reference pointer is nullptr and only the saved GUID is left, read through
  // GetAsGUID. On a live property GetAsGUID asks the referenced object, and on other kinds it
  // gives an empty GUID.
  const PropertyPtr lo = Load(Record(*TVEProperty::FromLevelObject("lo", &object)));
  EXPECT_EQ(lo->ValueType(), ptLevelObject);
  EXPECT_EQ(lo->AsLevelObject(), nullptr);
  EXPECT_TRUE(VEUniqueID::Equal(lo->GetAsGUID(), object.id));
  EXPECT_TRUE(VEUniqueID::Equal(TVEProperty::FromLevelObject("x", &object)->GetAsGUID(), object.id));
  EXPECT_TRUE(VEUniqueID::Equal(TVEProperty::FromInt("x", 1)->GetAsGUID(), TGUID{}));
  // A material likewise loads as nullptr with only its saved name; a String property holding a
  // name is not read as a material name.
  const PropertyPtr mat = Load(Record(*TVEProperty::FromMaterial("mat", &material)));
  EXPECT_EQ(mat->AsMaterial(), nullptr);
  EXPECT_EQ(mat->GetAsMaterialName(), "Chrome");
  EXPECT_EQ(TVEProperty::FromMaterial("m", &material)->GetAsMaterialName(), "Chrome");
  EXPECT_EQ(TVEProperty::FromString("m", "Chrome")->GetAsMaterialName(), "");
  // Copies take the pointer only; a text waiting for resolution stays behind.
  EXPECT_TRUE(VEUniqueID::Equal(lo->Duplicate()->GetAsGUID(), TGUID{}));
}

// AssignValue copies kind and value but keeps the target's name; Assign also takes the name and
// recomputes the name hash from it.
TEST(Property, AssignTakesNameKindAndValue) {
  TVEProperty target("target");
  target.AssignValue(*TVEProperty::FromVec3("source", {1, 2, 3}));
  EXPECT_EQ(target.Name(), "target");
  EXPECT_EQ(target.ValueType(), ptVec3);
  EXPECT_EQ(target.AsVec3().z, 3);
  target.Assign(*TVEProperty::FromString("other", "text"));
  EXPECT_EQ(target.Name(), "other");
  EXPECT_EQ(target.AsString(), "text");
  EXPECT_EQ(target.NameHash(), StringHash("other", false));
}

// Header errors throw EVEException with fixed messages; truncated value or name bytes do not
// throw.
TEST(Property, BadRecords) {
  const std::string good = Record(*TVEProperty::FromVec4("v", {1, 2, 3, 4}));
  std::string version2 = good;
  // Byte 0 is the record version; a version of 2 is rejected with the incompatible-version
  // message.
  version2[0] = 2;
  try {
    Load(version2);
    FAIL() << "version 2 loaded";
  } catch (const EVEException& e) {
    EXPECT_STREQ(e.what(), "Incompatible stream version");
  }
  try {
    Load("");
    FAIL() << "empty stream loaded";
  } catch (const EVEException& e) {
    EXPECT_STREQ(e.what(), "Could not read stream version");
  }
  // A short value leaves the bytes it did not reach as they were.
  TVEProperty p;
  p.SetVec4({9, 9, 9, 9});
  TMemoryStream s(good.substr(0, good.size() - 8));
  p.LoadFromStream(s);
  EXPECT_TRUE(Same(p.AsVec4(), {1, 2, 9, 9}));
  // An unknown kind stays the kind and carries no value bytes.
  std::string unknown = good.substr(0, 8);
  unknown[1] = 20;
  const PropertyPtr u = Load(unknown + "rest");
  EXPECT_EQ(u->ValueType(), 20);
  EXPECT_EQ(u->AsInt(), 0);
  EXPECT_EQ(Record(*u), unknown);
  // A name count beyond the bytes reads what is there.
  std::string lying = "\x01\x00" + std::string("\xFF\xFF\xFF\x7F", 4) + "a";
  EXPECT_EQ(Load(lying)->Name(), "");
}

// Value returns the entry with that name, appending a default Int entry first when none exists;
// names are case-sensitive. With duplicates, IndexOf finds the last one. Items outside 0..Count-1
// gives nullptr. Assigning a list to itself keeps its entries. Assign with false appends copies
// after the existing entries (1 + 2 = 3), while the default clears first and copies into new
// objects.
TEST(PropertyList, ValueAppendsMissingNamesAndLooksUpTheLast) {
  TVEPropertyList list;
  TVEProperty& x = list.Value("x");
  EXPECT_EQ(x.Name(), "x");
  EXPECT_EQ(x.ValueType(), ptInt);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(&list.Value("x"), &x);
  EXPECT_FALSE(list.HasValue("X"));
  list.Add(TVEProperty::FromInt("x", 2));
  EXPECT_EQ(list.IndexOf("x"), 1);
  EXPECT_EQ(list.Items(2), nullptr);
  EXPECT_EQ(list.Items(-1), nullptr);
  list.Assign(list);
  EXPECT_EQ(list.Count(), 2);
  TVEPropertyList other;
  other.Add(TVEProperty::FromString("s", "t"));
  other.Assign(list, false);
  EXPECT_EQ(other.Count(), 3);
  EXPECT_EQ(other.Items(0)->AsString(), "t");
  other.Assign(list);
  EXPECT_EQ(other.Count(), 2);
  EXPECT_NE(other.Items(0), list.Items(0));
}

TEST(PropertyList, TextFormRoundTrips) {
  TVEPropertyList list;
  list.Add(TVEProperty::FromInt("i", 7));
  list.Add(TVEProperty::FromFloat("f", 0.75f));
  list.Add(TVEProperty::FromString("s", "\xC3\xBC"));
  list.Add(TVEProperty::FromVec3("v", {1, 2, 3}));
  list.Add(TVEProperty::FromMatrix4("m", TMatrix4::Identity()));
  list.Add(TVEProperty::FromPoint("p", {3, 4}));
  const std::string text = list.ToString();
  EXPECT_EQ(text.find('='), std::string::npos);
  TVEPropertyList back;
  // A pre-existing entry shows that FromString replaces the list's content instead of appending to
  // it.
  back.Value("old");
  back.FromString(text);
  ASSERT_EQ(back.Count(), list.Count());
  for (std::int32_t i = 0; i < list.Count(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back.Items(i)->Name(), list.Items(i)->Name());
    EXPECT_EQ(back.Items(i)->ValueType(), list.Items(i)->ValueType());
    // Each entry must save to the same bytes as its source, so the text form keeps kind and value
    // exactly, down to the float and matrix bits.
    EXPECT_EQ(Record(*back.Items(i)), Record(*list.Items(i)));
  }
  EXPECT_EQ(back.ToString(), text);
}

// List loading throws EVEException on a bad header; an entry count above the stored entries fails
// when the next entry's version cannot be read, which is why that row expects the version message.
TEST(PropertyList, BadListRecords) {
  TVEPropertyList list;
  list.Add(TVEProperty::FromInt("i", 7));
  TMemoryStream s;
  list.SaveToStream(s);
  struct Row {
    const char* what;
    std::string bytes;
    const char* error;
  };
  std::string version2 = s.Bytes();
  version2[0] = 2;
  std::string lying = s.Bytes();
  // Bytes 1 to 4 become a huge positive entry count, far beyond the single stored entry.
  lying[1] = '\xFF';
  lying[2] = '\xFF';
  lying[3] = '\xFF';
  lying[4] = '\x7F';
  const Row rows[] = {
      {"empty", "", "Could not read stream version"},
      {"version 2", version2, "Incompatible stream version"},
      {"count beyond the entries", lying, "Could not read stream version"},
      {"cut in the count", s.Bytes().substr(0, 3), nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TVEPropertyList target;
    try {
      TMemoryStream in(r.bytes);
      target.LoadFromStream(in);
      // Reached only when LoadFromStream returns normally; every row is expected to throw.
      ADD_FAILURE() << "loaded";
    } catch (const EVEException& e) {
      if (r.error) {
        EXPECT_STREQ(e.what(), r.error);
      }
    }
  }
  // A negative count is an empty list.
  std::string negative = s.Bytes().substr(0, 5);
  negative[4] = '\x80';
  TMemoryStream in(negative);
  list.LoadFromStream(in);
  EXPECT_EQ(list.Count(), 0);
}

// Text beyond the float range reads as the largest float of its sign.
TEST(Property, TextBeyondTheFloatRangeReadsAsTheLargestFloat) {
  constexpr float kBig = std::numeric_limits<float>::max();
  // Values past the float range clamp to the largest float of their sign, even 1e400, which is
  // beyond the double range too; in-range text such as 2.5 is unchanged.
  for (const auto& [text, expected] : {std::pair{"1e39", kBig}, {"-1e39", -kBig}, {"1e400", kBig}, {"2.5", 2.5f}})
    EXPECT_EQ(TVEProperty::FromString("a", text)->AsFloat(), expected) << text;
}

}  // namespace
