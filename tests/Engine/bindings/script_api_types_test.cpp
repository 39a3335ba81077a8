// "Vesk.System.Types": its units and tables, and its keys as scripts call
// them through a built image.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <regex>
#include <sstream>
#include <utility>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Engine/qel/QelBaseTypes.h"
#include "Engine/qel/QelRunTime.h"
#include "Engine/qel/QelScriptHeap.h"
#include "Engine/scriptlib/QelScriptLibrary.h"
#include "Engine/qel/QelUnitManager.h"
#include "Engine/renderer/VEFrustum.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/renderer/VEPrimitiveRenderer.h"
#include "Engine/engine/scene/VELObject.h"
#include "Engine/bindings/VeskScriptApiCollision.h"
#include "Engine/bindings/VeskScriptApiLevel.h"
#include "Engine/bindings/VeskScriptApiRenderer.h"
#include "Engine/engine/collision/VENavMesh.h"
#include "Engine/bindings/VeskApiFrame.h"
#include "Engine/bindings/VeskScriptApi.h"
#include "Engine/engine/collision/VECollision.h"
#include "Engine/foundation/util/VECubicSpline.h"
#include "Engine/foundation/util/VESmoothAnimation.h"
#include "Engine/foundation/events/VEEventHandler.h"
#include "Engine/foundation/util/VETimers.h"
#include "Engine/bindings/VeskScriptApiTypes.h"
#include "Engine/component/VEComponent.h"
#include "Engine/component/VEScript.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/bindings/VeskScriptXML.h"
#include "Engine/scriptlib/QelScriptFiles.h"
#include "Engine/qel/QelTexts.h"
#include "Engine/foundation/io/VEProtocols.h"
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include "Engine/foundation/util/VEColorSpace.h"
#include "Engine/foundation/util/VEStrings.h"
#include "Engine/foundation/util/VEVectors.h"
#include "Engine/scriptlib/QelIncStreams.h"
#include "QelImageBuilder.h"
#include "ScriptApiImage.h"
#include "tests/Engine/foundation/util/linear_growth.h"
#include "tests/Engine/foundation/util/log_capture.h"

using namespace vesk;
using vesk::test::TQelEntrySpec;
using vesk::test::TQelImageBuilder;

namespace api_types_test {

using namespace vesk::test::script_api;

// Every row of the module's method tables.
std::vector<TQelMethodRow> AllRows() {
  // Concatenates the rows of the three tables in a fixed order (Table, ComponentTable,
  // NavigationTable) and keeps duplicates, so the key-uniqueness test can catch a key listed in
  // two tables, and the row count covers all three tables.
  std::vector<TQelMethodRow> rows;
  for (const TQelModuleTable* t :
       {&veskScriptApiTypes::Table, &veskScriptApiTypes::ComponentTable, &veskScriptApiTypes::NavigationTable})
    rows.insert(rows.end(), t->Methods.begin(), t->Methods.end());
  return rows;
}

}  // namespace api_types_test

using namespace api_types_test;

// The type module must report exactly 25 units, all under one module name, numbered 0 to 24 in
// registration order, with a script text index per unit.
TEST(ScriptApiTypes, UnitsOrdersAndTexts) {
  const std::vector<TVeskApiUnit> units = UnitsOf(veskScriptApiTypes::kModule);
  // ASSERT rather than EXPECT, so the loop below never indexes a unit list of the wrong length.
  ASSERT_EQ(units.size(), 25u);
  for (std::size_t i = 0; i < units.size(); ++i) {
    EXPECT_EQ(units[i].Module, u"Vesk.System.Types");
    // Order must equal the position in the returned list, so UnitsOf has to return the units
    // already sorted by their order.
    EXPECT_EQ(units[i].Order, static_cast<std::int32_t>(i));
    // The first 23 units use text 1, unit 23 uses text 2 and unit 24 uses text 3. For example, i =
    // 23 fails the first test and passes the second, giving 2.
    EXPECT_EQ(units[i].Text, i < 23 ? 1 : i == 23 ? 2 : 3) << i;
  }
  // The main text must open with the unit header and declare Rotate with exactly this signature,
  // because the external key TVector3.Rotate[0] is bound to that declaration.
  EXPECT_TRUE(veskScriptApiTypes::GetScriptSource().starts_with(u"unit Vesk.System.Types;"));
  EXPECT_NE(veskScriptApiTypes::GetScriptSource().find(u"function Rotate(const Center, Rotation: TVector3; Reverse: Boolean): TVector3; external;"),
            S::npos);
  // The navigation classes live in the second text and the debug-draw manager in the third. The
  // class-table test further down checks the same split through the tables.
  EXPECT_NE(veskScriptApiTypes::GetScriptSource2().find(u"TVENavMeshAgent = class"), S::npos);
  EXPECT_NE(veskScriptApiTypes::GetScriptSource3().find(u"TVEDebugDrawManager = class"), S::npos);
  // Registering twice registers nothing more.
  const std::size_t all = VeskScriptApiUnits().size();
  // Registration runs a second time on purpose. The global unit count taken just before must not
  // grow, so VeskRegisterScriptApi has to be idempotent.
  VeskRegisterScriptApi();
  EXPECT_EQ(VeskScriptApiUnits().size(), all);
}

// Checks key uniqueness across every table and binds all keys through one image, in upper case, to
// show that name lookup ignores case.
TEST(ScriptApiTypes, KeysAreUniqueWithoutRegardToCaseAndBindInUpperCase) {
  const auto& table = veskScriptApiTypes::Table;
  const std::vector<TQelMethodRow> rows = AllRows();
  std::set<S> seen;
  // Upper makes "Foo" and "FOO" the same set entry. set::insert returns false in .second for a
  // repeat, and the failure message prints the offending key.
  for (const TQelMethodRow& row : rows) EXPECT_TRUE(seen.insert(Upper(row.Key)).second) << EncodeUTF8(row.Key);
  // The families by type prefix.
  std::map<S, int> perType;
  for (const TQelMethodRow& row : rows) {
    // A key's family is the text before its first dot. Keys without a dot go under the empty name,
    // which the expected map counts as 2.
    const std::size_t dot = row.Key.find(u'.');
    ++perType[S(dot == S::npos ? std::u16string_view(u"") : row.Key.substr(0, dot))];
  }
  const std::map<S, int> expected = {{u"TVEPerfTimer", 11},{u"TVESmoothAnimation", 4}, {u"TVEConstMoveAnimation", 7},
                                     {u"TVESoftMoveAnimation", 5}, {u"TVEStepAnimation", 7},
                                     {u"TVESinusStepAnimation", 3}, {u"TVELinearStepAnimation", 1},
                                     {u"TVEExponentStepAnimation", 1}, {u"TVECurveStepAnimation", 1},
                                     {u"TVEBounceStepAnimation", 1}, {u"TVEElasticStepAnimation", 1},
                                     {u"TVEEaseInOutStepAnimation", 1},{u"TVEAttribute", 16}, {u"TVEAttributeList", 16}, {u"TVEFrustum", 11}, {u"TVEVectorList", 6}, {u"TVECubicSpline", 6},
                                     {u"TVELoggerPool", 15}, {u"TStreamHelper", 10}, {u"TVector3", 1},   {u"TMatrix3", 17},      {u"TMatrix4", 23},
                                     {u"TMatrix3Helper", 2}, {u"TMatrix4Helper", 1}, {u"TVEColor", 9},
                                     {u"XML", 5},        {u"URL", 2},            {u"Base64", 2},
                                     {u"TVEXMLProp", 19}, {u"TVEXMLProps", 20}, {u"TVEXMLElemsProlog", 16},
                                     {u"TVEXMLNamedElems", 19}, {u"TVEXMLElems", 41}, {u"TVEXMLElem", 37},
                                     {u"TVEXMLElemComment", 1}, {u"TVEXMLElemClassic", 1}, {u"TVEXMLElemCData", 1},
                                     {u"TVEXMLElemText", 1}, {u"TVEXMLElemHeader", 7}, {u"TVEXMLElemDocType", 1},
                                     {u"TVEXMLElemSheet", 1}, {u"TVEXML", 31},
                                     {u"TVEURL", 4}, {u"TVEURLList", 7}, {u"TVEProtocols", 1},
                                     {u"TVEFileManager", 6}, {u"TVETimer", 7}, {u"TVEEventHandler", 4}, {u"TVENotifyEventHandler", 15}, {u"TVELinkedList", 16},
                                     {u"TVELinkedListEnumerator", 4},
                                     {u"TVENavMeshLine2D", 16}, {u"TVENavMeshCell", 20},
                                     {u"TVENavMeshWaypoint", 6}, {u"TVENavMeshPath", 17}, {u"TVENavMesh", 12},
                                     {u"TVENavMeshNode", 7}, {u"TVENavMeshPathFinder", 21},
                                     {u"TVENavMeshHeap", 9}, {u"TVENavMeshAgent", 19},
                                     {u"TVEDebugDrawManager", 24},
                                     {u"TVEProperty", 52}, {u"TVEPropertyList", 10},
                                     {u"TVEScriptComponent", 12}, {u"TVEScriptComponentList", 8},
                                     {u"TVEComponentObject", 8}, {u"ComponentLibrary", 18},
                                     {u"TVEComponentQueryResult", 2}, {u"TVEComponentQuery", 13},
                                     {u"TVEResource", 1}, {u"TVEComponentPrefab", 11},
                                     {u"TVEComponentPrefabList", 18}, {u"TVEComponentPrefabObject", 12},
                                     {u"TVEComponentPrefabObjectList", 13}, {u"TVEComponentPrefabObjectLib", 16},
                                     {u"", 2}};
  EXPECT_EQ(perType, expected);
  // Two of the three table sizes are fixed, so the main Table holds 792 - 151 - 194 = 447 rows.
  EXPECT_EQ(veskScriptApiTypes::NavigationTable.Methods.size(), 151u);
  EXPECT_EQ(veskScriptApiTypes::ComponentTable.Methods.size(), 194u);
  EXPECT_EQ(rows.size(), 792u);

  Image image;
  // Every key is declared external under the main table's module name, the navigation and
  // component rows included. Those tables must therefore be found under the same module at bind
  // time.
  for (const TQelMethodRow& row : rows) image.External(Upper(row.Key), {}, 0, Upper(table.Module));
  Machine m(image);
  // GetMethod returns 0 for an unbound key, so each row must resolve under its upper-cased key and
  // module.
  for (const TQelMethodRow& row : rows)
    EXPECT_NE(m.rt.GetRunAccess()->GetMethod(Upper(row.Key), Upper(table.Module)), 0u) << EncodeUTF8(row.Key);
  // 25 units bind each table once: one routine per key.
  EXPECT_EQ(m.pe->RoutineCount(), rows.size());
  // A machine that bound all 792 keys without any run-time error message.
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

// Calls matrix and vector routines through script records and compares the results with the host
// functions of the same names.
TEST(ScriptApiTypes, VectorsAndMatrices) {
  Image image;
  // Only the keys this test calls are declared. Inverse declares a byte result, which the test
  // reads as a success flag.
  image.External(u"TMatrix4.Identity[0]", {M4})
      .External(u"TMatrix4.Trans[0]", {V3, M4})
      .External(u"TMatrix4.Mul[1]", {M4, V3, V3})
      .External(u"TMatrix4.Reflect[0]", {V3, M4})
      .External(u"TMatrix4.Translate[0]", {M4, V3, M4})
      .External(u"TMatrix4.Inverse[0]", {M4, M4}, qvByte)
      .External(u"TMatrix4._SetMatrixRow[0]", {M4, V4, I})
      .External(u"TMatrix3Helper.ToMatrix4[0]", {M3, V4, V3, M4})
      .External(u"TMatrix3Helper.ToMatrix4[1]", {M3, V3, V4, M4})
      .External(u"TMatrix4Helper.ToMatrix3[0]", {M4, M3})
      .External(u"TMatrix3.Mul[1]", {M3, V3, V3})
      .External(u"TVector3.Rotate[0]", {V3, V3, V3, B, V3})
      .External(u"TVEColor.HLStoRGB[0]", {F, F, F, P{qvSingle | 0x80}, P{qvSingle | 0x80}, P{qvSingle | 0x80}});
  Machine m(image);
  const TGLMatrixf4 identity = TMatrix4::Identity();
  TQelAddr mat = m.Record(TGLMatrixf4{}), v = m.Record(Vec3(1, 2, 3)), out = m.Record(TGLVectorf3{});

  // Identity as a constant; Mul[1] of it and (1, 2, 3) is (1, 2, 3).
  m.Call(u"TMatrix4.Identity[0]", {A::Ref(&mat)});
  EXPECT_TRUE(Matrix4Equal(m.Read<TGLMatrixf4>(mat), identity));
  // The arguments are the matrix, the vector and the output record. out receives the product, and
  // mat and v stay untouched.
  m.Call(u"TMatrix4.Mul[1]", {A::Ref(&mat), A::Ref(&v), A::Ref(&out)});
  EXPECT_TRUE(Near(m.Read<TGLVectorf3>(out), Vec3(1, 2, 3)));
  // Of a translation it adds the translation.
  TQelAddr shift = m.Record(Vec3(10, 20, 30));
  // Trans overwrites mat with a translation by shift. The next Mul then gives (1, 2, 3) + (10, 20,
  // 30) = (11, 22, 33).
  m.Call(u"TMatrix4.Trans[0]", {A::Ref(&shift), A::Ref(&mat)});
  m.Call(u"TMatrix4.Mul[1]", {A::Ref(&mat), A::Ref(&v), A::Ref(&out)});
  EXPECT_TRUE(Near(m.Read<TGLVectorf3>(out), Vec3(11, 22, 33)));

  // Reflect of (0, 1, 0) reflects about y + 1 = 0: the origin goes to (0, -2, 0).
  TQelAddr normal = m.Record(Vec3(0, 1, 0)), origin = m.Record(Vec3(0, 0, 0));
  // Mapping the origin to (0, -2, 0) means reflecting across the plane y = -1: the origin lies 1
  // above the plane and ends up 1 below it.
  m.Call(u"TMatrix4.Reflect[0]", {A::Ref(&normal), A::Ref(&mat)});
  m.Call(u"TMatrix4.Mul[1]", {A::Ref(&mat), A::Ref(&origin), A::Ref(&out)});
  EXPECT_TRUE(Near(m.Read<TGLVectorf3>(out), Vec3(0, -2, 0)));

  // Translate leaves its receiver and returns the translated copy.
  TQelAddr receiver = m.Record(identity), translated = m.Record(TGLMatrixf4{});
  // Translate gets the receiver and the shift by reference and writes into a third record. The
  // test requires the receiver to keep the identity.
  m.Call(u"TMatrix4.Translate[0]", {A::Ref(&receiver), A::Ref(&shift), A::Ref(&translated)});
  EXPECT_TRUE(Matrix4Equal(m.Read<TGLMatrixf4>(receiver), identity));
  // The translated copy must equal the host's own Trans of the same shift, bit for bit through
  // Matrix4Equal.
  EXPECT_TRUE(Matrix4Equal(m.Read<TGLMatrixf4>(translated), TMatrix4::Trans(Vec3(10, 20, 30))));

  // Inverse: true for the translation, false for a zero column.
  TQelAddr inverse = m.Record(TGLMatrixf4{});
  // Inverse returns a non-zero byte on success. The inverse of a translation by (10, 20, 30) is
  // the translation by (-10, -20, -30).
  EXPECT_TRUE(m.Call(u"TMatrix4.Inverse[0]", {A::Ref(&translated), A::Ref(&inverse)}).Int);
  EXPECT_TRUE(Matrix4Equal(m.Read<TGLMatrixf4>(inverse), TMatrix4::Trans(Vec3(-10, -20, -30))));
  TGLMatrixf4 singular = identity;
  // Zeroing elements 1, 5, 9 and 13 (r * 4 + 1 for r = 0..3) gives the identity a zero line, so
  // its determinant is 0 and no inverse exists.
  for (int r = 0; r < 4; ++r) singular[r * 4 + 1] = 0;
  TQelAddr zeroColumn = m.Record(singular);
  // A singular matrix answers false. The input record must stay unchanged, and the test does not
  // check what the output record holds.
  EXPECT_FALSE(m.Call(u"TMatrix4.Inverse[0]", {A::Ref(&zeroColumn), A::Ref(&inverse)}).Int);
  EXPECT_TRUE(Matrix4Equal(m.Read<TGLMatrixf4>(zeroColumn), singular));

  // _SetMatrixRow changes the referenced matrix.
  TQelAddr row = m.Record(Vec4(5, 6, 7, 8));
  // Row index 2 occupies floats 8 to 11 of the 16, so (5, 6, 7, 8) must appear there and nowhere
  // else is checked.
  m.Call(u"TMatrix4._SetMatrixRow[0]", {A::Ref(&receiver), A::Ref(&row), A::Int32(2)});
  const TGLMatrixf4 changed = m.Read<TGLMatrixf4>(receiver);
  EXPECT_EQ((std::vector<float>{changed[8], changed[9], changed[10], changed[11]}), (std::vector<float>{5, 6, 7, 8}));

  // ToMatrix4 places the 3x3, the 3-vector and the 4-vector.
  TGLMatrixf3 m3{};
  // Fills the 3x3 with 1..9 so each entry's position in the 4x4 can be read from its value.
  for (int i = 0; i < 9; ++i) m3[i] = static_cast<float>(i + 1);
  TQelAddr small = m.Record(m3), c4 = m.Record(Vec4(-1, -2, -3, -4)), t3 = m.Record(Vec3(-5, -6, -7)),
                 big = m.Record(TGLMatrixf4{});
  // Form [0] takes the 3x3, then the 4-vector, then the 3-vector. It writes the 3x3 into elements
  // 0-2, 4-6 and 8-10, the 4-vector into 3, 7, 11 and 15, and the 3-vector into 12, 13 and 14.
  m.Call(u"TMatrix3Helper.ToMatrix4[0]", {A::Ref(&small), A::Ref(&c4), A::Ref(&t3), A::Ref(&big)});
  TGLMatrixf4 r = m.Read<TGLMatrixf4>(big);
  EXPECT_EQ((std::vector<float>{r[0], r[1], r[2], r[4], r[5], r[6], r[8], r[9], r[10]}),
            (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // Expected values follow from the placement above: c4 = (-1..-4) fills the last column, and t3 =
  // (-5, -6, -7) fills the first three entries of the last row.
  EXPECT_EQ((std::vector<float>{r[3], r[7], r[11], r[15], r[12], r[13], r[14]}),
            (std::vector<float>{-1, -2, -3, -4, -5, -6, -7}));
  m.Call(u"TMatrix3Helper.ToMatrix4[1]", {A::Ref(&small), A::Ref(&t3), A::Ref(&c4), A::Ref(&big)});
  r = m.Read<TGLMatrixf4>(big);
  EXPECT_EQ((std::vector<float>{r[3], r[7], r[11], r[12], r[13], r[14], r[15]}),
            (std::vector<float>{-5, -6, -7, -1, -2, -3, -4}));
  TQelAddr back = m.Record(TGLMatrixf3{});
  // Taking the 3x3 back out of big must return m3 byte for byte: 36 bytes are nine 4-byte floats.
  m.Call(u"TMatrix4Helper.ToMatrix3[0]", {A::Ref(&big), A::Ref(&back)});
  EXPECT_EQ(std::memcmp(m.Heap().Ptr(back, 36), &m3, 36), 0);

  // The 3x3 row vector times the matrix.
  m.Call(u"TMatrix3.Mul[1]", {A::Ref(&small), A::Ref(&v), A::Ref(&out)});
  EXPECT_TRUE(Near(m.Read<TGLVectorf3>(out), TMatrix3::Mul(Vec3(1, 2, 3), m3)));

  // The external rotation: 90 degrees about z around the origin.
  TQelAddr angles = m.Record(Vec3(0, 0, 90)), x = m.Record(Vec3(1, 0, 0));
  // The 0 passed for Reverse matches the false given to the host call on the next line. Both
  // rotate (1, 0, 0) by (0, 0, 90) about the origin.
  m.Call(u"TVector3.Rotate[0]", {A::Ref(&x), A::Ref(&origin), A::Ref(&angles), A::Int32(0), A::Ref(&out)});
  EXPECT_TRUE(Near(m.Read<TGLVectorf3>(out), TVector3::Rotate(Vec3(1, 0, 0), Vec3(0, 0, 0), Vec3(0, 0, 90), false)));

  // A class-level routine with results by reference.
  float cr = -1, cg = -1, cb = -1;
  // A class-level routine with no receiver. The three results come back through the float
  // variables, and their -1 starting values would show if any output were left unwritten.
  m.Call(u"TVEColor.HLStoRGB[0]", {A::Real(0), A::Real(0.5f), A::Real(1), A::Ref(&cr), A::Ref(&cg), A::Ref(&cb)});
  float er, eg, eb;
  TVEColor::HLStoRGB(0, 0.5f, 1, er, eg, eb);
  // Script and host results must match exactly, not just closely, because both run the same
  // routine on the same inputs.
  EXPECT_EQ((std::vector<float>{cr, cg, cb}), (std::vector<float>{er, eg, eb}));
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

// A record argument smaller than the native expects must be refused with a run-time error rather
// than read past its end.
TEST(ScriptApiTypes, RecordsAreCheckedForTheirSize) {
  Image image;
  // A 12-byte record where the native reads a 4x4 matrix.
  image.External(u"TMatrix4.Transponse[0]", {V3, M4});
  Machine m(image);
  TQelAddr small = m.Record(Vec3(1, 2, 3)), out = m.Record(TGLMatrixf4{});
  m.Call(u"TMatrix4.Transponse[0]", {A::Ref(&small), A::Ref(&out)});
  // The exact error class and text are part of the contract that scripts see.
  EXPECT_EQ(m.LastError(), "EQelRunTimeError: Record field outside the record");
}

// Table-driven checks of the XML text encoders and decoders, followed by the same decoders called
// as script keys.
TEST(ScriptApiTypes, TextCoders) {
  struct Row {
    const char* name;
    S (*f)(std::u16string_view);
    // in is the argument and out the exact expected result of f.
    S in, out;
  } rows[] = {
      {"encode", &VeskXMLText::Encode, u"a<b>&\"c'", u"a&lt;b&gt;&amp;&quot;c&apos;"},
      {"entity encode", &VeskXMLText::EntityEncode, u"a\u00e9\U0001F600", u"a&#233;&#128512;"},
      {"entity decode", &VeskXMLText::EntityDecode, u"&#233;&#xE9;&#XE9;&lt;&amp;amp;", u"\u00e9\u00e9\u00e9<&amp;"},
      {"unknown entity stays", &VeskXMLText::EntityDecode, u"&nbsp; & &#; &#xZZ; &#1114112;",
       u"&nbsp; & &#; &#xZZ; &#1114112;"},
      {"surrogate reference stays", &VeskXMLText::EntityDecode, u"&#55357;", u"&#55357;"},
  };
  // The first row escapes all five XML special characters. The second encodes each non-ASCII code
  // point as one decimal reference, so the surrogate pair for U+1F600 becomes the single value
  // 128512.
  for (const Row& r : rows) EXPECT_EQ(r.f(r.in), r.out) << r.name;
  // The third row accepts decimal, "x" and "X" hex forms, and decodes &amp;amp; only once.
  // References it cannot map stay as written: 1114112 is one past U+10FFFF, and 55357 lies in the
  // surrogate range 55296-57343.
  S text = u"  &lt;x&gt; &#65;  ";
  // Decode with false keeps the surrounding spaces and decodes both named and numeric references;
  // &#65; becomes "A".
  VeskXMLText::Decode(text, false);
  EXPECT_EQ(text, u"  <x> A  ");
  text = u"  &lt;x&gt;  ";
  // With true the result is also trimmed, so "  &lt;x&gt;  " becomes exactly "<x>".
  VeskXMLText::Decode(text, true);
  EXPECT_EQ(text, u"<x>");

  Image image;
  // XML.Decode[1] takes text by value and returns a new string, while XML.Decode[0] takes the
  // string by reference plus a flag. URL.Encode and URL.Decode return strings, and StringMakeHash
  // returns a cardinal.
  image.External(u"XML.Decode[1]", {T}, qvString)
      .External(u"XML.Decode[0]", {P{qvString | 0x80}, B})
      .External(u"URL.Encode[0]", {T}, qvString)
      .External(u"URL.Decode[0]", {T}, qvString)
      .External(u"StringMakeHash[0]", {T}, qvCardinal);
  Machine m(image);
  S arg = u" &amp; ";
  EXPECT_EQ(m.Call(u"XML.Decode[1]", {A::Text(arg)}).Text, u" & ");
  EXPECT_EQ(arg, u" &amp; ");
  S inPlace = u" &amp; ";
  // The by-reference form decodes in place. With the flag 1 it also trims, so " &amp; " becomes
  // "&".
  m.Call(u"XML.Decode[0]", {A::Ref(&inPlace), A::Int32(1)});
  EXPECT_EQ(inPlace, u"&");
  const S spaced = u"a b \u00e9";
  // The encoded text must contain no spaces, and decoding it must give back the original,
  // including the non-ASCII character.
  const S encoded = m.Call(u"URL.Encode[0]", {A::Text(spaced)}).Text;
  EXPECT_EQ(encoded.find(u' '), S::npos);
  EXPECT_EQ(m.Call(u"URL.Decode[0]", {A::Text(encoded)}).Text, spaced);
  // The hash ignores case: "Name" and "NAME" hash alike, and both equal MakeNameHash of the
  // lower-case name.
  EXPECT_EQ(m.Call(u"StringMakeHash[0]", {A::Text(u"Name")}).Int, m.Call(u"StringMakeHash[0]", {A::Text(u"NAME")}).Int);
  EXPECT_EQ(static_cast<std::uint32_t>(m.Call(u"StringMakeHash[0]", {A::Text(u"Name")}).Int), MakeNameHash(u"name"));
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

// Writes and reads raw vector bytes through a memory stream that the script created.
TEST(ScriptApiTypes, StreamHelpersMoveRawBytes) {
  Image image;
  const P O{qvObject};
  // The stream class and its position setter live in the System.IO.Streams module, not in the
  // types module.
  image.External(u"TMemoryStream.Create[0]", {}, qvObject, u"System.IO.Streams")
      .External(u"TStream.SetPosition[0]", {O, P{qvInt64}}, 0, u"System.IO.Streams")
      .External(u"TStreamHelper.WriteVec3[0]", {O, V3}, qvInteger)
      .External(u"TStreamHelper.ReadVec3[0]", {O, V3})
      .External(u"TStreamHelper.WriteRect[0]", {O, V4}, qvInteger);
  Machine m(image);
  const std::int64_t stream = m.Call(u"TMemoryStream.Create[0]").Int;
  // ASSERT, because every call below would otherwise go to a nil receiver.
  ASSERT_NE(stream, 0) << m.LastError();
  const A self = A::Tagged(A::Object, stream);
  TQelAddr v = m.Record(Vec3(1.5f, -2, 3)), out = m.Record(Vec3(7, 8, 9));
  // WriteVec3 returns the bytes written: three 4-byte floats make 12.
  EXPECT_EQ(m.Call(u"TStreamHelper.WriteVec3[0]", {self, A::Ref(&v)}).Int, 12);
  // Rewinding to 0 makes ReadVec3 read back exactly the 12 bytes just written.
  m.Call(u"TStream.SetPosition[0]", {self, A::I64(0)});
  m.Call(u"TStreamHelper.ReadVec3[0]", {self, A::Ref(&out)});
  EXPECT_TRUE(Near(m.Read<TGLVectorf3>(out), Vec3(1.5f, -2, 3))) << m.LastError();
  // With 4 bytes left only x is read; y and z stay as they were.
  m.Call(u"TStream.SetPosition[0]", {self, A::I64(8)});
  TQelAddr partial = m.Record(Vec3(7, 8, 9));
  m.Call(u"TStreamHelper.ReadVec3[0]", {self, A::Ref(&partial)});
  EXPECT_TRUE(Near(m.Read<TGLVectorf3>(partial), Vec3(3, 8, 9)));
  // A rectangle is 16 raw bytes.
  TQelAddr rect = m.Record(Vec4(1, 2, 3, 4));
  // A rectangle record is four 4-byte values, so WriteRect reports 16.
  EXPECT_EQ(m.Call(u"TStreamHelper.WriteRect[0]", {self, A::Ref(&rect)}).Int, 16);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

// Log calls from a script must reach the captured log with category and text as given, including
// markup characters and non-ASCII text.
TEST(ScriptApiTypes, LoggerPoolPassesTextsUnchanged) {
  auto& log = vesk::testing::CapturedLog::Get();
  Image image;
  const P O{qvObject};
  image.External(u"VEEventLog[0]", {}, qvObject)
      .External(u"TVELoggerPool.Debug[0]", {O, T, T})
      .External(u"TVELoggerPool.Debug[1]", {O, T})
      .External(u"TVELoggerPool.Error[0]", {O, T, T})
      .External(u"TVELoggerPool.|GetErrorEnabled[0]", {O}, qvByte);
  Machine m(image);
  const std::int64_t pool = m.Call(u"VEEventLog[0]").Int;
  ASSERT_NE(pool, 0);
  // Asking twice for the event log returns the same handle, so a script can compare handles to the
  // pool for identity.
  EXPECT_EQ(m.Call(u"VEEventLog[0]").Int, pool);  // one handle per object
  const A self = A::Tagged(A::Object, pool);
  // Whether debug lines are written depends on the host pool's current setting, so the expected
  // lines are built from it.
  const bool debug = VEEventLog().GetDebugEnabled();
  // Drains anything logged earlier, so only the three calls below are compared.
  log.Take();
  m.Call(u"TVELoggerPool.Debug[0]", {self, A::Text(u"Cat"), A::Text(u"with <category> \u00e9")});
  m.Call(u"TVELoggerPool.Debug[1]", {self, A::Text(u"plain")});
  m.Call(u"TVELoggerPool.Error[0]", {self, A::Text(u"E"), A::Text(u"bad")});
  std::vector<std::string> expected;
  // In the captured format the first field is 0 for Debug and 3 for Error. Debug[1] leaves the
  // category empty, and é appears as its UTF-8 bytes.
  if (debug) expected = {"0|Cat|with <category> \xc3\xa9", "0||plain"};
  expected.push_back("3|E|bad");
  EXPECT_EQ(log.Take(), expected);
  // The script's getter must report the host pool's error switch, whatever its value.
  EXPECT_EQ(m.Call(u"TVELoggerPool.|GetErrorEnabled[0]", {self}).Int != 0, VEEventLog().GetErrorEnabled());
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

namespace api_types_test {
// The frustum keeps its planes in double precision, but Vec4Equal compares floats, so each
// component is narrowed before comparing.
TGLVectorf4 Vec4dToVec4f(const TGLVectord4& v) {
  return Vec4(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z), static_cast<float>(v.w));
}
// The engine object behind a script-made handle, as the host sees it.
template <class T>
T& Host(Machine& m, std::int64_t handle) {
  // Looks up the object the run time keeps for a script-made handle. The handle is narrowed to the
  // run time's 32-bit form.
  auto kept = m.rt.Data()->HostObject(static_cast<std::uint32_t>(handle));
  // The kept wrapper hands out an untyped pointer, so the caller's T must name the object's real
  // type; nothing here checks it.
  return *static_cast<T*>(static_cast<TVeskKeptBase*>(kept.get())->Value());
}
}  // namespace api_types_test

// Frustum state saving, vector list indexing, and the ownership link between a spline and its
// point list.
TEST(ScriptApiTypes, FrustumVectorListAndSpline) {
  Image image;
  const P O{qvObject};
  image.External(u"TVEFrustum.Create[0]", {}, qvObject)
      .External(u"TVEFrustum.IsFrustumWithin[0]", {O, O}, qvByte)
      .External(u"TVEFrustum.IsPointWithin[0]", {O, V3}, qvByte)
      .External(u"TVEFrustum.Push[0]", {O})
      .External(u"TVEFrustum.Pop[0]", {O})
      .External(u"TVEFrustum.Assign[0]", {O, O})
      .External(u"TVEVectorList.Create[0]", {}, qvObject)
      .External(u"TVEVectorList.Add[0]", {O, V3}, qvInteger)
      .External(u"TVEVectorList.|GetItems[0]", {O, I, V3})
      .External(u"TVEVectorList.|SetItems[0]", {O, I, V3})
      .External(u"TVECubicSpline.Create[0]", {}, qvObject)
      .External(u"TVECubicSpline.|GetPoints[0]", {O}, qvObject)
      .External(u"TExternalObject.Free[0]", {O}, 0, u"System");
  Machine m(image);
  // Two fresh frustums. g is never given planes, and it serves as the empty frustum for Assign
  // below.
  const std::int64_t f = m.Call(u"TVEFrustum.Create[0]").Int, g = m.Call(u"TVEFrustum.Create[0]").Int;
  ASSERT_NE(f, 0) << m.LastError();
  // Nil is the object handle 0.
  const A F1 = A::Tagged(A::Object, f), F2 = A::Tagged(A::Object, g), Nil = A::Tagged(A::Object, 0);
  // True for any argument, nil included.
  EXPECT_EQ(m.Call(u"TVEFrustum.IsFrustumWithin[0]", {F1, F2}).Int, 1);
  // IsFrustumWithin answers 1 even for a nil argument, as the comment above says.
  EXPECT_EQ(m.Call(u"TVEFrustum.IsFrustumWithin[0]", {F1, Nil}).Int, 1);
  // One saved set: Push, Assign the empty frustum, Pop gives the planes back.
  TVEFrustum& host = Host<TVEFrustum>(m, f);
  // The planes are set on the host object directly, from a 60-degree perspective with near 1 and
  // far 100 and an identity view. A copy of the six planes is kept for the comparison after Pop.
  host.CalcFrustumFromMatrices(PerspectiveMatrix(60, 1, 1, 100), TMatrix4::Identity());
  const auto planes = host.Planes();
  TQelAddr ahead = m.Record(Vec3(0, 0, -10));
  // A point 10 units down the negative z axis must be inside this frustum.
  EXPECT_EQ(m.Call(u"TVEFrustum.IsPointWithin[0]", {F1, A::Ref(&ahead)}).Int, 1);
  // Push saves the current planes. Assign then copies the empty frustum's planes over them, so the
  // same point is no longer inside.
  m.Call(u"TVEFrustum.Push[0]", {F1});
  m.Call(u"TVEFrustum.Assign[0]", {F1, F2});
  EXPECT_EQ(m.Call(u"TVEFrustum.IsPointWithin[0]", {F1, A::Ref(&ahead)}).Int, 0);
  // Pop restores the saved planes, and all six must match the copy taken before Push.
  m.Call(u"TVEFrustum.Pop[0]", {F1});
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(Vec4Equal(Vec4dToVec4f(host.Planes()[i]), Vec4dToVec4f(planes[i]))) << i;
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // An object argument the operation uses may not be nil.
  m.Call(u"TVEFrustum.Assign[0]", {F1, Nil});
  // Assign dereferences its argument, so nil must raise a null-reference error instead of being
  // ignored.
  EXPECT_EQ(m.LastError(), "EQelNullReferenceError: Null reference");

  const std::int64_t list = m.Call(u"TVEVectorList.Create[0]").Int;
  const A L = A::Tagged(A::Object, list);
  TQelAddr v = m.Record(Vec3(1, 2, 3)), w = m.Record(Vec3(4, 5, 6)), out = m.Record(TGLVectorf3{});
  // Add returns the new item's index, so the first item reports 0.
  EXPECT_EQ(m.Call(u"TVEVectorList.Add[0]", {L, A::Ref(&v)}).Int, 0);
  m.Call(u"TVEVectorList.|SetItems[0]", {L, A::Int32(0), A::Ref(&w)});
  m.Call(u"TVEVectorList.|GetItems[0]", {L, A::Int32(0), A::Ref(&out)});
  EXPECT_TRUE(Near(m.Read<TGLVectorf3>(out), Vec3(4, 5, 6)));
  // Clears earlier messages so the next check sees only the out-of-range read.
  m.errors.clear();
  // The list holds one item, so index 1 is past its end and must raise.
  m.Call(u"TVEVectorList.|GetItems[0]", {L, A::Int32(1), A::Ref(&out)});
  EXPECT_FALSE(m.LastError().empty());

  // The spline's point list is the spline's: freeing the spline makes its handle stale.
  const std::int64_t spline = m.Call(u"TVECubicSpline.Create[0]").Int;
  // The point list belongs to the spline. Asking twice gives the same handle, because the run time
  // maps one host object to one handle.
  const std::int64_t points = m.Call(u"TVECubicSpline.|GetPoints[0]", {A::Tagged(A::Object, spline)}).Int;
  EXPECT_EQ(points, m.Call(u"TVECubicSpline.|GetPoints[0]", {A::Tagged(A::Object, spline)}).Int);
  m.errors.clear();
  EXPECT_EQ(m.Call(u"TVEVectorList.Add[0]", {A::Tagged(A::Object, points), A::Ref(&v)}).Int, 0);
  EXPECT_EQ(Host<TVECubicSpline>(m, spline).Points().Count(), 1);
  // Free of the engine-owned list is refused; the script's own objects go.
  m.Call(u"TExternalObject.Free[0]", {A::Tagged(A::Object, points)});
  // The list belongs to the spline, so freeing it from a script is refused with the standard
  // invalid-pointer error.
  EXPECT_EQ(m.LastError(), "EInvalidPointer: Invalid pointer operation");
  m.errors.clear();
  // The spline itself was made by the script, so Free succeeds.
  m.Call(u"TExternalObject.Free[0]", {A::Tagged(A::Object, spline)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // Freeing the spline also freed its list, so the list's handle must now raise instead of
  // touching freed memory.
  m.Call(u"TVEVectorList.Add[0]", {A::Tagged(A::Object, points), A::Ref(&v)});
  EXPECT_FALSE(m.LastError().empty());
  // Frees the two frustums the script made.
  for (std::int64_t o : {f, g}) m.Call(u"TExternalObject.Free[0]", {A::Tagged(A::Object, o)});
  // The list and a second spline are left for the run time to free, with a handle to the spline's list.
  const std::int64_t kept = m.Call(u"TVECubicSpline.Create[0]").Int;
  // A second spline and its list handle stay alive, so the run time's teardown has to release a
  // kept sub-object and its owner together.
  EXPECT_NE(m.Call(u"TVECubicSpline.|GetPoints[0]", {A::Tagged(A::Object, kept)}).Int, 0);
  (void)list;
}

// Attributes in a list: 64-bit integer values, renames and the name lookup, a default for a
// missing name, and the list owning its items.
TEST(ScriptApiTypes, Attributes) {
  Image image;
  const P O{qvObject}, I64{qvInt64}, D{qvDouble};
  image.External(u"TVEAttributeList.Create[0]", {}, qvObject)
      .External(u"TVEAttributeList.Add[0]", {O, T}, qvObject)
      .External(u"TVEAttributeList.IndexOf[0]", {O, T}, qvInteger)
      .External(u"TVEAttributeList.Delete[1]", {O, T})
      .External(u"TVEAttributeList.AsInt[0]", {O, T, I64}, qvInt64)
      .External(u"TVEAttributeList.AsString[0]", {O, T, T}, qvString)
      .External(u"TVEAttributeList.|GetItemByIndex[0]", {O, I}, qvObject)
      .External(u"TVEAttributeList.|GetCount[0]", {O}, qvInteger)
      .External(u"TVEAttribute.|SetName[0]", {O, T})
      .External(u"TVEAttribute.|GetName[0]", {O}, qvString)
      .External(u"TVEAttribute.|SetAsString[0]", {O, T})
      .External(u"TVEAttribute.|GetAsString[0]", {O}, qvString)
      .External(u"TVEAttribute.|SetAsInt[0]", {O, I64})
      .External(u"TVEAttribute.|SetAsFloat[0]", {O, D})
      .External(u"TVEAttribute.|GetAsFloat[0]", {O}, qvDouble)
      .External(u"TVEAttribute.|SetAsVec3[0]", {O, V3})
      .External(u"TVEAttribute.|GetAsVec3[0]", {O, V3})
      .External(u"TExternalObject.Free[0]", {O}, 0, u"System");
  Machine m(image);
  const A L = A::Tagged(A::Object, m.Call(u"TVEAttributeList.Create[0]").Int);
  // Add creates an attribute under the given name and returns its handle. It is checked non-zero
  // before any further call uses it.
  const std::int64_t attr = m.Call(u"TVEAttributeList.Add[0]", {L, A::Text(u"Speed")}).Int;
  const A At = A::Tagged(A::Object, attr);
  ASSERT_NE(attr, 0) << m.LastError();
  // Looking up by index returns the same handle that Add returned, so handles identify attributes.
  EXPECT_EQ(m.Call(u"TVEAttributeList.|GetItemByIndex[0]", {L, A::Int32(0)}).Int, attr);
  m.Call(u"TVEAttribute.|SetAsInt[0]", {At, A::I64(1234567890123)});
  // 1234567890123 exceeds 32 bits, so the value must survive as a 64-bit integer both ways. The
  // last argument, -1, is the default for a missing name.
  EXPECT_EQ(m.Call(u"TVEAttributeList.AsInt[0]", {L, A::Text(u"Speed"), A::I64(-1)}).Int, 1234567890123);
  // Setting the text stores it only: the name and its hash stay.
  m.Call(u"TVEAttribute.|SetAsString[0]", {At, A::Text(u"fast \u00e9")});
  EXPECT_EQ(m.Call(u"TVEAttribute.|GetAsString[0]", {At}).Text, u"fast \u00e9");
  EXPECT_EQ(m.Call(u"TVEAttribute.|GetName[0]", {At}).Text, u"Speed");
  EXPECT_EQ(m.Call(u"TVEAttributeList.IndexOf[0]", {L, A::Text(u"Speed")}).Int, 0);
  // A new name refreshes the hash, so the list finds it under that name only.
  m.Call(u"TVEAttribute.|SetName[0]", {At, A::Text(u"Velocity")});
  // After a rename the attribute is found under its new name only. The old name answers -1, so the
  // name hash must be recomputed on every rename.
  EXPECT_EQ(m.Call(u"TVEAttributeList.IndexOf[0]", {L, A::Text(u"Velocity")}).Int, 0);
  EXPECT_EQ(m.Call(u"TVEAttributeList.IndexOf[0]", {L, A::Text(u"Speed")}).Int, -1);
  // A missing name answers with the default passed in, here "def".
  EXPECT_EQ(m.Call(u"TVEAttributeList.AsString[0]", {L, A::Text(u"Missing"), A::Text(u"def")}).Text, u"def");
  m.Call(u"TVEAttribute.|SetAsFloat[0]", {At, A::Real(0.25)});
  // 0.25 is exact in binary floating point, so exact equality is a fair test here.
  EXPECT_EQ(m.Call(u"TVEAttribute.|GetAsFloat[0]", {At}).Float, 0.25);
  TQelAddr v = m.Record(Vec3(1, 2, 3)), out = m.Record(TGLVectorf3{});
  m.Call(u"TVEAttribute.|SetAsVec3[0]", {At, A::Ref(&v)});
  m.Call(u"TVEAttribute.|GetAsVec3[0]", {At, A::Ref(&out)});
  EXPECT_TRUE(Near(m.Read<TGLVectorf3>(out), Vec3(1, 2, 3)));
  EXPECT_EQ(m.Call(u"TVEAttributeList.|GetItemByIndex[0]", {L, A::Int32(5)}).Int, 0);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // The list owns its attributes: deleting one makes the script's handle stale.
  m.Call(u"TVEAttributeList.Delete[1]", {L, A::Text(u"Velocity")});
  // Deleting by the new name empties the list.
  EXPECT_EQ(m.Call(u"TVEAttributeList.|GetCount[0]", {L}).Int, 0);
  // The deleted attribute's handle must now raise, because the list freed the object.
  m.Call(u"TVEAttribute.|GetName[0]", {At});
  EXPECT_FALSE(m.LastError().empty());
  m.errors.clear();
  // The script made the list, so it may free it.
  m.Call(u"TExternalObject.Free[0]", {L});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

// Step animations created by a script must step exactly like host twins of the same classes, on a
// shared perf timer whose clock the test drives.
TEST(ScriptApiTypes, StepIsAnsweredByTheAnimationsOwnClass) {
  Image image;
  const P O{qvObject};
  image.External(u"TVELinearStepAnimation.Create[0]", {}, qvObject)
      .External(u"TVEBounceStepAnimation.Create[0]", {}, qvObject)
      .External(u"TVEStepAnimation.|SetEndPosition[0]", {O, V4})
      .External(u"TVEStepAnimation.|GetTotalTime[0]", {O}, qvDouble)
      .External(u"TVESmoothAnimation.Step[0]", {O, O})
      .External(u"TVESmoothAnimation.|GetCurrentPosition[0]", {O, V4})
      .External(u"TVEPerfTimer.Tick[0]", {O})
      .External(u"TVEPerfTimer.|SetScale[0]", {O, P{qvDouble}})
      .External(u"TVEPerfTimer.|GetTotalTime[0]", {O}, qvDouble)
      .External(u"TVEPerfTimer.|GetDeltaTime[0]", {O}, qvDouble)
      .External(u"TExternalObject.Free[0]", {O}, 0, u"System");
  Machine m(image);
  // A perf timer on an injected counter (1,000 counts a second), handed over by the host.
  std::int64_t counter = 0;
  // The timer reads the injected counter at 1000 counts a second, so adding 50 advances it by
  // exactly 0.05 s.
  TVEWinPerfTimer timer([&] { return counter; }, 1000);
  timer.Start();
  // The host's own timer is handed to the script under the PerfTimer class. Script and host
  // therefore tick and read one object.
  const A Timer = A::Tagged(A::Object, m.rt.Data()->HandleOfHostObject(&timer, &VeskApiClasses::PerfTimer));
  const A Linear = A::Tagged(A::Object, m.Call(u"TVELinearStepAnimation.Create[0]").Int);
  const A Bounce = A::Tagged(A::Object, m.Call(u"TVEBounceStepAnimation.Create[0]").Int);
  // A new bounce animation's total time is 1 second.
  EXPECT_EQ(m.Call(u"TVEStepAnimation.|GetTotalTime[0]", {Bounce}).Float, 1.0);
  TQelAddr end = m.Record(Vec4(1, 1, 1, 1));
  // Host twins driven alike.
  TVELinearStepAnimation linear;
  // Host-side twins of the two script animations, driven through the same calls.
  TVEBounceStepAnimation bounce;
  for (TVESmoothAnimation* a : {static_cast<TVESmoothAnimation*>(&linear), static_cast<TVESmoothAnimation*>(&bounce)})
    a->SetEndPosition(Vec4(1, 1, 1, 1));
  // The script animations get the same end position as their twins.
  for (const A& a : {Linear, Bounce}) m.Call(u"TVEStepAnimation.|SetEndPosition[0]", {a, A::Ref(&end)});
  for (int frame = 0; frame < 4; ++frame) {
    counter += 50;
    // Ticks the shared timer once per frame. The host and script steps below then all see the same
    // delta.
    m.Call(u"TVEPerfTimer.Tick[0]", {Timer});  // the timer's own Tick, from the script
    linear.Step(timer);
    bounce.Step(timer);
    for (const A& a : {Linear, Bounce}) m.Call(u"TVESmoothAnimation.Step[0]", {a, Timer});
  }
  TQelAddr out = m.Record(TGLVectorf4{});
  m.Call(u"TVESmoothAnimation.|GetCurrentPosition[0]", {Linear, A::Ref(&out)});
  // Script and host animations of the same class reach the same position after four identical
  // steps.
  EXPECT_TRUE(Vec4Equal(m.Read<TGLVectorf4>(out), linear.CurrentPosition()));
  m.Call(u"TVESmoothAnimation.|GetCurrentPosition[0]", {Bounce, A::Ref(&out)});
  EXPECT_TRUE(Vec4Equal(m.Read<TGLVectorf4>(out), bounce.CurrentPosition()));
  EXPECT_FALSE(Vec4Equal(linear.CurrentPosition(), bounce.CurrentPosition()));
  // Four frames of 50 counts make 200 counts, and 200 / 1000 = 0.2 s.
  EXPECT_DOUBLE_EQ(m.Call(u"TVEPerfTimer.|GetTotalTime[0]", {Timer}).Float, 0.2);
  // The script's delta must be the host timer's smoothed delta.
  EXPECT_DOUBLE_EQ(m.Call(u"TVEPerfTimer.|GetDeltaTime[0]", {Timer}).Float, timer.SmoothDeltaTime());
  m.Call(u"TVEPerfTimer.|SetScale[0]", {Timer, A::Real(0.5)});
  // Writing Scale from the script sets the host timer's field.
  EXPECT_EQ(timer.Scale, 0.5);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // The engine freed the timer: the script's handle to it raises.
  m.rt.Data()->ForgetHostObject(&timer);
  // The host forgot the timer, so its handle is stale, and passing it to Step raises a run-time
  // error in the script.
  m.Call(u"TVESmoothAnimation.Step[0]", {Linear, Timer});
  EXPECT_NE(m.LastError().find("EQelRunTimeError"), std::string::npos) << m.LastError();
  m.errors.clear();
  // Frees the two script-made animations.
  for (const A& a : {Linear, Bounce}) m.Call(u"TExternalObject.Free[0]", {a});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

// XML documents ---------------------------------------------------------------------------

namespace api_types_test {

// Module name of the test's own native routines that the XML scripts call back.
constexpr char16_t kXmlEvents[] = u"Test.XmlEvents";
std::vector<std::string>& XmlSeen() {
  // Collects the XML event callbacks across calls. It is a function-local static because the
  // callbacks are free functions.
  static std::vector<std::string> seen;
  return seen;
}
// Returns the negated difference of its two arguments. A sort using it orders them the opposite
// way to one using a - b.
std::int32_t ReverseOrder(std::uint32_t, std::int32_t a, std::int32_t b) { return b - a; }
// A compare that changes the document it sorts: the hook does the change.
std::function<void()>& CompareHook() {
  // The hook is global because ChangingCompare is a free function and cannot capture.
  static std::function<void()> hook;
  return hook;
}
std::int32_t ChangingCompare(std::uint32_t, std::int32_t a, std::int32_t b) {
  // exchange clears the hook before running it, so a sort that keeps calling compare runs the
  // change only once.
  if (auto hook = std::exchange(CompareHook(), nullptr)) hook();
  // After the change it compares like ReverseOrder.
  return b - a;
}
// Records each parsed tag name as UTF-8, so the expected list can be written as narrow strings.
void TagParsed(std::uint32_t, std::u16string name) { XmlSeen().push_back("tag " + EncodeUTF8(name)); }
void ValueParsed(std::uint32_t, std::u16string name, std::u16string value) {
  XmlSeen().push_back("value " + EncodeUTF8(name) + "=" + EncodeUTF8(value));
}
void Progress(std::uint32_t, std::int32_t at, std::int32_t total) {
  XmlSeen().push_back("progress " + std::to_string(at) + "/" + std::to_string(total));
}
// Binds the five free functions as native routines under their keys, so a script method pointer
// can name them.
constexpr TQelMethodRow kXmlEventRows[] = {
    QelRoutine<&ReverseOrder>(u"ReverseOrder[0]"), QelRoutine<&ChangingCompare>(u"ChangingCompare[0]"),
    QelRoutine<&TagParsed>(u"TagParsed[0]"),
    QelRoutine<&ValueParsed>(u"ValueParsed[0]"), QelRoutine<&Progress>(u"Progress[0]")};
// The event unit's table has only methods; the two empty lists hold no classes and nothing else.
const TQelModuleTable kXmlEventTable{kXmlEvents, kXmlEventRows, {}, {}};

// An image of the XML keys the tests call, with the script event routines.
struct XmlImage : Image {
  // Declares the XML keys these tests call, plus the five event routines under the test's own
  // module.
  XmlImage() {
    const P O{qvObject}, I64{qvInt64};
    External(u"TVEXML.Create[0]", {}, qvObject)
        .External(u"TVEXML.LoadFromString[0]", {O, T})
        .External(u"TVEXML.SaveToString[0]", {O}, qvString)
        .External(u"TVEXML.|GetRoot[0]", {O}, qvObject)
        .External(u"TVEXML.|GetProlog[0]", {O}, qvObject)
        .External(u"TVEXML.|SetIndentString[0]", {O, T})
        .External(u"TVEXMLElemsProlog.|GetCount[0]", {O}, qvInteger)
        .External(u"TVEXMLElemsProlog.|GetItem[0]", {O, I}, qvObject)
        .External(u"TVEXMLElemsProlog.|GetVersion[0]", {O}, qvString)
        .External(u"TVEXMLElem.|GetProperties[0]", {O}, qvObject)
        .External(u"TVEXMLElem.|GetItems[0]", {O}, qvObject)
        .External(u"TVEXMLElem.|GetName[0]", {O}, qvString)
        .External(u"TVEXMLElem.|SetName[0]", {O, T})
        .External(u"TVEXMLElem.|GetNameSpace[0]", {O}, qvString)
        .External(u"TVEXMLElem.|GetValue[0]", {O}, qvString)
        .External(u"TVEXMLElem.|GetContainer[0]", {O}, qvObject)
        .External(u"TVEXMLElem.SaveToString[0]", {O}, qvString)
        .External(u"TVEXMLElem.SaveToString[1]", {O}, qvString)
        .External(u"TVEXMLElemComment.Create[0]", {O}, qvObject)
        .External(u"TVEXMLElemClassic.Create[0]", {O}, qvObject)
        .External(u"TVEXMLElemCData.Create[0]", {O}, qvObject)
        .External(u"TVEXMLElemText.Create[0]", {O}, qvObject)
        .External(u"TVEXMLElemHeader.Create[0]", {O}, qvObject)
        .External(u"TVEXMLElemDocType.Create[0]", {O}, qvObject)
        .External(u"TVEXMLElemSheet.Create[0]", {O}, qvObject)
        .External(u"TVEXMLProps.IntValue[1]", {O, T}, qvInt64)
        .External(u"TVEXMLProps.BoolValue[1]", {O, T}, qvByte)
        .External(u"TVEXMLProps.Value[1]", {O, T}, qvString)
        .External(u"TVEXMLProps.Add[1]", {O, T, I64}, qvObject)
        .External(u"TVEXMLProps.|GetItemNamed[0]", {O, T}, qvObject)
        .External(u"TVEXMLProp.|SetValue[0]", {O, T})
        .External(u"TVEXMLProp.|GetValue[0]", {O}, qvString)
        .External(u"TVEXMLProp.|GetName[0]", {O}, qvString)
        .External(u"TVEXMLProp.SaveToString[0]", {O}, qvString)
        .External(u"TVEXMLElems.Add[0]", {O, T}, qvObject)
        .External(u"TVEXMLElems.Add[1]", {O, T, T}, qvObject)
        .External(u"TVEXMLElems.Add[5]", {O, O}, qvObject)
        .External(u"TVEXMLElems.Delete[0]", {O, I})
        .External(u"TVEXMLElems.Sort[0]", {O})
        .External(u"TVEXMLElems.|GetCount[0]", {O}, qvInteger)
        .External(u"TVEXMLElems.|GetItem[0]", {O, I}, qvObject)
        .External(u"TVEXMLElems.SaveToStream[0]", {O, O})
        .External(u"TVEXMLElems.IntValue[1]", {O, T}, qvInt64)
        .External(u"TMemoryStream.Create[0]", {}, qvObject, u"System.IO.Streams")
        .External(u"TStream.GetSize[0]", {O}, qvInt64, u"System.IO.Streams")
        .External(u"TExternalObject.Free[0]", {O}, 0, u"System")
        .External(u"ReverseOrder[0]", {O, I, I}, qvInteger, kXmlEvents)
        .External(u"ChangingCompare[0]", {O, I, I}, qvInteger, kXmlEvents)
        .External(u"TagParsed[0]", {O, T}, 0, kXmlEvents)
        .External(u"ValueParsed[0]", {O, T, T}, 0, kXmlEvents)
        .External(u"Progress[0]", {O, I, I}, 0, kXmlEvents);
    // The test unit is registered once per process. Every XmlImage construction passes here, so
    // the static guard runs the registration only once.
    static const bool registered = [] {
      vesk::test::RegisterTestUnit(kXmlEvents, [](TQelRunAccess& a) { QelBindMethodTable(a, kXmlEventTable); });
      return true;
    }();
    (void)registered;
  }
};

struct XmlMachine : Machine {
  explicit XmlMachine(XmlImage& image) : Machine(image) {}
  // Wraps a handle as an object argument.
  static A Obj(std::int64_t h) { return A::Tagged(A::Object, h); }
  std::int64_t Doc(const S& text = {}) {
    const std::int64_t doc = Call(u"TVEXML.Create[0]").Int;
    // Loads only when text is given, so Doc() returns a document just as Create made it.
    if (!text.empty()) Call(u"TVEXML.LoadFromString[0]", {Obj(doc), A::Text(text)});
    return doc;
  }
  // Calls a one-receiver key and returns its integer or handle result.
  std::int64_t Get(const S& key, std::int64_t self) { return Call(key, {Obj(self)}).Int; }
  S Text(const S& key, std::int64_t self) { return Call(key, {Obj(self)}).Text; }
  // The host class the run time recorded for a handle, which tells which element kind a call made.
  const TQelNativeClass* ClassOf(std::int64_t h) { return rt.Data()->HostRef(static_cast<std::uint32_t>(h)).HostClass; }
  // A script method pointer to a routine of the event unit.
  TQelNativeMethodPointer Pointer(const S& key) {
    // The call record for the event routine's meta. Code is the meta index plus one, as every
    // pointer builder in this file computes it.
    const TQelNativeCallRecord* record = rt.GetMethodPointer(pe->Metas().GetItem(metas.at(key)), 0);
    return {static_cast<std::uint32_t>(metas.at(key) + 1), record->Handle};
  }
  // Casts the held object straight to TVEXML, without the TVeskKeptBase step that Host<T> above
  // uses.
  TVEXML& Host(std::int64_t doc) { return *static_cast<TVEXML*>(rt.Data()->HostObject(static_cast<std::uint32_t>(doc)).get()); }
};

}  // namespace api_types_test

// Defaults of the one-argument value readers, what the two SaveToString forms return, containers,
// and how a failed parse leaves the document.
TEST(ScriptApiXml, DefaultsEmptyNativesAndAttributeValues) {
  XmlImage image;
  XmlMachine m(image);
  const std::int64_t doc = m.Doc(u"<r a=\"1\"><x>v</x></r>");
  const std::int64_t root = m.Get(u"TVEXML.|GetRoot[0]", doc);
  const std::int64_t props = m.Get(u"TVEXMLElem.|GetProperties[0]", root);
  const A Props = XmlMachine::Obj(props), Missing = A::Text(u"missing");
  // The one-argument forms: -1, true and the empty text for a missing attribute.
  EXPECT_EQ(m.Call(u"TVEXMLProps.IntValue[1]", {Props, Missing}).Int, -1);
  EXPECT_EQ(m.Call(u"TVEXMLProps.BoolValue[1]", {Props, Missing}).Int, 1);
  EXPECT_EQ(m.Call(u"TVEXMLProps.Value[1]", {Props, Missing}).Text, u"");
  // The existing attribute a = "1" reads as the integer 1.
  EXPECT_EQ(m.Call(u"TVEXMLProps.IntValue[1]", {Props, A::Text(u"a")}).Int, 1);
  const std::int64_t items = m.Get(u"TVEXMLElem.|GetItems[0]", root);
  // The element list's value reader uses the same -1 default for a missing name.
  EXPECT_EQ(m.Call(u"TVEXMLElems.IntValue[1]", {XmlMachine::Obj(items), Missing}).Int, -1);
  // SaveToString[0] is empty, [1] the element's XML.
  const std::int64_t x = m.Call(u"TVEXMLElems.|GetItem[0]", {XmlMachine::Obj(items), A::Int32(0)}).Int;
  // SaveToString[0] of an element returns empty text. SaveToString[1] returns the element's XML
  // with a closing newline.
  EXPECT_EQ(m.Text(u"TVEXMLElem.SaveToString[0]", x), u"");
  EXPECT_EQ(m.Text(u"TVEXMLElem.SaveToString[1]", x), u"<x>v</x>\n");
  EXPECT_EQ(m.Text(u"TVEXMLElem.|GetValue[0]", x), u"v");
  // The container of x is the root's child list; the root has none.
  EXPECT_EQ(m.Get(u"TVEXMLElem.|GetContainer[0]", x), items);
  // The root is not held by any list, so its container is nil. A child's container is the item
  // list of its parent.
  EXPECT_EQ(m.Get(u"TVEXMLElem.|GetContainer[0]", root), 0);
  // SaveToStream[0] of a list writes nothing.
  const std::int64_t stream = m.Call(u"TMemoryStream.Create[0]").Int;
  // SaveToStream[0] of an element list writes nothing, so the fresh stream stays at size 0.
  m.Call(u"TVEXMLElems.SaveToStream[0]", {XmlMachine::Obj(items), XmlMachine::Obj(stream)});
  EXPECT_EQ(m.Get(u"TStream.GetSize[0]", stream), 0);
  // A value set on an attribute is stored as text only; the attribute's text form is its class name.
  const std::int64_t prop = m.Call(u"TVEXMLProps.|GetItemNamed[0]", {Props, A::Text(u"a")}).Int;
  // Setting an attribute value stores the raw text, with no parsing or decoding.
  m.Call(u"TVEXMLProp.|SetValue[0]", {XmlMachine::Obj(prop), A::Text(u"<not & parsed>")});
  EXPECT_EQ(m.Text(u"TVEXMLProp.|GetValue[0]", prop), u"<not & parsed>");
  EXPECT_EQ(m.Text(u"TVEXMLProp.|GetName[0]", prop), u"a");
  // The attribute's own text form is its class name, not its XML.
  EXPECT_EQ(m.Text(u"TVEXMLProp.SaveToString[0]", prop), u"TVEXMLProp");
  // On save the stored text is escaped: < becomes &lt; and & becomes &amp;, while > stays as
  // written.
  EXPECT_EQ(m.Text(u"TVEXML.SaveToString[0]", doc), u"<r a=\"&lt;not &amp; parsed>\">\n  <x>v</x>\n</r>\n");
  // An index outside a list gives nil.
  EXPECT_EQ(m.Call(u"TVEXMLElems.|GetItem[0]", {XmlMachine::Obj(items), A::Int32(5)}).Int, 0);
  // Checked before the failing parse below so that error is the only one.
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // A parse error reaches the script and leaves the document as it was.
  m.Call(u"TVEXML.LoadFromString[0]", {XmlMachine::Obj(doc), A::Text(u"<r><unclosed></r>")});
  // The parse error reaches the script as an error containing "XML parse error".
  EXPECT_NE(m.LastError().find("XML parse error"), std::string::npos) << m.LastError();
  // The old element still answers "v", so the failed load must not replace or free the existing
  // tree.
  EXPECT_EQ(m.Text(u"TVEXMLElem.|GetValue[0]", x), u"v");
}

// Prolog entries before the root and their classes, namespace splitting, the kinds each
// constructor makes, and which placements and frees are refused.
TEST(ScriptApiXml, KindsPrologAndNames) {
  XmlImage image;
  XmlMachine m(image);
  // The declaration, doctype and comment before the root form the prolog. The comment after the
  // root is not among its three entries.
  const std::int64_t doc =
      m.Doc(u"<?xml version=\"1.0\"?><!DOCTYPE scene><!-- made by hand --><ns:scene><a/></ns:scene><!-- after -->");
  const std::int64_t prolog = m.Get(u"TVEXML.|GetProlog[0]", doc);
  const A Prolog = XmlMachine::Obj(prolog);
  // ASSERT, because the loop below reads exactly three entries.
  ASSERT_EQ(m.Get(u"TVEXMLElemsProlog.|GetCount[0]", prolog), 3);
  const TQelNativeClass* expected[] = {&VeskApiClasses::XMLElemHeader, &VeskApiClasses::XMLElemDocType,
                                       &VeskApiClasses::XMLElemComment};
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(m.ClassOf(m.Call(u"TVEXMLElemsProlog.|GetItem[0]", {Prolog, A::Int32(i)}).Int), expected[i]) << i;
  // Index 3 lies past the prolog and reads as nil.
  EXPECT_EQ(m.Call(u"TVEXMLElemsProlog.|GetItem[0]", {Prolog, A::Int32(3)}).Int, 0);
  // The version is read from the XML declaration.
  EXPECT_EQ(m.Text(u"TVEXMLElemsProlog.|GetVersion[0]", prolog), u"1.0");
  // The namespace is the part before ":".
  const std::int64_t root = m.Get(u"TVEXML.|GetRoot[0]", doc);
  // The name answers without the "ns" prefix. SetName later keeps the prefix, so the save shows
  // <ns:level>.
  EXPECT_EQ(m.Text(u"TVEXMLElem.|GetName[0]", root), u"scene");
  EXPECT_EQ(m.Text(u"TVEXMLElem.|GetNameSpace[0]", root), u"ns");
  m.Call(u"TVEXMLElem.|SetName[0]", {XmlMachine::Obj(root), A::Text(u"level")});
  EXPECT_NE(m.Text(u"TVEXML.SaveToString[0]", doc).find(u"<ns:level>"), S::npos);

  // Each kind's constructor makes a node of its kind; placed, it saves as such.
  struct Kind {
    const char16_t* key;
    // The element class each constructor is expected to produce.
    const TQelNativeClass* cls;
  } kinds[] = {{u"TVEXMLElemComment.Create[0]", &VeskApiClasses::XMLElemComment},
               {u"TVEXMLElemClassic.Create[0]", &VeskApiClasses::XMLElemClassic},
               {u"TVEXMLElemCData.Create[0]", &VeskApiClasses::XMLElemCData},
               {u"TVEXMLElemText.Create[0]", &VeskApiClasses::XMLElemText},
               {u"TVEXMLElemHeader.Create[0]", &VeskApiClasses::XMLElemHeader},
               {u"TVEXMLElemDocType.Create[0]", &VeskApiClasses::XMLElemDocType},
               {u"TVEXMLElemSheet.Create[0]", &VeskApiClasses::XMLElemSheet}};
  const std::int64_t items = m.Get(u"TVEXMLElem.|GetItems[0]", root);
  for (const Kind& k : kinds) {
    // Each constructor takes the document and makes an unplaced node of its kind.
    const std::int64_t e = m.Call(k.key, {XmlMachine::Obj(doc)}).Int;
    ASSERT_NE(e, 0) << m.LastError();
    EXPECT_EQ(m.ClassOf(e), k.cls) << EncodeUTF8(k.key);
  }
  // A fresh comment is placed with Add[5], which returns the same handle. The root then holds <a/>
  // and the comment, 2 items.
  const std::int64_t comment = m.Call(u"TVEXMLElemComment.Create[0]", {XmlMachine::Obj(doc)}).Int;
  EXPECT_EQ(m.Call(u"TVEXMLElems.Add[5]", {XmlMachine::Obj(items), XmlMachine::Obj(comment)}).Int, comment);
  EXPECT_EQ(m.Get(u"TVEXMLElems.|GetCount[0]", items), 2);
  // An empty comment saves as <!---->.
  EXPECT_NE(m.Text(u"TVEXML.SaveToString[0]", doc).find(u"<!---->"), S::npos);
  // A declaration may not go inside an element: a script error, nothing placed.
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // An XML declaration may not go inside an element: Add[5] must raise "can not go here" and leave
  // the count at 2.
  const std::int64_t header = m.Call(u"TVEXMLElemHeader.Create[0]", {XmlMachine::Obj(doc)}).Int;
  m.Call(u"TVEXMLElems.Add[5]", {XmlMachine::Obj(items), XmlMachine::Obj(header)});
  EXPECT_NE(m.LastError().find("can not go here"), std::string::npos) << m.LastError();
  EXPECT_EQ(m.Get(u"TVEXMLElems.|GetCount[0]", items), 2);
  // An element into itself is refused too.
  m.errors.clear();
  // Placing the root inside its own item list is refused with "can not hold itself".
  m.Call(u"TVEXMLElems.Add[5]", {XmlMachine::Obj(items), XmlMachine::Obj(root)});
  EXPECT_NE(m.LastError().find("can not hold itself"), std::string::npos) << m.LastError();
  // Documents are the script's; their elements are not.
  m.errors.clear();
  // Elements belong to their document, so freeing one from a script is refused with the
  // invalid-pointer error.
  m.Call(u"TExternalObject.Free[0]", {XmlMachine::Obj(root)});
  EXPECT_EQ(m.LastError(), "EInvalidPointer: Invalid pointer operation");
}

// A script-built document saved and reloaded unchanged, sorting by name and through a script
// compare, handles kept across sorts, and stale handles after deletes and free.
TEST(ScriptApiXml, BuiltSavedLoadedSortedAndDeleted) {
  XmlImage image;
  XmlMachine m(image);
  // A document built by the script, saved and loaded back, saves alike.
  const std::int64_t doc = m.Doc();
  const std::int64_t root = m.Get(u"TVEXML.|GetRoot[0]", doc);
  // The fresh document's root is renamed before anything is added.
  m.Call(u"TVEXMLElem.|SetName[0]", {XmlMachine::Obj(root), A::Text(u"scene")});
  const A Items = XmlMachine::Obj(m.Get(u"TVEXMLElem.|GetItems[0]", root));
  // Added out of order (c, a, b) so the sort below has work to do. Each value contains é and the
  // characters < & > to check escaping.
  for (const char16_t* name : {u"c", u"a", u"b"})
    m.Call(u"TVEXMLElems.Add[1]", {Items, A::Text(name), A::Text(S(u"value of ") + name + u" \u00e9 <&>")});
  const std::int64_t light = m.Call(u"TVEXMLElems.Add[0]", {Items, A::Text(u"light")}).Int;
  const A LightProps = XmlMachine::Obj(m.Get(u"TVEXMLElem.|GetProperties[0]", light));
  // A 64-bit attribute value, above the 32-bit range.
  m.Call(u"TVEXMLProps.Add[1]", {LightProps, A::Text(u"range"), A::I64(1234567890123)});
  const S saved = m.Text(u"TVEXML.SaveToString[0]", doc);
  const std::int64_t copy = m.Doc(saved);
  // Loading the saved text into a second document and saving again must give the identical text.
  EXPECT_EQ(m.Text(u"TVEXML.SaveToString[0]", copy), saved);
  EXPECT_NE(saved.find(u"range=\"1234567890123\""), S::npos);
  // Text content is escaped as &lt;&amp;&gt;, and é is kept as a character, not as a reference.
  EXPECT_NE(saved.find(u"value of a \u00e9 &lt;&amp;&gt;"), S::npos);

  auto names = [&] {
    std::vector<S> out;
    // Reads the count and each name through the script keys, so the check sees what a script sees.
    const std::int64_t n = m.Call(u"TVEXMLElems.|GetCount[0]", {Items}).Int;
    for (std::int32_t i = 0; i < n; ++i)
      out.push_back(m.Text(u"TVEXMLElem.|GetName[0]", m.Call(u"TVEXMLElems.|GetItem[0]", {Items, A::Int32(i)}).Int));
    return out;
  };
  m.Call(u"TVEXMLElems.Sort[0]", {Items});
  // The default sort orders by name: a, b, c, then light.
  EXPECT_EQ(names(), (std::vector<S>{u"a", u"b", u"c", u"light"}));
  // The script's compare reverses the order.
  auto& list = *static_cast<TVEXMLElems*>(static_cast<TQelHostObject*>(m.rt.Data()->HostRef(static_cast<std::uint32_t>(Items.Int)).Object));
  // Reaches the host list behind the script handle and sorts it with the script compare
  // ReverseOrder, which reverses the order.
  VeskXMLCustomSort(*m.rt.Data(), list, m.Pointer(u"ReverseOrder[0]"));
  // The same four items in the opposite order.
  EXPECT_EQ(names(), (std::vector<S>{u"light", u"c", u"b", u"a"}));
  // The handle of a light is the same after sorting; deleting it makes it stale.
  EXPECT_EQ(m.Call(u"TVEXMLElems.|GetItem[0]", {Items, A::Int32(0)}).Int, light);
  // Checked before the deletes below, which raise on purpose.
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // Item 0 is now light. Deleting it must make light's handle raise a run-time error instead of
  // reading freed memory.
  m.Call(u"TVEXMLElems.Delete[0]", {Items, A::Int32(0)});
  m.Call(u"TVEXMLElem.|GetName[0]", {XmlMachine::Obj(light)});
  EXPECT_NE(m.LastError().find("EQelRunTimeError"), std::string::npos) << m.LastError();
  m.errors.clear();
  // The list holds 3 items after the delete, so index 7 raises "List index out of bounds".
  m.Call(u"TVEXMLElems.Delete[0]", {Items, A::Int32(7)});
  EXPECT_NE(m.LastError().find("List index out of bounds"), std::string::npos) << m.LastError();
  // Freeing the document makes the handles of its elements stale.
  m.errors.clear();
  // The script made the document, so Free succeeds and frees its whole tree.
  m.Call(u"TExternalObject.Free[0]", {XmlMachine::Obj(doc)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // The root's handle went with the document and raises.
  m.Call(u"TVEXMLElem.|GetName[0]", {XmlMachine::Obj(root)});
  EXPECT_NE(m.LastError().find("EQelRunTimeError"), std::string::npos) << m.LastError();
}

// A compare that reloads the document or cuts the sorted list's element out
// of it frees the list while the sort runs: the sort stops with the XML
// error and leaves the new tree as it is.
TEST(ScriptApiXml, CompareThatChangesTheTreeStopsTheSort) {
  // Runs each case on a fresh document. The change happens inside the first compare of a custom
  // sort on the inner list.
  XmlImage image;
  XmlMachine m(image);
  const struct {
    const char* name;
    std::function<void(XmlMachine&, std::int64_t doc, std::int64_t outer)> change;
    S after;
  } cases[] = {
      {"reload", [](XmlMachine& m, std::int64_t doc, std::int64_t) { m.Host(doc).LoadFromString("<other/>"); },
       u"<other />\n"},
      {"delete the list's element",
       [](XmlMachine& m, std::int64_t, std::int64_t outer) {
         // Deletes <s>, the element whose item list is being sorted, which frees that list
         // mid-sort.
         m.Call(u"TVEXMLElems.Delete[0]", {XmlMachine::Obj(outer), A::Int32(0)});
       },
       u"<r />\n"},
  };
  for (const auto& c : cases) {
    // Three children under <s>, so the sort has pairs to compare.
    const std::int64_t doc = m.Doc(u"<r><s><a/><b/><c/></s></r>");
    // outer is the root's item list and inner is the item list of <s>, the one being sorted.
    const std::int64_t outer = m.Get(u"TVEXMLElem.|GetItems[0]", m.Get(u"TVEXML.|GetRoot[0]", doc));
    const std::int64_t inner =
        m.Get(u"TVEXMLElem.|GetItems[0]", m.Call(u"TVEXMLElems.|GetItem[0]", {XmlMachine::Obj(outer), A::Int32(0)}).Int);
    // The host list object behind the inner handle, passed straight to VeskXMLCustomSort.
    auto& list = *static_cast<TVEXMLElems*>(
        static_cast<TQelHostObject*>(m.rt.Data()->HostRef(static_cast<std::uint32_t>(inner)).Object));
    // Captures by reference and by value what the case's change needs. ChangingCompare clears the
    // hook, so it runs only once.
    CompareHook() = [&m, doc, outer, &c] { c.change(m, doc, outer); };
    // The sort must end with EVEXMLError thrown to the host caller.
    EXPECT_THROW(VeskXMLCustomSort(*m.rt.Data(), list, m.Pointer(u"ChangingCompare[0]")), EVEXMLError) << c.name;
    // The document keeps the tree the change left: "<other />" after a reload, and an empty <r />
    // after the delete.
    EXPECT_EQ(m.Text(u"TVEXML.SaveToString[0]", doc), c.after) << c.name;
    // The error is thrown in C++, not reported as a script error, so the script's error list stays
    // empty.
    EXPECT_TRUE(m.errors.empty()) << c.name << ": " << m.LastError();
  }
}

// Load must call the tag, value and progress events in document order.
TEST(ScriptApiXml, LoadCallsTheScriptEventsInDocumentOrder) {
  XmlImage image;
  XmlMachine m(image);
  const std::int64_t doc = m.Doc();
  TVEXML& host = m.Host(doc);
  // The script event pointers are set on the host document directly.
  host.OnTagParsed = m.Pointer(u"TagParsed[0]");
  host.OnValueParsed = m.Pointer(u"ValueParsed[0]");
  host.OnLoadProgress = m.Pointer(u"Progress[0]");
  // Clears the shared record so only this load's events are compared.
  XmlSeen().clear();
  // 25 characters long: <r k="1"> is 9, <a> 3, t 1, </a> 4, <b/> 4, </r> 4. The progress events
  // therefore report 0/25 and 25/25.
  const S text = u"<r k=\"1\"><a>t</a><b/></r>";
  m.Call(u"TVEXML.LoadFromString[0]", {XmlMachine::Obj(doc), A::Text(text)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // Each tag is reported, followed by its values. An attribute reports as k=1 and an element's
  // text as its name with the text, so a=t. <b/> has no value.
  EXPECT_EQ(XmlSeen(), (std::vector<std::string>{"progress 0/25", "tag r", "value k=1", "tag a", "value a=t", "tag b",
                                                 "progress 25/25"}));
}

TEST(ScriptApiXml, DeepDocumentLoadsSavesAndFrees) {
  XmlImage image;
  XmlMachine m(image);
  // 100000 nested <a> levels. Loading, saving, deleting and freeing such a tree must all succeed.
  constexpr int kDepth = 100000;
  S text;
  for (int i = 0; i < kDepth; ++i) text += u"<a>";
  for (int i = 0; i < kDepth; ++i) text += u"</a>";
  const std::int64_t doc = m.Doc(text);
  // An empty indent string makes the save raw, with no line breaks or indentation, which the
  // length check needs.
  m.Call(u"TVEXML.|SetIndentString[0]", {XmlMachine::Obj(doc), A::Text(u"")});
  // Every level but the innermost saves as <a> and </a>, 7 characters. The innermost saves as
  // <a/>, 4. With kDepth 100000 that is 99999 * 7 + 4 = 699997.
  const S saved = m.Text(u"TVEXML.SaveToString[0]", doc);
  // Raw: every level opens and closes but the innermost, written <a/>.
  EXPECT_EQ(saved.size(), static_cast<std::size_t>(kDepth - 1) * 7 + 4);
  // Deleting the deep subtree and freeing the document.
  const std::int64_t root = m.Get(u"TVEXML.|GetRoot[0]", doc);
  const A Items = XmlMachine::Obj(m.Get(u"TVEXMLElem.|GetItems[0]", root));
  // Deleting the root's only child drops the whole 99999-level subtree in one call.
  m.Call(u"TVEXMLElems.Delete[0]", {Items, A::Int32(0)});
  // Only the root is left, saved raw as <a/>.
  EXPECT_EQ(m.Text(u"TVEXML.SaveToString[0]", doc), u"<a/>");
  // A second deep document, never freed, so the run time's own teardown frees a deep tree too.
  m.Doc(text);  // left for the run time to free
  m.Call(u"TExternalObject.Free[0]", {XmlMachine::Obj(doc)});
  // Freeing the first document after the delete raises nothing.
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

namespace api_types_test {
struct XmlLoop {
  // Label printed when a loop fails.
  const char* name;
  // The loop, run on the item list of the root.
  std::function<void(TVEXMLElems&)> loop;
};
// Each loop over the root items of text(n) steps over nodes in proportion to
// n, from n to scale times n items.
void ExpectLoopsStepLinearly(const std::vector<XmlLoop>& loops, const std::function<std::string(int n)>& text,
                             int scale) {
  // Loads a fresh host document for each size n and counts only the node steps the loop itself
  // makes; load steps are excluded by the before/after difference.
  auto steps = [&](const std::function<void(TVEXMLElems&)>& loop, int n) {
    TVEXML doc;
    doc.LoadFromString(text(n));
    TVEXMLElems& items = doc.Root()->Items();
    // ItemSteps is the document's running count of nodes stepped over.
    const std::uint64_t before = doc.ItemSteps();
    loop(items);
    return doc.ItemSteps() - before;
  };
  for (const XmlLoop& l : loops) {
    SCOPED_TRACE(l.name);
    // ExpectLinearGrowth compares step counts at the sizes it derives from 100 and scale, and
    // names the measured quantity in its failure message.
    vesk::test::ExpectLinearGrowth([&](int n) { return steps(l.loop, n); }, 100, scale, "nodes stepped over");
  }
}
}  // namespace api_types_test

// Scripts count an item list and step through it by index in loops: the
// nodes stepped over grow with the list, not with its square.
TEST(ScriptApiXml, ItemListLoopsStepLinearly) {
  // Each loop is a pattern scripts use on item lists. Each must cost a number of steps
  // proportional to the list length.
  const std::vector<XmlLoop> loops = {
      {"count and delete the first",
       [](TVEXMLElems& l) {
         while (l.Count() > 0) l.Delete(0);
       }},
      {"count and delete the last",
       [](TVEXMLElems& l) {
         while (l.Count() > 0) l.Delete(l.Count() - 1);
       }},
      {"index forwards",
       [](TVEXMLElems& l) {
         // Reading by rising index checks that each step continues from the previous position
         // instead of walking from the start.
         for (std::int32_t i = 0; i < l.Count(); ++i) ASSERT_EQ(l.Item(i)->Name(), "e" + std::to_string(i));
       }},
      {"index backwards",
       [](TVEXMLElems& l) {
         // The same check walking from the end toward the front.
         for (std::int32_t i = l.Count() - 1; i >= 0; --i) ASSERT_EQ(l.Item(i)->Name(), "e" + std::to_string(i));
       }},
      {"insert at the front and count",
       [](TVEXMLElems& l) {
         // Count() is read once, at loop start, so this inserts n items at the front and doubles
         // the list.
         for (std::int32_t i = l.Count(); i > 0; --i) l.Insert("f", 0);
       }},
      {"move the first behind the last",
       [](TVEXMLElems& l) {
         // n moves of the first item to the back rotate the n items once around, so e0 is first
         // again at the end.
         for (std::int32_t i = 0; i < l.Count(); ++i) l.Move(0, l.Count() - 1);
         ASSERT_EQ(l.Item(0)->Name(), "e0");
       }},
  };
  ExpectLoopsStepLinearly(
      loops,
      [](int n) {
        // n empty elements named e0 to e(n-1) under one root.
        std::string text = "<r>";
        for (int i = 0; i < n; ++i) text += "<e" + std::to_string(i) + "/>";
        return text + "</r>";
      },
      64);
}

// Named lists and attribute lists in the same loops, and an element's index
// or an item by name asked for every item: the nodes and attributes stepped
// over grow with the list, not with its square.
TEST(ScriptApiXml, NamedAttributeAndLookUpLoopsStepLinearly) {
  // The same loop patterns on named sublists and attribute lists, plus look-ups of an index and of
  // a name for every item.
  const std::vector<XmlLoop> loops = {
      {"named: index forwards",
       [](TVEXMLElems& l) {
         // Items at even positions are named a and hold their position as text, so the k-th a
         // holds 2k. For example, the third a (k = 2) is item 4 and holds "4".
         TVEXMLNamedElems& a = l.NamedElems("a");
         for (std::int32_t i = 0; i < a.Count(); ++i) ASSERT_EQ(a.Item(i)->Value(), std::to_string(2 * i));
       }},
      {"named: count and delete the first",
       [](TVEXMLElems& l) {
         // Deleting every a leaves only the odd items, so e1 comes first.
         TVEXMLNamedElems& a = l.NamedElems("a");
         while (a.Count() > 0) a.Delete(0);
         ASSERT_EQ(l.Item(0)->Name(), "e1");
       }},
      {"named: index of each",
       [](TVEXMLElems& l) {
         TVEXMLNamedElems& a = l.NamedElems("a");
         // IndexOf inside the named list must give the element's position among the a items.
         for (std::int32_t i = 0; i < a.Count(); ++i) ASSERT_EQ(a.IndexOf(*a.Item(i)), i);
       }},
      {"attributes: index forwards",
       [](TVEXMLElems& l) {
         // The first item carries attributes p0 to p(n-1).
         TVEXMLProps& p = l.Item(0)->Properties();
         for (std::int32_t i = 0; i < p.Count(); ++i) ASSERT_EQ(p.Item(i)->Name(), "p" + std::to_string(i));
       }},
      {"attributes: count and delete the first",
       [](TVEXMLElems& l) {
         TVEXMLProps& p = l.Item(0)->Properties();
         while (p.Count() > 0) p.Delete(0);
       }},
      {"attributes: each by name",
       [](TVEXMLElems& l) {
         TVEXMLProps& p = l.Item(0)->Properties();
         // A name look-up for every attribute in order must stay linear overall.
         for (std::int32_t i = 0; i < p.Count(); ++i)
           ASSERT_EQ(p.ItemNamed("p" + std::to_string(i))->Value(), std::to_string(i));
       }},
      {"attributes: delete each by name in order",
       [](TVEXMLElems& l) {
         TVEXMLProps& p = l.Item(0)->Properties();
         // n is read once, because the count shrinks as attributes are deleted.
         for (std::int32_t i = 0, n = p.Count(); i < n; ++i) {
           p.Delete("p" + std::to_string(i));
           if (i + 1 < n) {
             // After deleting p0 to p(i), p(i+1) is first.
             ASSERT_EQ(p.Item(0)->Name(), "p" + std::to_string(i + 1));
           }
         }
         ASSERT_EQ(p.Count(), 0);
       }},
      {"attributes: delete each by name from the middle out",
       [](TVEXMLElems& l) {
         TVEXMLProps& p = l.Item(0)->Properties();
         // Fixed before deleting, because the order below is computed from the starting count.
         const std::int32_t n = p.Count();
         for (std::int32_t k = 0; k < n; ++k) {
           // n/2, n/2 - 1, n/2 + 1, n/2 - 2...: never an end but the last two.
           const std::int32_t i = n / 2 + (k % 2 ? -(k + 1) / 2 : k / 2);
           // For n = 4 the order is 2, 1, 3, 0, and for n = 5 it is 2, 1, 3, 0, 4. Every index is
           // deleted once, and the deletions start in the middle.
           p.Delete("p" + std::to_string(i));
           // A deleted name must not be found again.
           ASSERT_EQ(p.ItemNamed("p" + std::to_string(i)), nullptr);
         }
         ASSERT_EQ(p.Count(), 0);
       }},
      {"attributes: delete each by name in a scattered order",
       [](TVEXMLElems& l) {
         TVEXMLProps& p = l.Item(0)->Properties();
         const std::int32_t n = p.Count();
         std::vector<std::int32_t> order(static_cast<std::size_t>(n));
         for (std::int32_t i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
         // Seed 7 makes the scattered order the same on every run.
         std::shuffle(order.begin(), order.end(), std::mt19937(7));
         for (std::size_t k = 0; k < order.size(); ++k) {
           p.Delete("p" + std::to_string(order[k]));
           // A name not yet deleted still answers with its own value.
           if (k + 1 < order.size()) {
             const std::string next = std::to_string(order[k + 1]);
             // The next name in the order has not been deleted yet, so it must still hold its own
             // value.
             ASSERT_EQ(p.ItemNamed("p" + next)->Value(), next);
           }
         }
         ASSERT_EQ(p.Count(), 0);
       }},
      {"items: named index of each",
       [](TVEXMLElems& l) {
         // Odd items are e(i), each the only one of its name, so index 0. Even items are a, and
         // item i is the (i / 2)-th a, so item 4 answers 2.
         for (std::int32_t i = 0; i < l.Count(); ++i) ASSERT_EQ(l.Parent.GetNamedIndex(*l.Item(i)), i % 2 ? 0 : i / 2);
       }},
      {"items: index of each",
       [](TVEXMLElems& l) {
         // Each item's index among its parent's children equals its list position.
         for (std::int32_t i = 0; i < l.Count(); ++i) ASSERT_EQ(l.Item(i)->Parent()->GetChildIndex(*l.Item(i)), i);
       }},
      {"items: each by name",
       [](TVEXMLElems& l) {
         for (std::int32_t i = 0; i < l.Count(); ++i) {
           const std::string name = l.Item(i)->FullName();
           // Look-ups return the first of a name: item 0 for every even (a) item, and the item
           // itself for the odd ones.
           ASSERT_EQ(l.ItemNamed(name), l.Item(i % 2 ? i : 0));
           ASSERT_EQ(l.IndexOf(name), i % 2 ? i : 0);
         }
       }},
  };
  // Items alternate <a>i</a> and <e{i}>i</e{i}>; the first holds attributes p0, p1...
  ExpectLoopsStepLinearly(
      loops,
      [](int n) {
        // The first element is <a> with attributes p0="0" ... p(n-1)="n-1" and value 0.
        std::string text = "<r><a";
        for (int i = 0; i < n; ++i) text += " p" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
        text += ">0</a>";
        for (int i = 1; i < n; ++i) {
          // Odd positions get unique names e(i). Even positions repeat a, and each element's text
          // is its position.
          const std::string name = i % 2 ? "e" + std::to_string(i) : "a";
          text += "<" + name + ">" + std::to_string(i) + "</" + name + ">";
        }
        return text + "</r>";
      },
      16);
}

// Attributes of one name: the first answers by name; deleting it, from
// either end, lets the next of that name answer; the order stays.
TEST(ScriptApiXml, AttributesOfOneNameAnswerInOrderThroughDeletes) {
  // Several attributes of one name: the first of them answers by name, deleting it promotes the
  // next, and the order is kept.
  TVEXML doc;
  doc.LoadFromString("<r/>");
  TVEXMLProps& p = doc.Root()->Properties();
  // Adds a=1, b=2, a=3 and a=4; only the value "2" gets the name b.
  for (const char* v : {"1", "2", "3", "4"}) p.Add(std::string(v) == "2" ? "b" : "a", v);
  // A namespaced attribute. By full name it answers "x:a", and values() below shows its short name
  // a.
  p.Add("x:a", "5");
  auto values = [&] {
    std::string out;
    for (std::int32_t i = 0; i < p.Count(); ++i) out += p.Item(i)->Name() + "=" + p.Item(i)->Value() + " ";
    return out;
  };
  // By name, the first a in list order answers.
  EXPECT_EQ(p.ItemNamed("a")->Value(), "1");
  EXPECT_EQ(p.ItemNamed("x:a")->Value(), "5");
  // Delete by name removes the first a (1), so the a with 3 answers next.
  p.Delete("a");
  EXPECT_EQ(p.ItemNamed("a")->Value(), "3");
  EXPECT_EQ(values(), "b=2 a=3 a=4 a=5 ");
  // Removes the last attribute, x:a, so that full name is no longer found while a still answers 3.
  p.Delete(p.Count() - 1);
  EXPECT_EQ(p.ItemNamed("x:a"), nullptr);
  EXPECT_EQ(p.ItemNamed("a")->Value(), "3");
  // Removes b at index 0. Deleting a by name then removes 3, and 4 answers.
  p.Delete(0);
  p.Delete("a");
  EXPECT_EQ(p.ItemNamed("a")->Value(), "4");
  // The new a=6 goes after 4. Deleting by name removes 4, the first, leaving only a=6.
  p.Add("a", "6");
  p.Delete("a");
  EXPECT_EQ(p.ItemNamed("a")->Value(), "6");
  EXPECT_EQ(values(), "a=6 ");
  p.Delete("a");
  EXPECT_EQ(p.ItemNamed("a"), nullptr);
  EXPECT_EQ(p.Count(), 0);
  // With no attribute left, the save holds no " a=".
  EXPECT_EQ(doc.SaveToString().find(" a="), std::string::npos);
}

// The count and the items a list answers stay those of its children (but a
// leading text, the value) through every kind of change, made in any order.
TEST(ScriptApiXml, ItemListAnswersAsItsChildrenAfterEveryChange) {
  // Random changes to two item lists, each checked after every step against the real child nodes.
  TVEXML doc, other;
  // <b> starts with the text v before <z/>. That leading text is the element's value, not an item.
  doc.LoadFromString("<r><a><x/><y/></a><b>v<z/></b></r>");
  other.LoadFromString("<o><p><q/></p></o>");
  TVEXMLElem& a = *doc.Root()->Items().Item(0);
  TVEXMLElem& b = *doc.Root()->Items().Item(1);
  // Fixed seed, so a failing step and change number can be replayed.
  std::mt19937 random(94);
  // Returns a value from 0 to count - 1. Callers guard count > 0 wherever it could be 0.
  auto pick = [&](std::int32_t count) { return static_cast<std::int32_t>(random() % static_cast<unsigned>(count)); };
  auto children = [](const TVEXMLElem& e) {
    std::vector<pugi::xml_node> out;
    pugi::xml_node n = e.Node.first_child();
    // Skips one leading text node, the element's value, because item lists do not count it.
    if (n.type() == pugi::node_pcdata) n = n.next_sibling();
    for (; n; n = n.next_sibling()) out.push_back(n);
    return out;
  };
  // Each change receives the list to change and its peer: the other element's list.
  const std::function<void(TVEXMLElems& list, TVEXMLElems& peer)> changes[] = {
      [&](TVEXMLElems& l, TVEXMLElems&) { l.Add("n" + std::to_string(pick(3))); },
      [&](TVEXMLElems& l, TVEXMLElems&) { l.AddFirst("f"); },
      [&](TVEXMLElems& l, TVEXMLElems&) { l.Insert("i", pick(l.Count() + 1)); },
      [&](TVEXMLElems& l, TVEXMLElems&) { l.AddKind(pugi::node_pcdata, "t"); },
      [&](TVEXMLElems& l, TVEXMLElems&) { l.AddKind(pugi::node_comment, "c"); },
      [&](TVEXMLElems& l, TVEXMLElems&) {
        if (l.Count() > 0) l.Delete(pick(l.Count()));
      },
      [&](TVEXMLElems& l, TVEXMLElems&) {
        if (l.Count() > 0) l.Delete(l.Count() - 1);
      },
      [&](TVEXMLElems& l, TVEXMLElems&) {
        if (l.Count() > 0) l.Move(pick(l.Count()), pick(l.Count()));
      },
      [&](TVEXMLElems& l, TVEXMLElems&) {
        if (l.Count() > 0) l.Remove(*l.Item(pick(l.Count())));
      },
      [&](TVEXMLElems& l, TVEXMLElems& peer) {
        // Inserts one of the peer's items at any position, the end included, because pick takes
        // Count() + 1.
        if (peer.Count() > 0) l.Insert(*peer.Item(pick(peer.Count())), pick(l.Count() + 1));
      },
      [&](TVEXMLElems& l, TVEXMLElems&) {
        // Adds one of the list's own items to the same list.
        if (l.Count() > 0) l.Add(*l.Item(pick(l.Count())));
      },
      [&](TVEXMLElems& l, TVEXMLElems&) { l.Parent.SetValue(pick(2) ? "v" : ""); },
      [&](TVEXMLElems& l, TVEXMLElems&) { l.Add(*doc.MakeElement(pugi::node_element))->Items().Add("k"); },
      [&](TVEXMLElems& l, TVEXMLElems&) { l.AddFirst(*other.Root()->Items().Item(0)); },
      [&](TVEXMLElems& l, TVEXMLElems&) { l.Delete("n1"); },
      [&](TVEXMLElems& l, TVEXMLElems&) {
        // Deletes through the named sublist, which must keep the main list's answers correct.
        if (l.NamedElems("n2").Count() > 0) l.NamedElems("n2").Delete(0);
      },
      [&](TVEXMLElems& l, TVEXMLElems&) {
        // Sort runs on about 1 step in 8 and Clear on about 1 in 16, so lists can grow between
        // them.
        if (pick(8) == 0) l.Sort();
      },
      [&](TVEXMLElems& l, TVEXMLElems&) {
        if (pick(16) == 0) l.Clear();
      },
      // An engine writer filling the element behind the lists' back.
      [&](TVEXMLElems& l, TVEXMLElems&) {
        // Adds a child through pugixml directly, bypassing the lists. doc.Changed() tells the
        // document so its cached answers are refreshed.
        l.Parent.Node.append_child("w");
        doc.Changed();
      },
  };
  for (int step = 0; step < 3000; ++step) {
    // Picks which of a and b to change. The other serves as the peer.
    const bool first = pick(2) == 0;
    TVEXMLElems& list = (first ? a : b).Items();
    const std::size_t change = static_cast<std::size_t>(pick(static_cast<std::int32_t>(std::size(changes))));
    changes[change](list, (first ? b : a).Items());
    for (TVEXMLElem* e : {&a, &b}) {
      const std::vector<pugi::xml_node> expected = children(*e);
      // The count must match the real children right after each change, before anything else reads
      // the list.
      ASSERT_EQ(e->Items().Count(), static_cast<std::int32_t>(expected.size())) << "step " << step << ", change " << change;
      std::vector<std::int32_t> order(expected.size());
      std::iota(order.begin(), order.end(), 0);
      std::shuffle(order.begin(), order.end(), random);
      // Checks up to four random positions per element each step, keeping 3000 steps affordable
      // while still sampling every position over time.
      for (std::int32_t i : order.size() > 4 ? std::vector<std::int32_t>(order.begin(), order.begin() + 4) : order)
        ASSERT_EQ(e->Items().ItemNode(i), expected[static_cast<std::size_t>(i)])
            << "step " << step << ", change " << change << ", item " << i;
    }
  }
}

// Named lists, attribute lists, an element's index and an item by name stay
// those of the tree through every kind of change, renames among them.
TEST(ScriptApiXml, NamedAttributeAndLookUpAnswersFollowEveryChange) {
  // Named look-ups, named sublists, indexes and attributes checked against the tree after each of
  // 600 random changes, renames and namespace changes included.
  TVEXML doc;
  // Two plain a, one n:a, one b, and a text node between the last two. Attributes x, y and x again
  // give repeated names to find.
  doc.LoadFromString("<r><a x='1'/><n:a/><b/>t<a y='2' x='3'/></r>");
  TVEXMLElem& r = *doc.Root();
  TVEXMLElems& l = r.Items();
  std::mt19937 random(7);
  auto pick = [&](std::int32_t count) { return static_cast<std::int32_t>(random() % static_cast<unsigned>(count)); };
  // Plain and namespaced forms, so matching by namespace is exercised.
  const char* names[] = {"a", "n:a", "b", "m:b"};
  auto name = [&] { return std::string(names[pick(4)]); };
  // nil for an empty list, so the changes that use it can skip.
  auto anyItem = [&]() -> TVEXMLElem* { return l.Count() ? l.Item(pick(l.Count())) : nullptr; };
  const std::function<void()> changes[] = {
      [&] { l.Add(name()); },
      [&] { l.Insert(name(), pick(l.Count() + 1)); },
      [&] { l.AddKind(pugi::node_comment, "c"); },
      [&] {
        if (l.Count() > 0) l.Delete(pick(2) ? 0 : l.Count() - 1);
      },
      [&] {
        if (l.Count() > 0) l.Delete(pick(l.Count()));
      },
      [&] {
        TVEXMLNamedElems& n = l.NamedElems(pick(2) ? "a" : "b");
        // Deletes either the first of the named sublist or a random member of it.
        if (n.Count() > 0) n.Delete(pick(2) ? 0 : pick(n.Count()));
      },
      [&] {
        if (l.Count() > 1) l.Move(pick(l.Count()), pick(l.Count()));
      },
      [&] {
        // Only element nodes have names to change, so comments and text are skipped.
        if (TVEXMLElem* e = anyItem(); e && e->Node.type() == pugi::node_element) e->SetName(pick(2) ? "a" : "b");
      },
      [&] {
        if (TVEXMLElem* e = anyItem(); e && e->Node.type() == pugi::node_element) e->SetNameSpace(pick(2) ? "n" : "");
      },
      [&] {
        if (TVEXMLElem* e = anyItem()) e->SetValue(pick(2) ? "v" : "");
      },
      [&] {
        if (pick(6) == 0) l.Sort();
      },
      [&] {
        TVEXMLProps& p = r.Properties();
        // Inserts k0..k3 at any position, the end included, so repeated attribute names arise.
        p.Insert(pick(p.Count() + 1), "k" + std::to_string(pick(4)), "v");
      },
      [&] {
        TVEXMLProps& p = r.Properties();
        if (p.Count() > 0) p.Delete(pick(3) == 0 ? pick(p.Count()) : pick(2) ? 0 : p.Count() - 1);
      },
      [&] {
        TVEXMLProps& p = r.Properties();
        // Renaming an attribute must update the list's name look-up.
        if (p.Count() > 0) p.Item(pick(p.Count()))->SetName("k" + std::to_string(pick(4)));
      },
      [&] { r.Properties().Delete("k" + std::to_string(pick(4))); },
      [&] {
        // Changes both children and attributes behind the lists' back, then signals the change
        // through doc.Changed().
        r.Node.append_child("a");
        r.Node.append_attribute("k1") = "w";
        doc.Changed();
      },
  };
  for (int step = 0; step < 600; ++step) {
    const std::size_t change = static_cast<std::size_t>(pick(static_cast<std::int32_t>(std::size(changes))));
    changes[change]();
    // Traced after the change, so a failure names the step and change that caused it.
    SCOPED_TRACE("step " + std::to_string(step) + ", change " + std::to_string(change));
    std::vector<pugi::xml_node> items;
    // The expected items are the siblings from the list's first item node on, read straight from
    // the tree.
    for (pugi::xml_node n = l.FirstItemNode(); n; n = n.next_sibling()) items.push_back(n);
    ASSERT_EQ(l.Count(), static_cast<std::int32_t>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i)
      ASSERT_EQ(l.IndexOf(*doc.Wrap(items[i])), static_cast<std::int32_t>(i));
    for (const char* wanted : names) {
      std::vector<pugi::xml_node> matching;
      for (pugi::xml_node n : items)
        if (n.type() == pugi::node_element && TVEXMLName::Matches(n.name(), wanted)) matching.push_back(n);
      // By name, the first match answers, or nil when none matches.
      ASSERT_EQ(l.ItemNamed(wanted), matching.empty() ? nullptr : doc.Wrap(matching[0])) << wanted;
      TVEXMLNamedElems& n = l.NamedElems(wanted);
      ASSERT_EQ(n.Count(), static_cast<std::int32_t>(matching.size())) << wanted;
      for (std::size_t k = 0; k < matching.size(); ++k) {
        ASSERT_EQ(n.Item(static_cast<std::int32_t>(k)), doc.Wrap(matching[k])) << wanted;
        ASSERT_EQ(n.IndexOf(*doc.Wrap(matching[k])), static_cast<std::int32_t>(k)) << wanted;
      }
    }
    std::vector<pugi::xml_attribute> attrs;
    for (pugi::xml_attribute a = r.Node.first_attribute(); a; a = a.next_attribute()) attrs.push_back(a);
    TVEXMLProps& p = r.Properties();
    ASSERT_EQ(p.Count(), static_cast<std::int32_t>(attrs.size()));
    // Each attribute wrapper must hold the same pugixml attribute as the tree at that position.
    for (std::size_t i = 0; i < attrs.size(); ++i) ASSERT_EQ(p.Item(static_cast<std::int32_t>(i))->Attr, attrs[i]);
    for (int k = 0; k < 4; ++k) {
      const std::string key = "k" + std::to_string(k);
      const pugi::xml_attribute first = r.Node.attribute(key.c_str());
      TVEXMLProp* found = p.ItemNamed(key);
      // The first attribute of an exact name in the tree is what the list's name look-up must
      // return; nil maps to an empty pugixml attribute.
      ASSERT_EQ(found ? found->Attr : pugi::xml_attribute(), first) << key;
    }
  }
}

// A numeric reference to no character (zero, or past U+10FFFF) would cut its
// text short when decoded: such a document is refused, whichever way it is
// loaded. Other references, and the same text where it is not decoded, load.
TEST(ScriptApiXml, ReferencesToNoCharacterAreRefused) {
  struct Case {
    const char* text;
    // Among the refused cases, 4294967296 is 2^32, which is 0 once cut to 32 bits, and 0x100000041
    // has more than 32 bits. 1114112 is one past U+10FFFF, and references inside attributes or
    // deeper elements count too.
    const char* saved;  // nullptr: refused
  } cases[] = {
      {"<r>a&#0;b</r>", nullptr},
      {"<r>a&#00000;b</r>", nullptr},
      {"<r>a&#x0;b</r>", nullptr},
      {"<r>a&#4294967296;b</r>", nullptr},  // zero in 32 bits
      {"<r>a&#x100000041;b</r>", nullptr},
      {"<r>a&#1114112;b</r>", nullptr},
      {"<r a=\"x&#0;y\"/>", nullptr},
      {"<r><s>ok</s><s>a&#0;</s></r>", nullptr},
      {"<r>a&#65;&#x42;&#x10FFFF;b</r>", "<r>a" "AB" "\xF4\x8F\xBF\xBF" "b</r>"},
      {"<r>a&#x;&#;&#0&#X0;b</r>", "<r>a&amp;#x;&amp;#;&amp;#0&amp;#X0;b</r>"},
      {"<r>&amp;#0;</r>", "<r>&amp;#0;</r>"},
      {"<r><!--&#0;--><![CDATA[&#0;]]></r>", "<r><!--&#0;--><![CDATA[&#0;]]></r>"},
  };
  // Among the accepted cases, references with no digits or no semicolon stay literal and are saved
  // with & escaped. Escaped text, comments and CDATA are never decoded, and U+10FFFF saves as its
  // four UTF-8 bytes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TVEXML doc;
    // With no indent the save has no line breaks, so the expected texts are exact.
    doc.IndentString.clear();
    // A known document to show that a refused load leaves it unchanged.
    doc.LoadFromString("<kept/>");
    if (!c.saved) {
      // All three load paths refuse: text, bytes, and loading into an element.
      EXPECT_THROW(doc.LoadFromString(c.text), EVEXMLError);
      EXPECT_THROW(doc.LoadFromBytes(c.text), EVEXMLError);
      EXPECT_THROW(doc.Root()->LoadFromString(c.text), EVEXMLError);
      // After three refusals the document still saves as its first content.
      EXPECT_EQ(doc.SaveToString(), "<kept/>");
      continue;
    }
    // Loading from bytes and from text must produce the same saved form.
    doc.LoadFromBytes(c.text);
    EXPECT_EQ(doc.SaveToString(), c.saved);
    doc.LoadFromString(c.text);
    EXPECT_EQ(doc.SaveToString(), c.saved);
  }
  // The same reference in a UTF-16 document.
  std::string utf16 = "\xFF\xFE";
  // FF FE is the little-endian UTF-16 byte-order mark. Each ASCII character is followed by a zero
  // byte, which gives its UTF-16LE form.
  for (const char ch : std::string_view("<r>a&#0;b</r>")) utf16 += {ch, '\0'};
  TVEXML doc;
  // The byte-order-marked UTF-16 document is refused the same way.
  EXPECT_THROW(doc.LoadFromBytes(utf16), EVEXMLError);
}

// URLs, the file manager and timers --------------------------------------------------------

namespace api_types_test {

// Module of the test's timer callback, which the tests also use as a one-argument event for
// splines and entries.
constexpr char16_t kTimerEvents[] = u"Test.TimerEvents";
std::vector<std::uint32_t>& TimerSenders() {
  static std::vector<std::uint32_t> senders;
  return senders;
}
// Records the sender handle that each event passes.
void OnTimerFired(std::uint32_t sender) { TimerSenders().push_back(sender); }
constexpr TQelMethodRow kTimerEventRows[] = {QelRoutine<&OnTimerFired>(u"OnTimerFired[0]")};
const TQelModuleTable kTimerEventTable{kTimerEvents, kTimerEventRows, {}, {}};

// A folder of this test, the only root scripts may open files beneath.
struct ScriptRoot {
  // The process id in the name keeps concurrent test runs from sharing the folder.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vx_api_root_" + std::to_string(::getpid()));
  // A sibling of the root folder, so it lies outside the root without leaving the temporary
  // directory.
  std::filesystem::path outside = dir.parent_path() / (dir.filename().string() + "_outside.txt");
  ScriptRoot() {
    std::filesystem::create_directories(dir);
    // 6 bytes, which the size check in the file-manager test expects.
    std::ofstream(dir / "inside.txt") << "inside";
    // 7 bytes. The file-manager test checks that this size never changes.
    std::ofstream(outside) << "outside";
    // Makes this folder the only script file root, with the flag true. The file-manager test
    // writes new.txt beneath it.
    QelSetScriptFileRoots({{dir, true}});
  }
  ~ScriptRoot() {
    // Clears the roots first so later tests do not inherit them. The error_code overloads keep
    // cleanup from throwing.
    QelSetScriptFileRoots({});
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::remove(outside, ec);
  }
};

struct UrlImage : Image {
  UrlImage() {
    // URL records are 24 bytes, six 4-byte fields, as UrlFields reads them.
    const P O{qvObject}, U{0, 24}, Flag{qvByte};
    External(u"TVEURL.URL[1]", {T, U})
        .External(u"TVEURL.URL[0]", {T, T, T, T, T, T, U})
        .External(u"TVEURL.ToString[0]", {U}, qvString)
        .External(u"TVEURLList.Create[0]", {}, qvObject)
        .External(u"TVEURLList.Add[0]", {O, U})
        .External(u"TVEURLList.Clear[0]", {O})
        .External(u"TVEURLList.|GetItems[0]", {O, I, U})
        .External(u"TVEURLList.|GetCount[0]", {O}, qvInteger)
        .External(u"TVEProtocols.|GetResourceLocations[0]", {}, qvObject)
        .External(u"TVEFileManager.OpenRead[2]", {T, Flag, Flag}, qvObject)
        .External(u"TVEFileManager.OpenRead[3]", {T, Flag}, qvObject)
        .External(u"TVEFileManager.OpenWrite[1]", {T}, qvObject)
        .External(u"TVEFileManager.OpenWrite[0]", {U}, qvObject)
        .External(u"TVETimer.Create[0]", {O}, qvObject)
        .External(u"TVETimer.|GetInterval[0]", {O}, qvDouble)
        .External(u"TVETimer.|SetInterval[0]", {O, P{qvDouble}})
        .External(u"TVETimer.|SetEnabled[0]", {O, Flag})
        .External(u"TVETimer.|GetEnabled[0]", {O}, qvByte)
        .External(u"TVEPerfTimer.Tick[0]", {O})
        .External(u"TStream.GetSize[0]", {O}, qvInt64, u"System.IO.Streams")
        .External(u"TExternalObject.Free[0]", {O}, 0, u"System")
        .External(u"OnTimerFired[0]", {O}, 0, kTimerEvents);
    // Same once-per-process registration as XmlImage, for the timer event unit.
    static const bool registered = [] {
      vesk::test::RegisterTestUnit(kTimerEvents, [](TQelRunAccess& a) { QelBindMethodTable(a, kTimerEventTable); });
      return true;
    }();
    (void)registered;
  }
};

// The six texts of a script URL record.
std::vector<S> UrlFields(Machine& m, TQelAddr record) {
  std::vector<S> out;
  for (std::uint32_t i = 0; i < 6; ++i) {
    // Field i sits at record + 4 * i and holds the address of a text holder; 0 reads as empty
    // text.
    const TQelAddr holder = m.Read<TQelAddr>(record + i * 4);
    out.push_back(holder ? TQelTextHolder::Read(m.Heap(), qvString, holder) : S());
  }
  return out;
}

}  // namespace api_types_test

TEST(ScriptApiFoundation, UrlRecordsAndLists) {
  UrlImage image;
  Machine m(image);
  // Zeroed, so every field starts as the empty text.
  TQelAddr rec = m.Heap().AllocZeroed(24), back = m.Heap().AllocZeroed(24);
  // The URL splits into scheme, host, port, folder path without leading or trailing slash, file
  // name, and query.
  m.Call(u"TVEURL.URL[1]", {A::Text(u"http://host:81/a/b/f \u00e9.txt?x=1"), A::Ref(&rec)});
  EXPECT_EQ(UrlFields(m, rec), (std::vector<S>{u"http", u"host", u"81", u"a/b", u"f \u00e9.txt", u"x=1"}));
  // ToString joins the fields back into the exact input, spaces and é included.
  EXPECT_EQ(m.Call(u"TVEURL.ToString[0]", {A::Ref(&rec)}).Text, u"http://host:81/a/b/f \u00e9.txt?x=1");
  // A list keeps copies; an index outside it raises.
  const A L = A::Tagged(A::Object, m.Call(u"TVEURLList.Create[0]").Int);
  // The list stores a copy of the record. Overwriting rec with a file URL afterwards does not
  // change item 0, which still has host "host".
  m.Call(u"TVEURLList.Add[0]", {L, A::Ref(&rec)});
  m.Call(u"TVEURL.URL[0]", {A::Text(u"file"), A::Text(u""), A::Text(u""), A::Text(u"x"), A::Text(u"y"), A::Text(u""), A::Ref(&rec)});
  m.Call(u"TVEURLList.|GetItems[0]", {L, A::Int32(0), A::Ref(&back)});
  EXPECT_EQ(UrlFields(m, back)[1], u"host");
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // Only one item was added, so index 1 raises.
  m.Call(u"TVEURLList.|GetItems[0]", {L, A::Int32(1), A::Ref(&back)});
  EXPECT_NE(m.LastError().find("List index out of bounds"), std::string::npos) << m.LastError();

  // The resource roots: read, never changed from a script.
  m.errors.clear();
  const std::int64_t roots = m.Call(u"TVEProtocols.|GetResourceLocations[0]").Int;
  // The script must see exactly as many resource roots as the host has.
  const std::int32_t count = VEResourceRoots().GetCount();
  EXPECT_EQ(m.Call(u"TVEURLList.|GetCount[0]", {A::Tagged(A::Object, roots)}).Int, count);
  for (const char16_t* key : {u"TVEURLList.Add[0]", u"TVEURLList.Clear[0]"}) {
    m.errors.clear();
    // The two mutators need different arguments.
    if (S(key) == u"TVEURLList.Add[0]") m.Call(key, {A::Tagged(A::Object, roots), A::Ref(&rec)});
    else m.Call(key, {A::Tagged(A::Object, roots)});
    // Each mutator raises "Access denied" and leaves the host's root count unchanged.
    EXPECT_EQ(m.LastError(), "EStreamError: Access denied") << EncodeUTF8(key);
    EXPECT_EQ(VEResourceRoots().GetCount(), count);
  }
}

TEST(ScriptApiFoundation, FileManagerOpensThroughTheScriptFilePolicy) {
  auto& log = vesk::testing::CapturedLog::Get();
  ScriptRoot root;
  UrlImage image;
  Machine m(image);
  // Builds the argument list from a UTF-8 URL and any extra flags, and returns the stream handle,
  // or 0.
  auto open = [&](const char16_t* key, const std::string& url, std::vector<A> more = {}) {
    std::vector<A> args{A::Text(DecodeUTF8(url))};
    args.insert(args.end(), more.begin(), more.end());
    return m.Call(key, args).Int;
  };
  auto errorLines = [&] {
    std::vector<std::string> errors;
    // Keeps only error-level lines, those starting "3|", the same format the logger test shows.
    for (const std::string& line : log.Take())
      if (line.starts_with("3|")) errors.push_back(line);
    return errors;
  };
  // Drains lines logged before the calls under test.
  errorLines();
  // Without "://" the empty record: nil, no error logged.
  EXPECT_EQ(open(u"TVEFileManager.OpenRead[3]", "no scheme here", {A::Int32(0)}), 0);
  // Text without "://" gives nil and logs nothing.
  EXPECT_TRUE(errorLines().empty());
  // With the report flag an unknown scheme logs its error line.
  EXPECT_EQ(open(u"TVEFileManager.OpenRead[2]", "nosuch:///y/z", {A::Int32(0), A::Int32(1)}), 0);
  // With the second flag set to 1, the unknown scheme logs one error line that names the URL.
  EXPECT_EQ(errorLines(), (std::vector<std::string>{"3|TVEProtocols|no protocol handler found for nosuch:///y/z"}));

  // File URLs for the file inside the root and the file outside it.
  const std::string inside = TVEURLHelper::FromPath(root.dir / "inside.txt").ToString();
  const std::string outside = TVEURLHelper::FromPath(root.outside).ToString();
  const std::int64_t stream = open(u"TVEFileManager.OpenRead[3]", inside, {A::Int32(0)});
  ASSERT_NE(stream, 0) << m.LastError();
  // The stream holds the 6 bytes of "inside".
  EXPECT_EQ(m.Call(u"TStream.GetSize[0]", {A::Tagged(A::Object, stream)}).Int, 6);
  // Outside the roots, or written through "resource": nil, no file touched.
  EXPECT_EQ(open(u"TVEFileManager.OpenRead[3]", outside, {A::Int32(0)}), 0);
  // Outside the root, opening for write also gives nil, and so does writing through the resource
  // scheme.
  EXPECT_EQ(open(u"TVEFileManager.OpenWrite[1]", outside), 0);
  EXPECT_EQ(open(u"TVEFileManager.OpenWrite[1]", "resource:///written.txt"), 0);
  // The outside file still holds its 7 bytes, so no open truncated it.
  EXPECT_EQ(std::filesystem::file_size(root.outside), 7u);
  // A new file inside the root can be created for writing.
  const std::int64_t written = open(u"TVEFileManager.OpenWrite[1]", TVEURLHelper::FromPath(root.dir / "new.txt").ToString());
  EXPECT_NE(written, 0);
  EXPECT_TRUE(std::filesystem::exists(root.dir / "new.txt"));
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // Frees both streams the script opened.
  for (std::int64_t s : {stream, written}) m.Call(u"TExternalObject.Free[0]", {A::Tagged(A::Object, s)});
}

// A script timer on an injected perf timer fires its event on the ticks that reach its interval,
// and survives the perf timer being freed by the host.
TEST(ScriptApiFoundation, TimerEventCallsTheScriptOnTheDrivingTicks) {
  UrlImage image;
  Machine m(image);
  std::int64_t counter = 0;
  // Held by a unique_ptr so the host can free it before the machine ends.
  auto perf = std::make_unique<TVEWinPerfTimer>([&] { return counter; }, 1000);
  perf->Start();
  const A Perf = A::Tagged(A::Object, m.rt.Data()->HandleOfHostObject(perf.get(), &VeskApiClasses::PerfTimer));
  const std::int64_t timer = m.Call(u"TVETimer.Create[0]", {Perf}).Int;
  const A Timer = A::Tagged(A::Object, timer);
  // A new timer's interval is 1 second.
  EXPECT_EQ(m.Call(u"TVETimer.|GetInterval[0]", {Timer}).Float, 1.0);
  m.Call(u"TVETimer.|SetInterval[0]", {Timer, A::Real(0.25)});
  const TQelNativeCallRecord* record = m.rt.GetMethodPointer(m.pe->Metas().GetItem(m.metas.at(u"OnTimerFired[0]")), 0);
  const TQelNativeMethodPointer pointer{static_cast<std::uint32_t>(m.metas.at(u"OnTimerFired[0]") + 1), record->Handle};
  // Sets the script event on the timer handle. Reading it back must give the same code and data.
  VeskApiEvents::SetOnTimer(*m.rt.Data(), static_cast<std::uint32_t>(timer), pointer);
  const TQelNativeMethodPointer read = VeskApiEvents::GetOnTimer(*m.rt.Data(), static_cast<std::uint32_t>(timer));
  EXPECT_EQ(std::make_pair(read.Code, read.Data), std::make_pair(pointer.Code, pointer.Data));
  m.Call(u"TVETimer.|SetEnabled[0]", {Timer, A::Int32(1)});
  // Enabled reads back as 1 after being set.
  EXPECT_EQ(m.Call(u"TVETimer.|GetEnabled[0]", {Timer}).Int, 1);
  TimerSenders().clear();
  // 0.1 s a tick: the event at 0.3 s and 0.6 s (late ticks are not made up).
  for (int i = 0; i < 6; ++i) {
    counter += 100;
    // Each tick advances 0.1 s. Over 0.6 s with an interval of 0.25 the event fires twice, at 0.3
    // and 0.6, as the comment above says.
    m.Call(u"TVEPerfTimer.Tick[0]", {Perf});
  }
  // Both calls pass the timer's own handle as sender.
  EXPECT_EQ(TimerSenders(), (std::vector<std::uint32_t>{static_cast<std::uint32_t>(timer), static_cast<std::uint32_t>(timer)}));
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // The engine frees the perf timer first: the script's handle goes stale, the timer stays usable.
  perf.reset();
  m.Call(u"TVEPerfTimer.Tick[0]", {Perf});
  // The host freed the perf timer, so its handle raises.
  EXPECT_NE(m.LastError().find("EQelRunTimeError"), std::string::npos) << m.LastError();
  m.errors.clear();
  // The timer itself is still usable: it can be disabled and freed with no error.
  m.Call(u"TVETimer.|SetEnabled[0]", {Timer, A::Int32(0)});
  m.Call(u"TExternalObject.Free[0]", {Timer});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

// Input handlers ---------------------------------------------------------------------------

namespace api_types_test {

constexpr char16_t kKeyEvents[] = u"Test.KeyEvents";
// Each fired key event recorded as sender, shift state and key.
std::vector<std::array<std::int32_t, 3>>& KeysFired() {
  static std::vector<std::array<std::int32_t, 3>> fired;
  return fired;
}
void OnKeyFired(std::uint32_t sender, std::int32_t shift, std::int32_t key) {
  KeysFired().push_back({static_cast<std::int32_t>(sender), shift, key});
}
constexpr TQelMethodRow kKeyEventRows[] = {QelRoutine<&OnKeyFired>(u"OnKeyFired[0]")};
const TQelModuleTable kKeyEventTable{kKeyEvents, kKeyEventRows, {}, {}};

struct HandlerImage : Image {
  HandlerImage() {
    const P O{qvObject}, Flag{qvByte};
    // Declares the handler keys and the key-event routine under the test's own module.
    External(u"TVENotifyEventHandler.Create[0]", {}, qvObject)
        .External(u"TVEEventHandler.RegisterHandler[0]", {O})
        .External(u"TVEEventHandler.UnregisterHandler[0]", {O})
        .External(u"TVEEventHandler.|GetEnabled[0]", {O}, qvByte)
        .External(u"TVEEventHandler.|SetEnabled[0]", {O, Flag})
        .External(u"TExternalObject.Free[0]", {O}, 0, u"System")
        .External(u"OnKeyFired[0]", {O, I, I}, 0, kKeyEvents);
    // Once-per-process registration of the key-event unit, as in XmlImage.
    static const bool registered = [] {
      vesk::test::RegisterTestUnit(kKeyEvents, [](TQelRunAccess& a) { QelBindMethodTable(a, kKeyEventTable); });
      return true;
    }();
    (void)registered;
  }
};

// A handler made by the script, its OnKeyDown on OnKeyFired.
std::uint32_t MakeKeyHandler(Machine& m) {
  // A new handler made by the script; its handle is narrowed to 32 bits.
  const auto h = static_cast<std::uint32_t>(m.Call(u"TVENotifyEventHandler.Create[0]").Int);
  const TQelNativeCallRecord* record = m.rt.GetMethodPointer(m.pe->Metas().GetItem(m.metas.at(u"OnKeyFired[0]")), 0);
  const TQelNativeMethodPointer pointer{static_cast<std::uint32_t>(m.metas.at(u"OnKeyFired[0]") + 1), record->Handle};
  // Puts OnKeyFired on the handler's OnKeyDown slot, and reads it back to confirm the code and
  // data.
  VeskApiEvents::SetHandlerEvent<&TVENotifyEventHandler::OnKeyDown>(*m.rt.Data(), h, pointer);
  const TQelNativeMethodPointer read =
      VeskApiEvents::GetHandlerEvent<&TVENotifyEventHandler::OnKeyDown>(*m.rt.Data(), h);
  EXPECT_EQ(std::make_pair(read.Code, read.Data), std::make_pair(pointer.Code, pointer.Data));
  // Setting OnKeyDown must leave OnKeyUp empty.
  EXPECT_EQ(VeskApiEvents::GetHandlerEvent<&TVENotifyEventHandler::OnKeyUp>(*m.rt.Data(), h).Code, 0u);
  return h;
}

void PressKey(std::uint16_t key) {
  // The process-wide handler list.
  TVEEventHandlers& list = TVEEventHandlers::Instance();
  for (std::int32_t i = 0; i < list.Count(); ++i) {
    TKeyEventData e;
    e.Key = key;
    // Calls KeyDown directly on every listed handler with only Key set. The shift value the event
    // reports comes from the list.
    list.Item(i)->KeyDown(e);
  }
}

}  // namespace api_types_test

// Ownership of script-made handlers as they move in and out of the global list, and what happens
// to them when the run time ends.
TEST(ScriptApiFoundation, RegisteredHandlersBelongToTheGlobalList) {
  TVEEventHandlers& list = TVEEventHandlers::Instance();
  // The global list starts empty. ShiftState 4 is the shift value that the key events then report.
  list.Clear();
  list.ShiftState = 4;
  KeysFired().clear();
  {
    HandlerImage image;
    Machine m(image);
    const std::uint32_t h = MakeKeyHandler(m);
    const A H = A::Tagged(A::Object, h);
    // A new handler is enabled; the setter turns it off.
    EXPECT_EQ(m.Call(u"TVEEventHandler.|GetEnabled[0]", {H}).Int, 1);
    m.Call(u"TVEEventHandler.|SetEnabled[0]", {H, A::Int32(0)});
    EXPECT_EQ(m.Call(u"TVEEventHandler.|GetEnabled[0]", {H}).Int, 0);

    // Handed to the list: it fires there, and Free is refused while it owns it.
    m.Call(u"TVEEventHandler.RegisterHandler[0]", {H});
    m.Call(u"TVEEventHandler.RegisterHandler[0]", {H});  // once only
    // Registering the same handler twice still adds it only once.
    ASSERT_EQ(list.Count(), 1);
    PressKey(65);
    // One event with sender h, the list's shift state 4, and key 65.
    EXPECT_EQ(KeysFired(), (std::vector<std::array<std::int32_t, 3>>{{static_cast<std::int32_t>(h), 4, 65}}));
    EXPECT_TRUE(m.errors.empty()) << m.LastError();
    m.Call(u"TExternalObject.Free[0]", {H});
    // While the list owns the handler, Free is refused with an invalid-pointer error and the list
    // keeps it.
    EXPECT_NE(m.LastError().find("EInvalidPointer"), std::string::npos) << m.LastError();
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(m.Call(u"TVEEventHandler.|GetEnabled[0]", {H}).Int, 0) << "the same handle, still working";

    // Taken back: the script frees it, the handle goes stale.
    m.errors.clear();
    // Unregistering gives the handler back to the script, which may then free it; after that its
    // handle raises.
    m.Call(u"TVEEventHandler.UnregisterHandler[0]", {H});
    EXPECT_EQ(list.Count(), 0);
    m.Call(u"TExternalObject.Free[0]", {H});
    EXPECT_TRUE(m.errors.empty()) << m.LastError();
    m.Call(u"TVEEventHandler.|GetEnabled[0]", {H});
    EXPECT_NE(m.LastError().find("EQelRunTimeError"), std::string::npos) << m.LastError();

    // The list frees a registered handler: the script's handle goes stale.
    m.errors.clear();
    const A Gone = A::Tagged(A::Object, MakeKeyHandler(m));
    m.Call(u"TVEEventHandler.RegisterHandler[0]", {Gone});
    // Clear frees the handlers the list owns, so this handle goes stale too.
    list.Clear();
    m.Call(u"TVEEventHandler.|GetEnabled[0]", {Gone});
    EXPECT_NE(m.LastError().find("EQelRunTimeError"), std::string::npos) << m.LastError();

    // Registered when the run time ends (below): the list keeps it, silenced.
    m.Call(u"TVEEventHandler.RegisterHandler[0]", {A::Tagged(A::Object, MakeKeyHandler(m))});
    // Never registered, so the run time's teardown frees it.
    m.Call(u"TVENotifyEventHandler.Create[0]");  // never registered: the run time frees it
  }
  // The block above ended the run time. Only the handler still registered is left in the list.
  ASSERT_EQ(list.Count(), 1);
  KeysFired().clear();
  PressKey(66);
  // A key press reaches the surviving handler, but no script event fires.
  EXPECT_TRUE(KeysFired().empty());
  // Restores the global list for later tests.
  list.Clear();
  list.ShiftState = 0;
}

// Linked lists ---------------------------------------------------------------------------

namespace api_types_test {

constexpr char16_t kListEvents[] = u"Test.LinkedListEvents";
// Data values seen by the enumeration callbacks, in call order.
std::vector<std::uint32_t>& ListSeen() {
  static std::vector<std::uint32_t> seen;
  return seen;
}
// Stops at the data 2.
void Visit(std::uint32_t, std::uint32_t data, TQelVar<std::uint8_t> continueFlag) {
  ListSeen().push_back(data);
  // Setting the by-reference flag to 0 stops the enumeration after this call.
  if (data == 2) continueFlag.Set(0);
}
vesk::TVELinkedList*& PrunedList() {
  // Lets the free function Prune reach the list being enumerated.
  static vesk::TVELinkedList* list = nullptr;
  return list;
}
// Removes the data it visits, and with 1 the data 2 after it.
void Prune(std::uint32_t, std::uint32_t data, TQelVar<std::uint8_t>) {
  ListSeen().push_back(data);
  // Removes the data being visited. When that is 1, it also removes 2, the next node, so the walk
  // must carry on at the node after both.
  PrunedList()->Remove(reinterpret_cast<void*>(static_cast<std::uintptr_t>(data)));
  if (data == 1) PrunedList()->Remove(reinterpret_cast<void*>(std::uintptr_t{2}));
}
// Binds both callbacks under the test's list-events module.
constexpr TQelMethodRow kListEventRows[] = {QelRoutine<&Visit>(u"Visit[0]"), QelRoutine<&Prune>(u"Prune[0]")};
const TQelModuleTable kListEventTable{kListEvents, kListEventRows, {}, {}};

}  // namespace api_types_test

// Linked list nodes as script pointers, enumerators, host-driven enumeration with early stop and
// removal, and stale node handles.
TEST(ScriptApiFoundation, LinkedListsNodesAndEnumeration) {
  Image image;
  const P O{qvObject}, Ptr{qvPointer};
  image.External(u"TVELinkedList.Create[0]", {}, qvObject)
      .External(u"TVELinkedList.Add[0]", {O, Ptr}, qvPointer)
      .External(u"TVELinkedList.AddFirst[0]", {O, Ptr}, qvPointer)
      .External(u"TVELinkedList.First[0]", {O}, qvPointer)
      .External(u"TVELinkedList.Next[0]", {O, Ptr}, qvPointer)
      .External(u"TVELinkedList.RemoveEntity[0]", {O, Ptr}, qvByte)
      .External(u"TVELinkedList.|GetItems[0]", {O, I}, qvPointer)
      .External(u"TVELinkedList.|GetCount[0]", {O}, qvInteger)
      .External(u"TVELinkedList.GetEnumerator[0]", {O}, qvObject)
      .External(u"TVELinkedListEnumerator.Create[0]", {O}, qvObject)
      .External(u"TVELinkedListEnumerator.MoveNext[0]", {O}, qvByte)
      .External(u"TVELinkedListEnumerator.|GetCurrent[0]", {O}, qvPointer)
      .External(u"TExternalObject.Free[0]", {O}, 0, u"System")
      .External(u"Visit[0]", {O, Ptr, P{qvByte | 0x80}}, 0, kListEvents)
      .External(u"Prune[0]", {O, Ptr, P{qvByte | 0x80}}, 0, kListEvents);
  // Registered once per process from inside the test, since the list-events unit is used only
  // here.
  static const bool registered = [] {
    vesk::test::RegisterTestUnit(kListEvents, [](TQelRunAccess& a) { QelBindMethodTable(a, kListEventTable); });
    return true;
  }();
  (void)registered;
  Machine m(image);
  const std::int64_t list = m.Call(u"TVELinkedList.Create[0]").Int;
  const A L = A::Tagged(A::Object, list);
  // Pointer arguments carry raw data words; the list stores them as item data.
  auto ptr = [](std::int64_t v) { return A::Tagged(A::Pointer, v); };
  for (std::int64_t data : {1, 2, 3}) m.Call(u"TVELinkedList.Add[0]", {L, ptr(data)});
  // AddFirst puts 9 before 1, 2, 3 and returns its node, which becomes the head.
  const std::int64_t head = m.Call(u"TVELinkedList.AddFirst[0]", {L, ptr(9)}).Int;
  EXPECT_EQ(m.Call(u"TVELinkedList.First[0]", {L}).Int, head);
  // Add and AddFirst return node pointers, and Next takes a node. Items by index, below, return
  // the data instead.
  const std::int64_t second = m.Call(u"TVELinkedList.Next[0]", {L, ptr(head)}).Int;
  EXPECT_NE(second, 0);
  // Index 1 holds the data 1. Index 9 lies past the four items and gives 0 without an error.
  EXPECT_EQ(m.Call(u"TVELinkedList.|GetItems[0]", {L, A::Int32(1)}).Int, 1);
  EXPECT_EQ(m.Call(u"TVELinkedList.|GetItems[0]", {L, A::Int32(9)}).Int, 0);

  // An enumerator walks the data; nil for its list is the host's error.
  const A E = A::Tagged(A::Object, m.Call(u"TVELinkedList.GetEnumerator[0]", {L}).Int);
  std::vector<std::int64_t> walked;
  while (m.Call(u"TVELinkedListEnumerator.MoveNext[0]", {E}).Int) walked.push_back(m.Call(u"TVELinkedListEnumerator.|GetCurrent[0]", {E}).Int);
  // The enumerator yields the data in list order, head first.
  EXPECT_EQ(walked, (std::vector<std::int64_t>{9, 1, 2, 3}));
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  m.Call(u"TVELinkedListEnumerator.Create[0]", {A::Tagged(A::Object, 0)});
  // Making an enumerator for a nil list raises the host's "List must not be nil".
  EXPECT_NE(m.LastError().find("List must not be nil"), std::string::npos) << m.LastError();
  m.errors.clear();

  // Enumerate stops when the callback clears its flag and counts the calls.
  auto pointerTo = [&](const std::u16string& name) {
    const TQelNativeCallRecord* record = m.rt.GetMethodPointer(m.pe->Metas().GetItem(m.metas.at(name)), 0);
    EXPECT_NE(record, nullptr);
    // Falls back to 0 when the call record is missing, so the EXPECT above reports the failure
    // instead of a crash.
    return TQelNativeMethodPointer{static_cast<std::uint32_t>(m.metas.at(name) + 1), record ? record->Handle : 0};
  };
  const TQelNativeMethodPointer visit = pointerTo(u"Visit[0]");
  ListSeen().clear();
  // Forward, the walk visits 9, 1, 2 and stops at 2, and the return value counts the 3 calls.
  EXPECT_EQ(VeskApiEvents::EnumerateList(*m.rt.Data(), static_cast<std::uint32_t>(list), visit, false), 3);
  EXPECT_EQ(ListSeen(), (std::vector<std::uint32_t>{9, 1, 2}));
  ListSeen().clear();
  // With true the walk runs backward: 3, then 2 stops it, for 2 calls.
  EXPECT_EQ(VeskApiEvents::EnumerateList(*m.rt.Data(), static_cast<std::uint32_t>(list), visit, true), 2);
  EXPECT_EQ(ListSeen(), (std::vector<std::uint32_t>{3, 2}));
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // A callback that removes the data it is given and the next one walks on
  // from the node after them.
  const std::int64_t copy = m.Call(u"TVELinkedList.Create[0]").Int;
  // A second list with the same data, so Prune can empty it without touching L.
  for (std::int64_t data : {9, 1, 2, 3}) m.Call(u"TVELinkedList.Add[0]", {A::Tagged(A::Object, copy), ptr(data)});
  PrunedList() = VeskObject<vesk::TVELinkedList>(*m.rt.Data(), static_cast<std::uint32_t>(copy));
  const TQelNativeMethodPointer prune = pointerTo(u"Prune[0]");
  ListSeen().clear();
  // Pruning 9 removes it. At 1 the callback removes 1 and 2, and the walk goes on at 3, for three
  // calls: 9, 1, 3.
  EXPECT_EQ(VeskApiEvents::EnumerateList(*m.rt.Data(), static_cast<std::uint32_t>(copy), prune, false), 3);
  EXPECT_EQ(ListSeen(), (std::vector<std::uint32_t>{9, 1, 3}));
  EXPECT_EQ(PrunedList()->Count(), 0);
  // Clears the static so no later call can use the list after the run time frees it.
  PrunedList() = nullptr;
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // A removed node's handle is stale; a node of no list is not removed.
  EXPECT_EQ(m.Call(u"TVELinkedList.RemoveEntity[0]", {L, ptr(head)}).Int, 1);
  // After RemoveEntity, the head node's handle raises when passed to Next.
  m.Call(u"TVELinkedList.Next[0]", {L, ptr(head)});
  EXPECT_NE(m.LastError().find("EQelRunTimeError"), std::string::npos) << m.LastError();
  m.errors.clear();
  // Three items remain after removing the head.
  EXPECT_EQ(m.Call(u"TVELinkedList.|GetCount[0]", {L}).Int, 3);
  // Freeing the list: its enumerator and nodes go stale.
  m.Call(u"TExternalObject.Free[0]", {L});
  // Freeing the list also frees its enumerator, whose handle now raises.
  m.Call(u"TVELinkedListEnumerator.MoveNext[0]", {E});
  EXPECT_NE(m.LastError().find("EQelRunTimeError"), std::string::npos) << m.LastError();
  m.errors.clear();
  // The node handles went with the list.
  m.Call(u"TVELinkedList.Next[0]", {L, ptr(second)});
  EXPECT_FALSE(m.LastError().empty());
}

// A spline's OnChanged event calls the script routine with the spline's own handle as sender.
TEST(ScriptApiFoundation, SplineChangeEventCallsTheScript) {
  UrlImage image;
  // Reuses UrlImage for its OnTimerFired routine and adds the spline keys.
  image.External(u"TVECubicSpline.Create[0]", {}, qvObject)
      .External(u"TVECubicSpline.|GetPoints[0]", {P{qvObject}}, qvObject)
      .External(u"TVECubicSpline.CalculateSplineData[0]", {P{qvObject}})
      .External(u"TVEVectorList.Add[0]", {P{qvObject}, V3}, qvInteger);
  Machine m(image);
  const std::int64_t spline = m.Call(u"TVECubicSpline.Create[0]").Int;
  const TQelNativeCallRecord* record = m.rt.GetMethodPointer(m.pe->Metas().GetItem(m.metas.at(u"OnTimerFired[0]")), 0);
  const TQelNativeMethodPointer pointer{static_cast<std::uint32_t>(m.metas.at(u"OnTimerFired[0]") + 1), record->Handle};
  const auto self = static_cast<std::uint32_t>(spline);
  // No change event is set at first.
  EXPECT_EQ(VeskApiEvents::GetOnChanged(*m.rt.Data(), self).Code, 0u);
  VeskApiEvents::SetOnChanged(*m.rt.Data(), self, pointer);
  EXPECT_EQ(VeskApiEvents::GetOnChanged(*m.rt.Data(), self).Data, pointer.Data);
  TimerSenders().clear();
  TQelAddr v = m.Record(Vec3(1, 2, 3));
  const std::int64_t points = m.Call(u"TVECubicSpline.|GetPoints[0]", {A::Tagged(A::Object, spline)}).Int;
  // The point is added through the list handle. CalculateSplineData then raises the change event
  // one or more times.
  m.Call(u"TVEVectorList.Add[0]", {A::Tagged(A::Object, points), A::Ref(&v)});
  m.Call(u"TVECubicSpline.CalculateSplineData[0]", {A::Tagged(A::Object, spline)});
  EXPECT_FALSE(TimerSenders().empty());
  // Every call carries the spline's handle.
  for (std::uint32_t sender : TimerSenders()) EXPECT_EQ(sender, self);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

// Host objects outlive the run time that wrote their script events: once it
// ended, a spline's change and an entry's destruction call nothing.
TEST(ScriptApiFoundation, HostObjectsCallNoScriptEventAfterTheRunTime) {
  // Both host objects outlive the machine inside the block.
  TVECubicSpline spline;
  auto entry = std::make_unique<TVECollisionSphere>();
  {
    UrlImage image;
    image.External(u"TVECubicSpline.Create[0]", {}, qvObject);
    Machine m(image);
    TQelExecutionData& d = *m.rt.Data();
    const TQelNativeCallRecord* record = m.rt.GetMethodPointer(m.pe->Metas().GetItem(m.metas.at(u"OnTimerFired[0]")), 0);
    const TQelNativeMethodPointer pointer{static_cast<std::uint32_t>(m.metas.at(u"OnTimerFired[0]") + 1), record->Handle};
    // The host's spline under the class a script's spline has.
    const auto made = static_cast<std::uint32_t>(m.Call(u"TVECubicSpline.Create[0]").Int);
    // A handle for the host's spline under the host class of a script-made spline, so the script
    // event can be set on it.
    VeskApiEvents::SetOnChanged(d, d.HandleOfHostObject(&spline, d.HostRef(made).HostClass), pointer);
    // The entry's destroy event uses the same routine.
    VeskApiEvents::SetEntryOnDestroy(d, d.HandleOfHostObject(entry.get(), &VeskApiClasses::CollisionSphere), pointer);
    TimerSenders().clear();
    spline.Points().Add(Vec3(1, 2, 3));
    // While the run time lives, one point added means one call.
    EXPECT_EQ(TimerSenders().size(), 1u);
  }
  TimerSenders().clear();
  spline.Points().Add(Vec3(4, 5, 6));
  entry.reset();
  // After the run time ended, neither a change nor the entry's destruction calls anything.
  EXPECT_TRUE(TimerSenders().empty());
}

namespace api_types_test {
// The test's OnTimerFired(Sender) as a script method pointer.
TQelNativeMethodPointer TimerFiredPointer(Machine& m) {
  // The meta index of the routine; Code is that index plus one.
  const std::int32_t meta = m.metas.at(u"OnTimerFired[0]");
  const TQelNativeCallRecord* record = m.rt.GetMethodPointer(m.pe->Metas().GetItem(meta), 0);
  return {static_cast<std::uint32_t>(meta + 1), record->Handle};
}
// A handle for the host's spline under the class a script's spline has.
std::uint32_t HostSplineHandle(Machine& m, TVECubicSpline& spline) {
  TQelExecutionData& d = *m.rt.Data();
  // A script spline made only to read the host class that script splines have.
  const auto made = static_cast<std::uint32_t>(m.Call(u"TVECubicSpline.Create[0]").Int);
  return d.HandleOfHostObject(&spline, d.HostRef(made).HostClass);
}
}  // namespace api_types_test

// Handlers watch the run time's own life, however often scripts write them:
// writing one again adds nothing to its kept objects.
TEST(ScriptApiFoundation, HandlersWrittenAgainKeepNoMoreHostObjects) {
  // Setting the same events many times must not grow the run time's handle table.
  TVECubicSpline spline;
  TVECollisionSphere entry;
  UrlImage image;
  image.External(u"TVECubicSpline.Create[0]", {}, qvObject);
  Machine m(image);
  TQelExecutionData& d = *m.rt.Data();
  const TQelNativeMethodPointer pointer = TimerFiredPointer(m);
  const std::uint32_t splineHandle = HostSplineHandle(m, spline);
  const std::uint32_t entryHandle = d.HandleOfHostObject(&entry, &VeskApiClasses::CollisionSphere);
  const std::pair<const char*, std::function<void(TQelNativeMethodPointer)>> writes[] = {
      {"spline OnChanged", [&](TQelNativeMethodPointer p) { VeskApiEvents::SetOnChanged(d, splineHandle, p); }},
      {"entry OnDestroy", [&](TQelNativeMethodPointer p) { VeskApiEvents::SetEntryOnDestroy(d, entryHandle, p); }},
  };
  for (const auto& [name, write] : writes) {
    write(pointer);
    // The handle count after one write is the baseline.
    const std::size_t kept = d.Handles().Count();
    for (int i = 0; i < 50; ++i) {
      // Alternately clears and sets the event, 50 times each.
      write({});
      write(pointer);
    }
    EXPECT_EQ(d.Handles().Count(), kept) << name;
  }
  // The last written handler still calls.
  TimerSenders().clear();
  spline.Points().Add(Vec3(1, 2, 3));
  // After all the rewrites, a change still calls exactly once with the spline's handle.
  EXPECT_EQ(TimerSenders(), std::vector<std::uint32_t>{splineHandle});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

// Threads of one run time writing handlers at once all watch the run time's
// own life: nothing is kept for them, and every handler calls.
TEST(ScriptApiFoundation, HandlersWrittenFromThreadsKeepNothing) {
  // Four threads set change events on their own splines in the same run time at once.
  constexpr int kThreads = 4;
  std::array<TVECubicSpline, kThreads> splines;
  UrlImage image;
  image.External(u"TVECubicSpline.Create[0]", {}, qvObject);
  Machine m(image);
  TQelExecutionData& d = *m.rt.Data();
  const TQelNativeMethodPointer pointer = TimerFiredPointer(m);
  std::array<std::uint32_t, kThreads> handles{};
  // Handles are made on this thread, before the threads start, so only the event writes run
  // concurrently.
  for (int i = 0; i < kThreads; ++i) handles[i] = HostSplineHandle(m, splines[i]);
  const std::size_t before = d.Handles().Count();
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      // Twenty writes per thread of the same pointer.
      for (int n = 0; n < 20; ++n) VeskApiEvents::SetOnChanged(d, handles[i], pointer);
    });
  for (std::thread& t : threads) t.join();
  // The writes add no handles.
  EXPECT_EQ(d.Handles().Count(), before);
  TimerSenders().clear();
  for (TVECubicSpline& s : splines) s.Points().Add(Vec3(1, 2, 3));
  // The splines change one after another on this thread, so the senders arrive in array order.
  EXPECT_EQ(TimerSenders(), std::vector<std::uint32_t>(handles.begin(), handles.end()));
}

// Run times live and end apart: ending one silences its handlers only, and a
// run time made after it (its data possibly at the same address) calls again.
TEST(ScriptApiFoundation, EndingOneRunTimeSilencesOnlyItsHandlers) {
  // One machine ends while another lives, and a third is made after the end.
  TVECubicSpline first, second;
  UrlImage image;
  image.External(u"TVECubicSpline.Create[0]", {}, qvObject);
  auto writeOnChanged = [](Machine& m, TVECubicSpline& spline) {
    const std::uint32_t handle = HostSplineHandle(m, spline);
    VeskApiEvents::SetOnChanged(*m.rt.Data(), handle, TimerFiredPointer(m));
    return handle;
  };
  auto ended = std::make_unique<Machine>(image);
  Machine living(image);
  // Only the first machine's handler is tied to first; the second spline's handler belongs to the
  // living machine.
  writeOnChanged(*ended, first);
  const std::uint32_t secondHandle = writeOnChanged(living, second);
  // Ends the first run time. Only first's handler goes silent, as the single call below shows.
  ended.reset();
  TimerSenders().clear();
  first.Points().Add(Vec3(1, 2, 3));
  second.Points().Add(Vec3(1, 2, 3));
  EXPECT_EQ(TimerSenders(), std::vector<std::uint32_t>{secondHandle});

  Machine next(image);
  // The run time made after the end gets a handler on the same spline, and it fires. The ended run
  // time's silence must not carry over even if this one reuses its address.
  const std::uint32_t firstHandle = writeOnChanged(next, first);
  TimerSenders().clear();
  first.Points().Add(Vec3(4, 5, 6));
  EXPECT_EQ(TimerSenders(), std::vector<std::uint32_t>{firstHandle});
  EXPECT_TRUE(living.errors.empty()) << living.LastError();
  EXPECT_TRUE(next.errors.empty()) << next.LastError();
}

namespace api_types_test {
// The keys a text declares: its external methods (overloads counted per
// class and name, in declaration order) and its properties' accessors.
struct Declared {
  // Key strings in the tables' form: Class.Name[n] for methods, Class.|GetName[0] and
  // Class.|SetName[0] for property accessors.
  std::set<std::string> Keys;
  // External methods counted, accessors not.
  int Methods = 0;
};
Declared DeclaredKeys(std::u16string_view text) {
  Declared out;
  std::string cls;
  std::map<std::string, int> overloads;
  std::string decl;
  // Adds keys only for external declarations. The text after the first word of the declaration
  // decides which form applies.
  auto finish = [&] {
    static const std::regex method(R"(^(?:class\s+)?(?:constructor|function|procedure)\s+(\w+))");
    static const std::regex property(R"(^(?:class\s+)?property\s+(\w+))");
    std::smatch m;
    // Declarations that are not external produce no key.
    if (decl.find("external;") == std::string::npos) return;
    if (std::regex_search(decl, m, property)) {
      // A property yields a getter key when " read;" appears and a setter key when " write;"
      // appears.
      if (decl.find(" read;") != std::string::npos) out.Keys.insert(cls + ".|Get" + m[1].str() + "[0]");
      if (decl.find(" write;") != std::string::npos) out.Keys.insert(cls + ".|Set" + m[1].str() + "[0]");
    } else if (std::regex_search(decl, m, method)) {
      // Overloads are numbered in declaration order per class and name. A second "function Foo" in
      // class C gives C.Foo[1].
      const int n = overloads[cls + "." + m[1].str()]++;
      out.Keys.insert(cls + "." + m[1].str() + "[" + std::to_string(n) + "]");
      ++out.Methods;
    }
  };
  // Parsed line by line as UTF-8.
  std::istringstream lines(EncodeUTF8(text));
  // Only classes that derive TExternalObject set the class name used for keys.
  static const std::regex classHead(R"(^\s*(\w+)\s*=\s*class\(TExternalObject\))");
  // A line starting a constructor, function, procedure or property, optionally class-level, begins
  // a new declaration.
  static const std::regex memberHead(R"(^\s*(?:class\s+)?(?:constructor|function|procedure|property)\s)");
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, classHead)) {
      cls = m[1].str();
      continue;
    }
    if (std::regex_search(line, memberHead)) {
      // Ends the previous declaration before starting the next.
      finish();
      // Drops leading spaces, so the anchored patterns in finish match.
      decl = line.substr(line.find_first_not_of(' '));
    } else if (!decl.empty()) {
      // Continuation lines are joined with a space, so a declaration split over lines still
      // matches.
      decl += " " + line;
    }
    // Ended as soon as "external;" appears, and cleared so later lines do not append to it.
    if (decl.find("external;") != std::string::npos) {
      finish();
      decl.clear();
    }
  }
  return out;
}
}  // namespace api_types_test

// Every navigation and debug-draw key in the table must be declared in its text, and every
// declared key must be in the table.
TEST(ScriptApiTypes, NavigationAndDebugDrawTextsDeclareTheirKeysOneToOne) {
  std::set<std::string> navigation, draw;
  for (const TQelMethodRow& row : veskScriptApiTypes::NavigationTable.Methods) {
    const std::string key = EncodeUTF8(row.Key);
    (key.starts_with("TVEDebugDrawManager.") ? draw : navigation).insert(key);
  }
  const Declared text2 = DeclaredKeys(veskScriptApiTypes::GetScriptSource2());
  const Declared text3 = DeclaredKeys(veskScriptApiTypes::GetScriptSource3());
  // The second text has 65 external methods. NavigationTable has 151 rows, 24 of them debug-draw
  // keys, so 127 keys are navigation, of which 127 - 65 = 62 are property accessors.
  EXPECT_EQ(text2.Methods, 65);
  EXPECT_EQ(text2.Keys, navigation);
  EXPECT_EQ(text3.Keys.size(), 24u);
  EXPECT_EQ(text3.Keys, draw);
}

// The four overloads of each debug-draw shape queue it with the right size, lifetime, depth test
// and colour, plus the Locked and Enabled switches.
TEST(ScriptApiTypes, DebugDrawOverloadsQueueWithTheirDefaults) {
  Image image;
  const P B1{qvByte};
  const std::vector<P> lineArgs{V3, V3, V4}, crossArgs{V3, V4}, triArgs{V3, V3, V3, V4};
  struct Shape {
    const char16_t* name;
    std::vector<P> args;
    float defaultSize;
  } shapes[] = {{u"AddLine", lineArgs, 1.0f},   {u"AddCross", crossArgs, 0.3f}, {u"AddSphere", crossArgs, 0.2f},
                {u"AddTriangle", triArgs, 1.0f}, {u"AddAABB", lineArgs, 1.0f}};
  for (const Shape& s : shapes) {
    std::vector<P> args = s.args;
    for (int n = 0; n < 4; ++n) {
      // Declares [n] before pushing the next parameter. [0] has the base arguments, [1] adds a
      // float, [2] a second float, and [3] adds a byte.
      image.External(S(u"TVEDebugDrawManager.") + s.name + u"[" + char16_t(u'0' + n) + u"]", args);
      args.push_back(n < 2 ? F : B1);
    }
  }
  image.External(u"TVEDebugDrawManager.|SetLocked[0]", {B1})
      .External(u"TVEDebugDrawManager.|GetLocked[0]", {}, qvByte)
      .External(u"TVEDebugDrawManager.|SetEnabled[0]", {B1})
      .External(u"TVEDebugDrawManager.|GetEnabled[0]", {}, qvByte);
  Machine m(image);
  // The process-wide manager, emptied so only this test's shapes are counted.
  TVEDebugDrawManager& manager = GetDebugDrawManager();
  manager.Clear();
  // The size a queued shape carries, by its kind.
  auto size = [](const TVEDebugDrawEntity& e) -> float {
    // Each kind keeps its size in a differently named field.
    if (auto* l = dynamic_cast<const TVEDebugDrawLine*>(&e)) return l->Width;
    if (auto* c = dynamic_cast<const TVEDebugDrawCross*>(&e)) return c->Size;
    if (auto* p = dynamic_cast<const TVEDebugDrawSphere*>(&e)) return p->Radius;
    if (auto* t = dynamic_cast<const TVEDebugDrawTriangle*>(&e)) return t->Width;
    if (auto* b = dynamic_cast<const TVEDebugDrawAABB*>(&e)) return b->Width;
    return -1;
  };
  TQelAddr p = m.Record(Vec3(1, 2, 3)), colour = m.Record(Vec4(1, 0, 0, 1));
  for (const Shape& s : shapes) {
    for (int n = 0; n < 4; ++n) {
      SCOPED_TRACE(EncodeUTF8(s.name) + "[" + std::to_string(n) + "]");
      std::vector<A> args;
      // Arguments declared with record size 16 get the colour and all others the point.
      for (const P& a : s.args) args.push_back(A::Ref(a.RecordSize == 16 ? &colour : &p));
      // 2.0 is the size, 5.0 the lifetime, and 0 the depth flag.
      if (n >= 1) args.push_back(A::Real(2.0f));
      if (n >= 2) args.push_back(A::Real(5.0f));
      if (n >= 3) args.push_back(A::Int32(0));
      manager.Clear();
      m.Call(S(u"TVEDebugDrawManager.") + s.name + u"[" + char16_t(u'0' + n) + u"]", args);
      // [3] with DepthEnabled false goes to the overlay; the others keep the depth test.
      const auto& list = n == 3 ? manager.Overlay() : manager.DepthTested();
      // Exactly one shape was queued. [3] with the flag 0 goes to the overlay list, and the other
      // forms to the depth-tested list.
      ASSERT_EQ(list.size(), 1u) << m.LastError();
      EXPECT_EQ((n == 3 ? manager.DepthTested() : manager.Overlay()).size(), 0u);
      // [0] uses the kind's default size, and the forms with a size use 2.
      EXPECT_EQ(size(*list[0]), n == 0 ? s.defaultSize : 2.0f);
      // Only forms [2] and [3] set the lifetime 5; the others leave 0.
      EXPECT_EQ(list[0]->Lifetime, n >= 2 ? 5.0f : 0.0f);
      EXPECT_TRUE(Vec4Equal(list[0]->Colour, Vec4(1, 0, 0, 1)));
    }
  }
  // Locked keeps expired shapes through an update.
  manager.Clear();
  m.Call(u"TVEDebugDrawManager.|SetLocked[0]", {A::Int32(1)});
  // The script setter writes the host field.
  EXPECT_TRUE(manager.Locked);
  EXPECT_EQ(m.Call(u"TVEDebugDrawManager.|GetLocked[0]").Int, 1);
  m.Call(u"TVEDebugDrawManager.AddLine[0]", {A::Ref(&p), A::Ref(&p), A::Ref(&colour)});
  // While locked, a shape with lifetime 0 survives an update of 1 second.
  manager.Update(1.0);
  EXPECT_EQ(manager.DepthTested().size(), 1u);
  m.Call(u"TVEDebugDrawManager.|SetLocked[0]", {A::Int32(0)});
  // Unlocked, the same update removes it.
  manager.Update(1.0);
  EXPECT_EQ(manager.DepthTested().size(), 0u);
  m.Call(u"TVEDebugDrawManager.|SetEnabled[0]", {A::Int32(0)});
  EXPECT_FALSE(manager.Enabled);
  EXPECT_EQ(m.Call(u"TVEDebugDrawManager.|GetEnabled[0]").Int, 0);
  // Re-enabled and cleared, so later tests find the manager on and empty.
  m.Call(u"TVEDebugDrawManager.|SetEnabled[0]", {A::Int32(1)});
  manager.Clear();
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

// The keys AddFourCellStrip calls.
Image& WithMeshKeys(Image& image) {
  const P O{qvObject};
  // Declares the three keys that AddFourCellStrip calls.
  return image.External(u"TVENavMesh.Create[0]", {}, qvObject)
      .External(u"TVENavMesh.AddCell[0]", {O, V3, V3, V3}, qvObject)
      .External(u"TVENavMesh.LinkCells[0]", {O});
}

// A strip of four cells from x = 0 to x = 2, added to the script's mesh and
// linked; the cells' handles.
std::vector<std::int64_t> AddFourCellStrip(Machine& m, std::int64_t mesh) {
  // Four triangles in the y = 0 plane. Each pair fills one unit square, and together they span x
  // from 0 to 2 and z from 0 to 1.
  const TGLVectorf3 corners[4][3] = {{Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 0, 1)},
                                     {Vec3(1, 0, 0), Vec3(1, 0, 1), Vec3(0, 0, 1)},
                                     {Vec3(1, 0, 0), Vec3(2, 0, 0), Vec3(1, 0, 1)},
                                     {Vec3(2, 0, 0), Vec3(2, 0, 1), Vec3(1, 0, 1)}};
  std::vector<std::int64_t> cells;
  for (const auto& c : corners) {
    TQelAddr a = m.Record(c[0]), b = m.Record(c[1]), d = m.Record(c[2]);
    // Each AddCell returns the new cell's handle.
    cells.push_back(
        m.Call(u"TVENavMesh.AddCell[0]", {A::Tagged(A::Object, mesh), A::Ref(&a), A::Ref(&b), A::Ref(&d)}).Int);
  }
  // Links the cells only after all four exist, so neighbours across shared edges can be found.
  m.Call(u"TVENavMesh.LinkCells[0]", {A::Tagged(A::Object, mesh)});
  return cells;
}

// A path finder the script makes on its mesh, standing at `at` with the
// funnel off, and the path it finds to `goal` (its handle and count; 0 when
// none is found).
struct TFoundPath {
  std::int64_t Finder = 0, Path = 0, Count = 0;
};
TFoundPath FindPathWithoutFunnel(Machine& m, std::int64_t mesh, TQelAddr& at, TQelAddr& goal) {
  auto obj = [](std::int64_t h) { return A::Tagged(A::Object, h); };
  TFoundPath found;
  found.Finder = m.Call(u"TVENavMeshPathFinder.Create[0]", {obj(mesh)}).Int;
  // With automatic optimisation off, the path keeps every waypoint, so the counts the callers
  // check stay fixed.
  m.Call(u"TVENavMeshPathFinder.|SetAutoOptimize[0]", {obj(found.Finder), A::Int32(0)});
  m.Call(u"TVENavMeshPathFinder.|SetPosition[0]", {obj(found.Finder), A::Ref(&at)});
  // ComputePath answers 1 on success. On failure the path and count stay 0.
  if (m.Call(u"TVENavMeshPathFinder.ComputePath[0]", {obj(found.Finder), A::Ref(&goal)}).Int != 1) return found;
  found.Path = m.Call(u"TVENavMeshPathFinder.|GetPath[0]", {obj(found.Finder)}).Int;
  found.Count = m.Call(u"TVENavMeshPath.|GetCount[0]", {obj(found.Path)}).Int;
  return found;
}

// An agent moved step by step along its computed path reaches the goal of a four-cell strip, even
// after the script freed the mesh.
TEST(ScriptApiTypes, NavigationAgentWalksAFourCellMesh) {
  Image image;
  const P O{qvObject};
  WithMeshKeys(image)
      .External(u"TVENavMesh.|GetCount[0]", {O}, qvInteger)
      .External(u"TVENavMeshAgent.Create[0]", {O}, qvObject)
      .External(u"TVENavMeshAgent.|SetPosition[0]", {O, V3})
      .External(u"TVENavMeshAgent.|GetPosition[0]", {O, V3})
      .External(u"TVENavMeshAgent.|SetDirection[0]", {O, V3})
      .External(u"TVENavMeshAgent.|GetDirection[0]", {O, V3})
      .External(u"TVENavMeshAgent.|GetWaypointDirection[0]", {O, V3})
      .External(u"TVENavMeshAgent.ComputePath[0]", {O, V3}, qvByte)
      .External(u"TVENavMeshAgent.StartNavigation[0]", {O})
      .External(u"TVENavMeshAgent.Update[0]", {O, V3, F}, qvByte)
      .External(u"TVENavMeshAgent.|GetIsActive[0]", {O}, qvByte)
      .External(u"TVENavMeshAgent.|GetPathFinder[0]", {O}, qvObject)
      .External(u"TVENavMeshPathFinder.|GetPath[0]", {O}, qvObject)
      .External(u"TVENavMeshPath.|GetCount[0]", {O}, qvInteger)
      .External(u"TVENavMeshPath.|GetWaypoint[0]", {O, I}, qvObject)
      .External(u"TExternalObject.Free[0]", {O}, 0, u"System");
  Machine m(image);
  auto obj = [](std::int64_t h) { return A::Tagged(A::Object, h); };
  const std::int64_t mesh = m.Call(u"TVENavMesh.Create[0]").Int;
  ASSERT_NE(mesh, 0) << m.LastError();
  for (std::int64_t cell : AddFourCellStrip(m, mesh)) EXPECT_NE(cell, 0);
  // Four cells after the strip was added.
  EXPECT_EQ(m.Call(u"TVENavMesh.|GetCount[0]", {obj(mesh)}).Int, 4);

  const std::int64_t agent = m.Call(u"TVENavMeshAgent.Create[0]", {obj(mesh)}).Int;
  ASSERT_NE(agent, 0) << m.LastError();
  // Position and direction are stored as given; nothing is recomputed.
  TQelAddr start = m.Record(Vec3(0.2f, 0, 0.2f)), out = m.Record(TGLVectorf3{});
  m.Call(u"TVENavMeshAgent.|SetPosition[0]", {obj(agent), A::Ref(&start)});
  m.Call(u"TVENavMeshAgent.|GetPosition[0]", {obj(agent), A::Ref(&out)});
  // The position reads back exactly as given.
  EXPECT_TRUE(Vec3Equal(m.Read<TGLVectorf3>(out), Vec3(0.2f, 0, 0.2f)));
  TQelAddr odd = m.Record(Vec3(3, 4, 0));
  m.Call(u"TVENavMeshAgent.|SetDirection[0]", {obj(agent), A::Ref(&odd)});
  m.Call(u"TVENavMeshAgent.|GetDirection[0]", {obj(agent), A::Ref(&out)});
  // The direction (3, 4, 0) is not normalised on store.
  EXPECT_TRUE(Vec3Equal(m.Read<TGLVectorf3>(out), Vec3(3, 4, 0)));

  // The script frees its mesh: the agent keeps it alive.
  m.Call(u"TExternalObject.Free[0]", {obj(mesh)});
  const TGLVectorf3 goal = Vec3(1.8f, 0, 0.8f);
  TQelAddr target = m.Record(goal);
  // The goal (1.8, 0, 0.8) lies in the last cell of the strip.
  ASSERT_EQ(m.Call(u"TVENavMeshAgent.ComputePath[0]", {obj(agent), A::Ref(&target)}).Int, 1) << m.LastError();
  const std::int64_t finder = m.Call(u"TVENavMeshAgent.|GetPathFinder[0]", {obj(agent)}).Int;
  const std::int64_t path = m.Call(u"TVENavMeshPathFinder.|GetPath[0]", {obj(finder)}).Int;
  const std::int64_t count = m.Call(u"TVENavMeshPath.|GetCount[0]", {obj(path)}).Int;
  // A path from the first cell to the last has at least start and goal.
  EXPECT_GE(count, 2);
  m.Call(u"TVENavMeshAgent.StartNavigation[0]", {obj(agent)});
  TGLVectorf3 at = Vec3(0.2f, 0, 0.2f);
  int steps = 0;
  // At most 200 updates, so a walk that never finishes fails the test instead of hanging.
  while (m.Call(u"TVENavMeshAgent.|GetIsActive[0]", {obj(agent)}).Int && steps++ < 200) {
    m.Call(u"TVENavMeshAgent.|GetWaypointDirection[0]", {obj(agent), A::Ref(&out)});
    // Moves 0.05 along the waypoint direction, then tells the agent where it is.
    at = Vec3Add(at, Vec3Scale(m.Read<TGLVectorf3>(out), 0.05f));
    TQelAddr next = m.Record(at);
    m.Call(u"TVENavMeshAgent.Update[0]", {obj(agent), A::Ref(&next), A::Real(0.03f)});
  }
  EXPECT_LT(steps, 200);
  // The walk ended within 0.06 of the goal, a little over one step.
  EXPECT_LT(Vec3Distance(at, goal), 0.06f);
  // A waypoint index past the path raises in the script.
  m.errors.clear();
  m.Call(u"TVENavMeshPath.|GetWaypoint[0]", {obj(path), A::Int32(static_cast<std::int32_t>(count))});
  // Index count is one past the last waypoint and raises ERangeError.
  EXPECT_NE(m.LastError().find("ERangeError"), std::string::npos) << m.LastError();
}

TEST(ScriptApiTypes, NavigationRecordsByReferenceAndUncheckedArguments) {
  Image image;
  // Records of 8 bytes (two floats) and of 20 bytes (five 4-byte fields).
  const P O{qvObject}, V2{0, 8}, Cls{0, 20};
  image.External(u"TVENavMesh.Create[0]", {}, qvObject)
      .External(u"TVENavMesh.AddCell[0]", {O, V3, V3, V3}, qvObject)
      .External(u"TVENavMesh.|GetCells[0]", {O, I}, qvObject)
      .External(u"TVENavMesh.Clear[0]", {O})
      .External(u"TVENavMesh.SnapPointToMesh[0]", {O, F, V3, V3})
      .External(u"TVENavMeshPathFinder.Create[0]", {O}, qvObject)
      .External(u"TVENavMeshLine2D.Create[0]", {V2, V2}, qvObject)
      .External(u"TVENavMeshLine2D.Intersect[0]", {O, O, V2}, qvInteger)
      .External(u"TVENavMeshLine2D.|GetLength[0]", {O}, qvSingle)
      .External(u"TVENavMeshCell.ClassifyPathToCell[0]", {O, O, F, Cls})
      .External(u"TVENavMeshCell.|GetWalls[0]", {O, V3})
      .External(u"TVENavMeshCell.|GetCenter[0]", {O, V3});
  Machine m(image);
  auto obj = [](std::int64_t h) { return A::Tagged(A::Object, h); };
  // Intersect[0] writes the point through the reference.
  TQelAddr a = m.Record(TGLVectorf2{-1, 0}), b = m.Record(TGLVectorf2{1, 0}), c = m.Record(TGLVectorf2{0, -1}),
           d = m.Record(TGLVectorf2{0, 1}), hit = m.Record(TGLVectorf2{9, 9});
  const std::int64_t l1 = m.Call(u"TVENavMeshLine2D.Create[0]", {A::Ref(&a), A::Ref(&b)}).Int;
  const std::int64_t l2 = m.Call(u"TVENavMeshLine2D.Create[0]", {A::Ref(&c), A::Ref(&d)}).Int;
  // A segment along the x axis and one along the y axis cross, and the crossing point is written
  // through the reference.
  EXPECT_EQ(m.Call(u"TVENavMeshLine2D.Intersect[0]", {obj(l1), obj(l2), A::Ref(&hit)}).Int,
            static_cast<std::int64_t>(TVELineIntersect::liSegmentsIntersect));
  const TGLVectorf2 point = m.Read<TGLVectorf2>(hit);
  EXPECT_NEAR(point.x, 0, 1e-6);
  // The crossing is at the origin.
  EXPECT_NEAR(point.y, 0, 1e-6);

  const std::int64_t mesh = m.Call(u"TVENavMesh.Create[0]").Int;
  TQelAddr p0 = m.Record(Vec3(0, 0, 0)), p1 = m.Record(Vec3(4, 0, 0)), p2 = m.Record(Vec3(0, 0, 4));
  // A right triangle with legs of 4 along x and z.
  const std::int64_t cell = m.Call(u"TVENavMesh.AddCell[0]", {obj(mesh), A::Ref(&p0), A::Ref(&p1), A::Ref(&p2)}).Int;
  // SnapPointToMesh moves the point through the reference.
  TQelAddr outside = m.Record(Vec3(-1, 5, 1)), snapped = m.Record(TGLVectorf3{});
  // SnapPointToMesh moves the point through its reference and also writes it to the result record,
  // so both hold the same snapped point.
  m.Call(u"TVENavMesh.SnapPointToMesh[0]", {obj(mesh), A::Real(0.01f), A::Ref(&outside), A::Ref(&snapped)});
  const TGLVectorf3 moved = m.Read<TGLVectorf3>(outside);
  EXPECT_FALSE(Vec3Equal(moved, Vec3(-1, 5, 1)));
  EXPECT_TRUE(Vec3Equal(moved, m.Read<TGLVectorf3>(snapped)));
  // The classification record: result, side, cell handle, intersection.
  TQelAddr from = m.Record(TGLVectorf2{1, 1}), to = m.Record(TGLVectorf2{-3, 1}), cls = m.Record(std::array<std::int32_t, 5>{});
  // A motion at z = 1 from x = 1 to x = -3 leaves the cell through its x = 0 wall.
  const std::int64_t motion = m.Call(u"TVENavMeshLine2D.Create[0]", {A::Ref(&from), A::Ref(&to)}).Int;
  m.Call(u"TVENavMeshCell.ClassifyPathToCell[0]", {obj(cell), obj(motion), A::Real(0.001f), A::Ref(&cls)});
  const auto fields = m.Read<std::array<std::int32_t, 5>>(cls);
  // Field 0 is the result, here exiting the cell.
  EXPECT_EQ(fields[0], static_cast<std::int32_t>(TVECellPathResult::prExitingCell)) << m.LastError();
  // Field 2, the cell across the wall, is 0 for a border wall.
  EXPECT_EQ(fields[2], 0);  // a border wall: no cell across
  float ix;
  // Field 3 holds a float. Its bits are copied out to read the crossing's x, which is 0.
  std::memcpy(&ix, &fields[3], 4);
  EXPECT_NEAR(ix, 0, 1e-5);
  // The walls are handles of the cell's own lines.
  TQelAddr walls = m.Record(std::array<std::uint32_t, 3>{});
  m.Call(u"TVENavMeshCell.|GetWalls[0]", {obj(cell), A::Ref(&walls)});
  const auto wall = m.Read<std::array<std::uint32_t, 3>>(walls);
  std::vector<float> lengths;
  // Each wall handle answers its own length.
  for (std::uint32_t w : wall) lengths.push_back(m.Call(u"TVENavMeshLine2D.|GetLength[0]", {obj(w)}).Float);
  std::sort(lengths.begin(), lengths.end());
  // Two legs of 4 and the hypotenuse from (4, 0) to (0, 4), whose length is the square root of 32.
  EXPECT_NEAR(lengths[0], 4, 1e-5);
  EXPECT_NEAR(lengths[2], std::sqrt(32.0f), 1e-5);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();

  // Indices outside the cells raise; nil meshes raise; a cleared mesh's cells and walls go stale.
  struct Bad {
    const char* name;
    std::function<void()> call;
    const char* error;
  } bad[] = {
      {"cell past the count", [&] { m.Call(u"TVENavMesh.|GetCells[0]", {obj(mesh), A::Int32(1)}); }, "ERangeError"},
      {"negative cell", [&] { m.Call(u"TVENavMesh.|GetCells[0]", {obj(mesh), A::Int32(-1)}); }, "ERangeError"},
      {"finder on nil", [&] { m.Call(u"TVENavMeshPathFinder.Create[0]", {obj(0)}); }, "EQelNullReferenceError"},
      {"cleared cell",
       [&] {
         // The clear makes the cell and its walls stale. The next row depends on this one having
         // run.
         m.Call(u"TVENavMesh.Clear[0]", {obj(mesh)});
         m.Call(u"TVENavMeshCell.|GetCenter[0]", {obj(cell), A::Ref(&snapped)});
       },
       "EQelRunTimeError"},
      {"wall of a cleared cell", [&] { m.Call(u"TVENavMeshLine2D.|GetLength[0]", {obj(wall[0])}); }, "EQelRunTimeError"},
  };
  for (const Bad& row : bad) {
    m.errors.clear();
    row.call();
    // Each call raises the error class named in its row.
    EXPECT_NE(m.LastError().find(row.error), std::string::npos) << row.name << ": " << m.LastError();
  }
}

// Waypoints, nodes, heaps and a path finder's path holding cells of a mesh
// the script clears and fills again: each reads nil, never a freed cell; so
// does a waypoint on a cell the script made and freed.
TEST(ScriptApiTypes, NavigationHoldersOfFreedCellsReadNil) {
  // Holders of cells see nil, not freed memory, after their mesh is cleared or a lone cell is
  // freed.
  Image image;
  const P O{qvObject};
  WithMeshKeys(image)
      .External(u"TVENavMesh.Clear[0]", {O})
      .External(u"TVENavMeshCell.Create[1]", {V3, V3, V3}, qvObject)
      .External(u"TVENavMeshWaypoint.Create[1]", {V3, O}, qvObject)
      .External(u"TVENavMeshWaypoint.|GetCell[0]", {O}, qvObject)
      .External(u"TVENavMeshNode.Create[1]", {O, F}, qvObject)
      .External(u"TVENavMeshNode.|GetCell[0]", {O}, qvObject)
      .External(u"TVENavMeshHeap.Create[0]", {}, qvObject)
      .External(u"TVENavMeshHeap.Initialize[0]", {O, I, V3})
      .External(u"TVENavMeshHeap.AddCell[0]", {O, O})
      .External(u"TVENavMeshHeap.|GetTop[0]", {O}, qvObject)
      .External(u"TVENavMeshHeap.|GetIsEmpty[0]", {O}, qvByte)
      .External(u"TVENavMeshPathFinder.Create[0]", {O}, qvObject)
      .External(u"TVENavMeshPathFinder.|SetPosition[0]", {O, V3})
      .External(u"TVENavMeshPathFinder.|SetAutoOptimize[0]", {O, B})
      .External(u"TVENavMeshPathFinder.ComputePath[0]", {O, V3}, qvByte)
      .External(u"TVENavMeshPathFinder.OptimizePath[0]", {O, F})
      .External(u"TVENavMeshPathFinder.|GetPath[0]", {O}, qvObject)
      .External(u"TVENavMeshPath.|GetCount[0]", {O}, qvInteger)
      .External(u"TVENavMeshPath.|GetWaypoint[0]", {O, I}, qvObject)
      .External(u"TVENavMeshPath.FurthestVisibleWayPoint[0]", {O, O, F}, qvObject)
      .External(u"TExternalObject.Free[0]", {O}, 0, u"System");
  Machine m(image);
  auto obj = [](std::int64_t h) { return A::Tagged(A::Object, h); };
  const std::int64_t mesh = m.Call(u"TVENavMesh.Create[0]").Int;
  const std::vector<std::int64_t> cells = AddFourCellStrip(m, mesh);
  TQelAddr at = m.Record(Vec3(0.2f, 0, 0.2f)), goal = m.Record(Vec3(1.8f, 0, 0.8f)), side = m.Record(Vec3(0, 0, 1));
  // A cell made by the script, outside any mesh.
  const std::int64_t lone = m.Call(u"TVENavMeshCell.Create[1]", {A::Ref(&at), A::Ref(&goal), A::Ref(&side)}).Int;
  const std::int64_t waypoint = m.Call(u"TVENavMeshWaypoint.Create[1]", {A::Ref(&at), obj(cells[1])}).Int;
  const std::int64_t loneWaypoint = m.Call(u"TVENavMeshWaypoint.Create[1]", {A::Ref(&at), obj(lone)}).Int;
  // A node on the third cell with cost 1.
  const std::int64_t node = m.Call(u"TVENavMeshNode.Create[1]", {obj(cells[2]), A::Real(1.0f)}).Int;
  const std::int64_t heap = m.Call(u"TVENavMeshHeap.Create[0]").Int;
  // Initialised with 1 and the goal before the cells go in.
  m.Call(u"TVENavMeshHeap.Initialize[0]", {obj(heap), A::Int32(1), A::Ref(&goal)});
  for (std::int64_t cell : cells) m.Call(u"TVENavMeshHeap.AddCell[0]", {obj(heap), obj(cell)});
  const auto [finder, path, count] = FindPathWithoutFunnel(m, mesh, at, goal);
  // At least 3 waypoints, so indexes 0 and 1 both exist below.
  ASSERT_GE(count, 3) << m.LastError();
  auto cellOf = [&](const char16_t* key, std::int64_t holder) { return m.Call(key, {obj(holder)}).Int; };
  const std::int64_t first = m.Call(u"TVENavMeshPath.|GetWaypoint[0]", {obj(path), A::Int32(0)}).Int;
  EXPECT_NE(cellOf(u"TVENavMeshWaypoint.|GetCell[0]", first), 0);
  // Waypoints and nodes answer the cell they were made with.
  EXPECT_EQ(cellOf(u"TVENavMeshWaypoint.|GetCell[0]", waypoint), cells[1]);
  EXPECT_EQ(cellOf(u"TVENavMeshNode.|GetCell[0]", node), cells[2]);
  ASSERT_TRUE(m.errors.empty()) << m.LastError();

  // Clearing frees the old cells. The refill makes new ones, and freeing the lone cell adds a
  // third case.
  m.Call(u"TVENavMesh.Clear[0]", {obj(mesh)});
  AddFourCellStrip(m, mesh);
  m.Call(u"TExternalObject.Free[0]", {obj(lone)});
  // All three holders now read nil.
  EXPECT_EQ(cellOf(u"TVENavMeshWaypoint.|GetCell[0]", waypoint), 0);
  EXPECT_EQ(cellOf(u"TVENavMeshWaypoint.|GetCell[0]", loneWaypoint), 0);
  EXPECT_EQ(cellOf(u"TVENavMeshNode.|GetCell[0]", node), 0);
  // Every waypoint of the found path reads nil too.
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int64_t w = m.Call(u"TVENavMeshPath.|GetWaypoint[0]", {obj(path), A::Int32(i)}).Int;
    EXPECT_EQ(cellOf(u"TVENavMeshWaypoint.|GetCell[0]", w), 0) << i;
  }
  int popped = 0;
  // The loop runs until the heap is empty, with a cap of 8. Every node read must give nil.
  while (!m.Call(u"TVENavMeshHeap.|GetIsEmpty[0]", {obj(heap)}).Int && popped++ < 8)
    EXPECT_EQ(cellOf(u"TVENavMeshNode.|GetCell[0]", m.Call(u"TVENavMeshHeap.|GetTop[0]", {obj(heap)}).Int), 0);
  // 4, one per added cell: each GetTop here took one node off the heap.
  EXPECT_EQ(popped, 4);
  // Sight from a waypoint without a cell sees nothing: the next waypoint is the furthest.
  const std::int64_t second = m.Call(u"TVENavMeshPath.|GetWaypoint[0]", {obj(path), A::Int32(1)}).Int;
  // From a waypoint without a cell nothing is visible beyond the next waypoint.
  EXPECT_EQ(m.Call(u"TVENavMeshPath.FurthestVisibleWayPoint[0]", {obj(path), obj(first), A::Real(0.001f)}).Int, second);
  m.Call(u"TVENavMeshPathFinder.OptimizePath[0]", {obj(finder), A::Real(0.1f)});
  // Optimising a path whose cells are gone leaves its count unchanged.
  EXPECT_EQ(m.Call(u"TVENavMeshPath.|GetCount[0]", {obj(path)}).Int, count);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // The next search runs on the new cells.
  ASSERT_EQ(m.Call(u"TVENavMeshPathFinder.ComputePath[0]", {obj(finder), A::Ref(&goal)}).Int, 1) << m.LastError();
  const std::int64_t again = m.Call(u"TVENavMeshPath.|GetWaypoint[0]", {obj(path), A::Int32(0)}).Int;
  EXPECT_NE(cellOf(u"TVENavMeshWaypoint.|GetCell[0]", again), 0);
}

// A script's path finder, agent and path on the mesh of a level object (the
// host's) outlive it when the object goes, freed itself or with its parent:
// the mesh then reads nil, nothing is seen and no path is found.
TEST(ScriptApiTypes, NavigationHoldersOfAHostMeshOutliveIt) {
  // Keys of the level-object module, used for a level object that holds a mesh.
  const S objects(veskScriptApiLevel::kObjectsModule);
  Image image;
  const P O{qvObject};
  WithMeshKeys(image)
      .External(u"TVELObject.Create[0]", {O}, qvObject, objects)
      .External(u"TVELObject.Add[0]", {O, O}, qvInteger, objects)
      .External(u"TVELNavMesh.Create[0]", {O}, qvObject, objects)
      .External(u"TVELNavMesh.|GetNavMesh[0]", {O}, qvObject, objects)
      .External(u"TVENavMeshPathFinder.Create[0]", {O}, qvObject)
      .External(u"TVENavMeshPathFinder.|SetPosition[0]", {O, V3})
      .External(u"TVENavMeshPathFinder.|SetAutoOptimize[0]", {O, B})
      .External(u"TVENavMeshPathFinder.ComputePath[0]", {O, V3}, qvByte)
      .External(u"TVENavMeshPathFinder.Warp[0]", {O, V3, F, V3})
      .External(u"TVENavMeshPathFinder.OptimizePath[0]", {O, F})
      .External(u"TVENavMeshPathFinder.|GetPath[0]", {O}, qvObject)
      .External(u"TVENavMeshPath.Create[1]", {O, V3, O, V3, O}, qvObject)
      .External(u"TVENavMeshPath.Add[0]", {O, V3, O}, qvObject)
      .External(u"TVENavMeshPath.FinishPath[0]", {O})
      .External(u"TVENavMeshPath.|GetCount[0]", {O}, qvInteger)
      .External(u"TVENavMeshPath.|GetWaypoint[0]", {O, I}, qvObject)
      .External(u"TVENavMeshPath.|GetOwner[0]", {O}, qvObject)
      .External(u"TVENavMeshPath.FurthestVisibleWayPoint[0]", {O, O, F}, qvObject)
      .External(u"TVENavMeshPath.FurthestVisibleWayPoint[2]", {O, O, F, F, O}, qvObject)
      .External(u"TVENavMeshAgent.Create[0]", {O}, qvObject)
      .External(u"TVENavMeshAgent.|SetPosition[0]", {O, V3})
      .External(u"TVENavMeshAgent.ComputePath[0]", {O, V3}, qvByte)
      .External(u"TVENavMeshAgent.|GetHasPath[0]", {O}, qvByte)
      .External(u"TVENavMeshAgent.|GetNavMesh[0]", {O}, qvObject)
      .External(u"TExternalObject.Free[0]", {O}, 0, u"System");
  Machine m(image);
  auto obj = [](std::int64_t h) { return A::Tagged(A::Object, h); };
  struct Ending {
    const char* name;
    bool withParent;
  } endings[] = {{"object freed", false}, {"parent freed", true}};
  // Once ending with the object itself freed, once with its parent freed.
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    // A navigation object with no parent. Its mesh belongs to the host object, not to the script.
    const std::int64_t nav = m.Call(u"TVELNavMesh.Create[0]", {obj(0)}).Int;
    const std::int64_t mesh = m.Call(u"TVELNavMesh.|GetNavMesh[0]", {obj(nav)}).Int;
    ASSERT_NE(mesh, 0) << m.LastError();
    const std::vector<std::int64_t> cells = AddFourCellStrip(m, mesh);
    TQelAddr at = m.Record(Vec3(0.2f, 0, 0.2f)), goal = m.Record(Vec3(1.8f, 0, 0.8f));
    TQelAddr middle = m.Record(Vec3(1.0f, 0, 0.5f)), out = m.Record(TGLVectorf3{});
    const auto [finder, found, count] = FindPathWithoutFunnel(m, mesh, at, goal);
    ASSERT_GE(count, 3) << m.LastError();
    const std::int64_t own =
        m.Call(u"TVENavMeshPath.Create[1]", {obj(mesh), A::Ref(&at), obj(cells[0]), A::Ref(&goal), obj(cells[3])}).Int;
    m.Call(u"TVENavMeshPath.Add[0]", {obj(own), A::Ref(&middle), obj(cells[1])});
    m.Call(u"TVENavMeshPath.FinishPath[0]", {obj(own)});
    const std::int64_t agent = m.Call(u"TVENavMeshAgent.Create[0]", {obj(mesh)}).Int;
    m.Call(u"TVENavMeshAgent.|SetPosition[0]", {obj(agent), A::Ref(&at)});
    ASSERT_EQ(m.Call(u"TVENavMeshAgent.ComputePath[0]", {obj(agent), A::Ref(&goal)}).Int, 1) << m.LastError();
    // Before the object ends, both holders report the mesh.
    EXPECT_EQ(m.Call(u"TVENavMeshPath.|GetOwner[0]", {obj(own)}).Int, mesh);
    EXPECT_EQ(m.Call(u"TVENavMeshAgent.|GetNavMesh[0]", {obj(agent)}).Int, mesh);
    ASSERT_TRUE(m.errors.empty()) << m.LastError();

    std::int64_t freed = nav;
    if (ending.withParent) {
      // For the parent case, nav is put under a new level object, and that parent is freed
      // instead.
      freed = m.Call(u"TVELObject.Create[0]", {obj(0)}).Int;
      m.Call(u"TVELObject.Add[0]", {obj(freed), obj(nav)});
    }
    m.Call(u"TExternalObject.Free[0]", {obj(freed)});
    for (std::int64_t path : {found, own}) {
      // Both paths report no owner once the mesh is gone.
      EXPECT_EQ(m.Call(u"TVENavMeshPath.|GetOwner[0]", {obj(path)}).Int, 0);
      const std::int64_t first = m.Call(u"TVENavMeshPath.|GetWaypoint[0]", {obj(path), A::Int32(0)}).Int;
      const std::int64_t second = m.Call(u"TVENavMeshPath.|GetWaypoint[0]", {obj(path), A::Int32(1)}).Int;
      // Both sight forms find nothing, so the next waypoint is the furthest visible.
      EXPECT_EQ(m.Call(u"TVENavMeshPath.FurthestVisibleWayPoint[0]", {obj(path), obj(first), A::Real(0.001f)}).Int,
                second);
      EXPECT_EQ(m.Call(u"TVENavMeshPath.FurthestVisibleWayPoint[2]",
                       {obj(path), obj(first), A::Real(0.001f), A::Real(0.1f), obj(0)})
                    .Int,
                second);
    }
    m.Call(u"TVENavMeshPathFinder.OptimizePath[0]", {obj(finder), A::Real(0.1f)});
    // Optimising leaves the path's count unchanged.
    EXPECT_EQ(m.Call(u"TVENavMeshPath.|GetCount[0]", {obj(found)}).Int, count);
    m.Call(u"TVENavMeshPathFinder.Warp[0]", {obj(finder), A::Ref(&middle), A::Real(0.01f), A::Ref(&out)});
    // Warp without a mesh writes the finder's stored position, (0.2, 0, 0.2), to the output.
    EXPECT_TRUE(Vec3Equal(m.Read<TGLVectorf3>(out), Vec3(0.2f, 0, 0.2f)));
    // No path is found without a mesh, for either the finder or the agent.
    EXPECT_EQ(m.Call(u"TVENavMeshPathFinder.ComputePath[0]", {obj(finder), A::Ref(&goal)}).Int, 0);
    EXPECT_EQ(m.Call(u"TVENavMeshAgent.|GetNavMesh[0]", {obj(agent)}).Int, 0);
    EXPECT_EQ(m.Call(u"TVENavMeshAgent.ComputePath[0]", {obj(agent), A::Ref(&goal)}).Int, 0);
    EXPECT_EQ(m.Call(u"TVENavMeshAgent.|GetHasPath[0]", {obj(agent)}).Int, 0);
    EXPECT_TRUE(m.errors.empty()) << m.LastError();
    // Frees the script's holders for this round; nav went with the freed object.
    for (std::int64_t held : {finder, own, agent}) m.Call(u"TExternalObject.Free[0]", {obj(held)});
  }
}

// Each property maker gives its kind, property lists copy on Assign, and the list owns its
// properties.
TEST(ScriptApiComponents, PropertiesAndPropertyLists) {
  Image image;
  const P O{qvObject}, I64{qvInt64}, D{qvDouble}, V2{0, 8}, Q{0, 16}, Pt{0, 8};
  struct Maker {
    const char16_t* key;
    P value;
    std::uint8_t kind;
  } makers[] = {{u"TVEProperty.FromInt[0]", I64, ptInt},          {u"TVEProperty.FromFloat[0]", D, ptFloat},
                {u"TVEProperty.FromBool[0]", B, ptBool},           {u"TVEProperty.FromObject[0]", O, ptPointer},
                {u"TVEProperty.FromPointer[0]", P{qvPointer}, ptPointer}, {u"TVEProperty.FromString[0]", T, ptString},
                {u"TVEProperty.FromVec2[0]", V2, ptVec2},          {u"TVEProperty.FromVec3[0]", V3, ptVec3},
                {u"TVEProperty.FromVec4[0]", V4, ptVec4},          {u"TVEProperty.FromQuaternion[0]", Q, ptQuaternion},
                {u"TVEProperty.FromMatrix3[0]", M3, ptMatrix3},    {u"TVEProperty.FromMatrix4[0]", M4, ptMatrix4},
                {u"TVEProperty.FromPoint[0]", Pt, ptPoint}};
  // Every maker takes a name and one value of its kind.
  for (const Maker& mk : makers) image.External(mk.key, {T, mk.value}, qvObject);
  image.External(u"TVEPropertyList.Create[0]", {}, qvObject)
      .External(u"TVEPropertyList.|GetValue[0]", {O, T}, qvObject)
      .External(u"TVEPropertyList.|GetCount[0]", {O}, qvInteger)
      .External(u"TVEPropertyList.|GetItems[0]", {O, I}, qvObject)
      .External(u"TVEPropertyList.Assign[0]", {O, O})
      .External(u"TVEPropertyList.Clear[0]", {O})
      .External(u"TVEProperty.|GetName[0]", {O}, qvString)
      .External(u"TVEProperty.|GetAsString[0]", {O}, qvString)
      .External(u"TVEProperty.|SetAsVec3[0]", {O, V3})
      .External(u"TVEProperty.|GetAsVec3[0]", {O, V3})
      .External(u"TVEProperty.|GetAsInt[0]", {O}, qvInt64)
      .External(u"TExternalObject.Free[0]", {O}, 0, u"System");
  Machine m(image);
  auto obj = [](std::int64_t h) { return A::Tagged(A::Object, h); };
  // Each maker gives its kind holding the value; FromString("A", "1") is a String "A" holding "1".
  TQelAddr rec = m.Record(TGLMatrixf4{});
  for (const Maker& mk : makers) {
    // Records get a 64-byte zero matrix, large enough for every record kind. Text gets "1", and
    // the lines below override the choice for the remaining kinds.
    A value = mk.value.RecordSize ? A::Ref(&rec) : mk.value.Kind == qvString ? A::Text(u"1") : A::Int32(1);
    if (mk.value.Kind == qvDouble) value = A::Real(1.0);
    if (mk.value.Kind == qvInt64) value = A::I64(1);
    if (mk.value.Kind == qvObject) value = A::Tagged(A::Object, 0);
    if (mk.value.Kind == qvPointer) value = A::Tagged(A::Pointer, 1);
    // Each maker gets the name "A".
    const std::int64_t h = m.Call(mk.key, {A::Text(u"A"), value}).Int;
    ASSERT_NE(h, 0) << EncodeUTF8(mk.key) << ": " << m.LastError();
    // The kind is read from the host property.
    EXPECT_EQ(Host<TVEProperty>(m, h).ValueType(), mk.kind) << EncodeUTF8(mk.key);
    EXPECT_EQ(m.Call(u"TVEProperty.|GetName[0]", {obj(h)}).Text, u"A");
    if (mk.value.Kind == qvString) {
      EXPECT_EQ(m.Call(u"TVEProperty.|GetAsString[0]", {obj(h)}).Text, u"1");
    }
    if (mk.value.Kind == qvInt64 || mk.value.Kind == qvByte) {
      EXPECT_EQ(m.Call(u"TVEProperty.|GetAsInt[0]", {obj(h)}).Int, 1);
    }
    // Each property is freed before the next maker runs.
    m.Call(u"TExternalObject.Free[0]", {obj(h)});
  }

  // Assign from two properties into five leaves two duplicates.
  const std::int64_t two = m.Call(u"TVEPropertyList.Create[0]").Int, five = m.Call(u"TVEPropertyList.Create[0]").Int;
  // Reading an absent name adds a property, so the lists start with 2 and 5 items.
  for (const char16_t* n : {u"x", u"y"}) m.Call(u"TVEPropertyList.|GetValue[0]", {obj(two), A::Text(n)});
  for (const char16_t* n : {u"a", u"b", u"c", u"d", u"e"}) m.Call(u"TVEPropertyList.|GetValue[0]", {obj(five), A::Text(n)});
  const std::int64_t x = m.Call(u"TVEPropertyList.|GetItems[0]", {obj(two), A::Int32(0)}).Int;
  TQelAddr v = m.Record(Vec3(1, 2, 3)), out = m.Record(TGLVectorf3{});
  m.Call(u"TVEProperty.|SetAsVec3[0]", {obj(x), A::Ref(&v)});
  m.Call(u"TVEPropertyList.Assign[0]", {obj(five), obj(two)});
  // Assign replaces all five items with copies of the two.
  EXPECT_EQ(m.Call(u"TVEPropertyList.|GetCount[0]", {obj(five)}).Int, 2);
  const std::int64_t copy = m.Call(u"TVEPropertyList.|GetItems[0]", {obj(five), A::Int32(0)}).Int;
  // The copy is a distinct object with its own handle, and it holds the vector set on x.
  EXPECT_NE(copy, x);
  m.Call(u"TVEProperty.|GetAsVec3[0]", {obj(copy), A::Ref(&out)});
  EXPECT_TRUE(Vec3Equal(m.Read<TGLVectorf3>(out), Vec3(1, 2, 3)));
  // Index 2 lies past the two items and reads nil.
  EXPECT_EQ(m.Call(u"TVEPropertyList.|GetItems[0]", {obj(five), A::Int32(2)}).Int, 0);  // nil outside
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // A property the list dropped is a run-time error, never freed memory; the list's own Free is refused.
  m.Call(u"TVEPropertyList.Clear[0]", {obj(five)});
  // After Clear, the dropped property's handle raises a run-time error.
  m.Call(u"TVEProperty.|GetName[0]", {obj(copy)});
  EXPECT_NE(m.LastError().find("EQelRunTimeError"), std::string::npos) << m.LastError();
  m.errors.clear();
  m.Call(u"TExternalObject.Free[0]", {obj(x)});
  // x is owned by its list, so Free is refused.
  EXPECT_EQ(m.LastError(), "EInvalidPointer: Invalid pointer operation");
}

// Properties holding a level object or a material hand back the same handle and refuse an object
// of the wrong class.
TEST(ScriptApiComponents, LevelObjectAndMaterialProperties) {
  const P O{qvObject};
  struct Kind {
    const char16_t *from, *get, *set;
    std::uint8_t kind;
  } kinds[] = {{u"TVEProperty.FromLevelObject[0]", u"TVEProperty.|GetAsLevelObject[0]",
                u"TVEProperty.|SetAsLevelObject[0]", ptLevelObject},
               {u"TVEProperty.FromMaterial[0]", u"TVEProperty.|GetAsMaterial[0]", u"TVEProperty.|SetAsMaterial[0]",
                ptMaterial}};
  Image image;
  // Each kind gets a maker, a reader and a writer.
  for (const Kind& k : kinds) image.External(k.from, {T, O}, qvObject).External(k.get, {O}, qvObject).External(k.set, {O, O});
  image.External(u"TVEProperty.Create[0]", {T}, qvObject)
      .External(u"TVEProperty.|SetAsPointer[0]", {O, P{qvPointer}})
      .External(u"TExternalObject.Free[0]", {O}, 0, u"System");
  Machine m(image);
  auto obj = [](std::int64_t h) { return A::Tagged(A::Object, h); };
  // Host objects, handed to the script under their own classes.
  TVELObject level(nullptr);
  TVEMaterial material;
  const std::int64_t handles[] = {QelHostHandle(*m.rt.Data(), &level, VeskApiClasses::LevelObject),
                                  QelHostHandle(*m.rt.Data(), &material, VeskRenderClasses::Material)};
  for (std::size_t i = 0; i < std::size(kinds); ++i) {
    const Kind& k = kinds[i];
    const Kind& other = kinds[1 - i];
    SCOPED_TRACE(EncodeUTF8(k.from));
    // The maker gives the kind holding the object; the reader hands back the same handle.
    const std::int64_t made = m.Call(k.from, {A::Text(u"A"), obj(handles[i])}).Int;
    ASSERT_NE(made, 0) << m.LastError();
    EXPECT_EQ(Host<TVEProperty>(m, made).ValueType(), k.kind);
    // The reader returns the handle given to the maker.
    EXPECT_EQ(m.Call(k.get, {obj(made)}).Int, handles[i]);
    // Read as the other kind it is nil.
    EXPECT_EQ(m.Call(other.get, {obj(made)}).Int, 0);
    // The writer turns any property into the kind; nil clears it.
    const std::int64_t p = m.Call(u"TVEProperty.Create[0]", {A::Text(u"B")}).Int;
    // The writer turns a plain property into this kind; nil clears it.
    m.Call(k.set, {obj(p), obj(handles[i])});
    EXPECT_EQ(Host<TVEProperty>(m, p).ValueType(), k.kind);
    EXPECT_EQ(m.Call(k.get, {obj(p)}).Int, handles[i]);
    m.Call(k.set, {obj(p), obj(0)});
    EXPECT_EQ(m.Call(k.get, {obj(p)}).Int, 0);
    // A script's pointer word is no host object: it reads as nil, never dereferenced.
    m.Call(u"TVEProperty.|SetAsPointer[0]", {obj(p), A::Tagged(A::Pointer, 0x1234)});
    // A pointer word set by the script is not a host object of either kind, so it reads nil.
    EXPECT_EQ(m.Call(k.get, {obj(p)}).Int, 0);
    // An object of the wrong class is refused and the value stays.
    m.Call(k.set, {obj(made), obj(handles[1 - i])});
    // Writing an object of the other class raises EInvalidCast. The line after shows the old value
    // stays.
    EXPECT_NE(m.LastError().find("EInvalidCast"), std::string::npos) << m.LastError();
    m.errors.clear();
    EXPECT_EQ(m.Call(k.get, {obj(made)}).Int, handles[i]);
    for (std::int64_t h : {made, p}) m.Call(u"TExternalObject.Free[0]", {obj(h)});
  }
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

namespace api_types_test {
// A TVEScript program holding class Game.TMover (method OnHit(Obj) asks Obj
// for its component list, which makes one) and the Types keys it calls.
struct ComponentProgram : Image {
  // Meta index of the GetComponents key, which OnHit calls.
  std::int32_t getComponents = 0;
  ComponentProgram() {
    const P O{qvObject};
    // The address where GetComponents' call code goes, taken just before it is declared.
    const std::int32_t getCode = b.Here();
    External(u"TVEComponentObject.|GetComponents[0]", {O}, qvObject);
    // Its meta index, looked up right after it is declared.
    getComponents = metas.at(u"TVEComponentObject.|GetComponents[0]");
    External(u"TVEScriptComponent.SendEvent[0]", {O, T}, qvByte)
        .External(u"TVEScriptComponent.SendEvent[1]", {O, T, O}, qvByte)
        .External(u"TVEScriptComponentList.SendEvent[1]", {O, T, O}, qvByte)
        .External(u"TVEComponentObject.SendEvent[1]", {O, T, O}, qvByte)
        .External(u"ComponentLibrary.|GetInstance[0]", {}, qvObject)
        .External(u"ComponentLibrary.FindComponentWithTag[0]", {T}, qvObject)
        .External(u"ComponentLibrary.FindComponentWithName[0]", {T}, qvObject)
        .External(u"TVEComponentQuery.Create[0]", {}, qvObject)
        .External(u"TVEComponentQuery.FilterAddName[0]", {O, T}, qvObject)
        .External(u"TVEComponentQuery.ClearFilter[0]", {O})
        .External(u"TVEComponentQuery.Execute[0]", {O}, qvObject)
        .External(u"TVEComponentQuery.|GetResult[0]", {O}, qvObject)
        .External(u"TVEComponentQueryResult.|GetCount[0]", {O}, qvInteger);
    // The script classes: TObject in System, and TMover in Game deriving from it, both size 8.
    b.AddClass(u"TObject", u"System", 8);
    b.AddClass(u"TMover", u"Game", 8, "System.TObject");
    const std::int32_t code = b.Here();
    auto after = b.NewLabel();
    // OnHit's body loads its object argument, calls GetComponents at getCode returning to after,
    // drops the result and returns.
    b.Emit(ocPushVarCopy, -1, 0);
    b.EmitJump(ocPushReturn, after, getComponents + 1);
    b.Emit(ocJumpA, getCode);
    b.Bind(after);
    b.Emit(ocPopA);
    b.Emit(ocReturn);
    // Registered as Game's TMover.OnHit, with a signature of two object-kind characters.
    b.AddMethod(u"TMover.OnHit", u"Game", code, std::string(2, static_cast<char>(qvObject)));
    const std::int32_t entry = b.Here();
    b.Emit(ocJumpA, 1);
    // The program's entry jumps to address 1, and both entry slots point at it.
    b.SetEntries(entry, 0, entry);
  }
};
}  // namespace api_types_test

// A compiled script class receives events through components, lists and objects; the library and
// queries are reached from the same script.
TEST(ScriptApiComponents, EventsLibraryAndQueries) {
  // The standard library and the API are registered before loading, so the image's externals bind.
  QelRegisterScriptLibrary();
  VeskRegisterScriptApi();
  ComponentProgram program;
  TVEScript script;
  TMemoryStream s(program.b.Build());
  // The built image is loaded through TVEScript from a memory stream.
  ASSERT_TRUE(script.LoadFromStream(s));
  TQelPE& pe = *script.RunTime().GetProgramImage();
  auto call = [&](const S& key, std::vector<A> args) {
    TQelCallResult r;
    // Calls a key through the script's run time and returns the result record.
    script.Call(pe.Metas().GetItem(program.metas.at(key)), args, r);
    return r;
  };
  auto handle = [&](void* o, const TQelNativeClass& cls) { return A::Tagged(A::Object, script.HostHandle({o, &cls})); };
  TVEComponentObject owner("owner"), target("target"), bare("bare");
  // Two components of the same script class. Only mover gets an instance below, so idle has none.
  auto& mover = static_cast<TVEScriptComponent&>(owner.Components()->AddNoCheck(std::make_unique<TVEScriptComponent>()));
  mover.SetScriptClass("Game.TMover");
  auto& idle = static_cast<TVEScriptComponent&>(owner.Components()->AddNoCheck(std::make_unique<TVEScriptComponent>()));
  idle.SetScriptClass("Game.TMover");
  mover.InitializeComponent(&script, nullptr, &owner);
  ASSERT_TRUE(mover.HasInstance());
  const A self = handle(&mover, VeskApiClasses::ScriptComponent), idleSelf = handle(&idle, VeskApiClasses::ScriptComponent);
  const A targetArg = handle(&target, TVEScript::ComponentObjectClass());

  struct Step {
    const char* name;
    TVEScriptComponent* receiver;
    const char16_t* key;
    const char16_t* event;
    bool result;
    // Counts the methods the component looked up and cached, found ones and misses alike.
    std::int32_t lookups;  // entries in the receiving component's method table after the call
  } steps[] = {
      {"without instance nothing is looked up", &idle, u"TVEScriptComponent.SendEvent[0]", u"OnHit", false, 0},
      {"a one-object method runs with that object", &mover, u"TVEScriptComponent.SendEvent[1]", u"OnHit", true, 1},
      {"a miss is looked up and remembered", &mover, u"TVEScriptComponent.SendEvent[0]", u"OnMissing", false, 2},
      {"a remembered miss is not looked up again", &mover, u"TVEScriptComponent.SendEvent[0]", u"OnMissing", false, 2},
      {"a remembered method runs again", &mover, u"TVEScriptComponent.SendEvent[1]", u"OnHit", true, 2},
      {"a method for one object is not called with none", &mover, u"TVEScriptComponent.SendEvent[0]", u"OnHit", false, 2},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.name);
    std::vector<A> args{st.receiver == &idle ? idleSelf : self, A::Text(st.event)};
    // The [1] forms pass the target object as the method's argument.
    if (std::u16string_view(st.key).ends_with(u"[1]")) args.push_back(targetArg);
    const bool madeBefore = target.Components() != nullptr;
    EXPECT_EQ(call(st.key, args).Int != 0, st.result);
    EXPECT_EQ(st.receiver->Methods().Count(), st.lookups);
    // The method ran with the target: it asked it for its component list.
    if (st.result && !madeBefore) {
      EXPECT_NE(target.Components(), nullptr);
    }
  }
  EXPECT_NE(target.Components(), nullptr);
  {
    // A component freed between two sends: its handle raises in the script
    // from then on, and one made after it (perhaps on the freed memory and
    // handle slot) answers through its own handle.
    std::vector<std::string> errors;
    const auto report = script.RunTime().OnError;
    script.RunTime().OnError = [&](TQelRunTime&, const std::string& cls, const std::string&, const std::u16string&,
                                   std::int32_t) { errors.push_back(cls); };
    auto send = [&](std::uint32_t h) {
      return call(u"TVEScriptComponent.SendEvent[0]", {A::Tagged(A::Object, h), A::Text(u"OnHit")}).Int;
    };
    auto gone = std::make_unique<TVEScriptComponent>();
    const std::uint32_t goneHandle = script.HostHandle({gone.get(), &VeskApiClasses::ScriptComponent});
    // A component without an instance answers false with no error.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(send(goneHandle), 0);
    gone.reset();
    // Once the component is freed, its handle raises one run-time error.
    send(goneHandle);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "EQelRunTimeError");
    auto next = std::make_unique<TVEScriptComponent>();
    const std::uint32_t nextHandle = script.HostHandle({next.get(), &VeskApiClasses::ScriptComponent});
    // The next component gets a different handle, even if it reuses the freed memory.
    EXPECT_NE(nextHandle, goneHandle);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(send(nextHandle), 0);
    send(goneHandle);
    // The old handle still raises, a second error.
    EXPECT_EQ(errors.size(), 2u);
    // An object of another class as the receiver is refused, also once its
    // look-up is remembered.
    const std::uint32_t ownerHandle = script.HostHandle({&owner, &TVEScript::ComponentObjectClass()});
    for (int i = 0; i < 2; ++i) EXPECT_EQ(send(ownerHandle), 0);
    // An object of another class as receiver raises EInvalidCast, also on the second call after
    // the look-up was cached.
    EXPECT_EQ(errors, (std::vector<std::string>{"EQelRunTimeError", "EQelRunTimeError", "EInvalidCast", "EInvalidCast"}));
    script.RunTime().OnError = report;
  }
  // The list and the object forward to every component; the object without components answers false.
  EXPECT_EQ(call(u"TVEScriptComponentList.SendEvent[1]", {handle(owner.Components(), VeskApiClasses::ScriptComponentList),
                                                          A::Text(u"OnHit"), targetArg})
                .Int,
            1);
  // The list and the object forward to their components, and OnHit runs. An object without
  // components answers 0.
  EXPECT_EQ(call(u"TVEComponentObject.SendEvent[1]", {handle(&owner, TVEScript::ComponentObjectClass()), A::Text(u"OnHit"), targetArg}).Int, 1);
  EXPECT_EQ(call(u"TVEComponentObject.SendEvent[1]", {handle(&bare, TVEScript::ComponentObjectClass()), A::Text(u"OnHit"), targetArg}).Int, 0);

  // The process-wide library; tags find nothing; names find the object.
  const std::int64_t lib = call(u"ComponentLibrary.|GetInstance[0]", {}).Int;
  // The library handle points at the process-wide instance.
  EXPECT_EQ(script.RunTime().Data()->HostRef(static_cast<std::uint32_t>(lib)).Object, &TVEComponentLibrary::GetInstance());
  // No component has the tag "target", but the name finds the object.
  EXPECT_EQ(call(u"ComponentLibrary.FindComponentWithTag[0]", {A::Text(u"target")}).Int, 0);
  EXPECT_EQ(script.RunTime().Data()->HostRef(static_cast<std::uint32_t>(call(u"ComponentLibrary.FindComponentWithName[0]", {A::Text(u"target")}).Int)).Object,
            &target);

  // ClearFilter changes nothing: the name filter still holds.
  const std::int64_t query = call(u"TVEComponentQuery.Create[0]", {}).Int;
  const A q = A::Tagged(A::Object, query);
  call(u"TVEComponentQuery.FilterAddName[0]", {q, A::Text(u"target")});
  call(u"TVEComponentQuery.ClearFilter[0]", {q});
  call(u"TVEComponentQuery.Execute[0]", {q});
  const std::int64_t result = call(u"TVEComponentQuery.|GetResult[0]", {q}).Int;
  // The name filter still applies after ClearFilter, so one component matches.
  EXPECT_EQ(call(u"TVEComponentQueryResult.|GetCount[0]", {A::Tagged(A::Object, result)}).Int, 1);
  // Tears down the one initialised component while the script is still alive.
  mover.DestroyComponent();
}

TEST(ScriptApiTypes, ClassTableInTheModulesOrder) {
  // The class table must list the script classes in exactly this order.
  const char16_t* order[] = {
      u"TVEAttribute", u"TVEAttributeList", u"TVEComponentPrefab", u"TVEComponentPrefabList",
      u"TVEComponentPrefabObject", u"TVEComponentPrefabObjectList", u"TVEComponentPrefabObjectLib",
      u"TVEScriptComponent", u"TVEScriptComponentList", u"TVEComponentObject", u"ComponentLibrary", u"TVEVectorList",
      u"TVECubicSpline", u"TVEEventHandler", u"TVENotifyEventHandler", u"TVEFrustum", u"TVESmoothAnimation",
      u"TVEConstMoveAnimation", u"TVESoftMoveAnimation", u"TVEStepAnimation", u"TVELinearStepAnimation",
      u"TVESinusStepAnimation", u"TVEExponentStepAnimation", u"TVECurveStepAnimation", u"TVEBounceStepAnimation",
      u"TVEElasticStepAnimation", u"TVEEaseInOutStepAnimation", u"TVELinkedList", u"TVELinkedListEnumerator",
      u"TVEProperty", u"TVEPropertyList", u"TVEPerfTimer", u"TVETimer", u"TVEURLList", u"TVEXML", u"TVEXMLElem",
      u"TVEXMLElems", u"TVEXMLProp", u"TVEXMLProps", u"TVEXMLNamedElems", u"TVEXMLElemsProlog",
      u"TVEXMLElemComment", u"TVEXMLElemClassic", u"TVEXMLElemCData", u"TVEXMLElemDocType", u"TVEXMLElemText",
      u"TVEXMLElemHeader", u"TVEXMLElemSheet", u"TVEComponentQueryResult", u"TVEComponentQuery", u"TVEResource",
      u"TVENavMeshCell", u"TVENavMeshWaypoint", u"TVENavMesh", u"TVENavMeshDebugInfo", u"TVENavMeshLine2D",
      u"TVENavMeshHeap", u"TVENavMeshPath", u"TVENavMeshNode", u"TVENavMeshPathFinder", u"TVENavMeshAgent",
      u"TVEDebugDrawManager"};
  std::vector<S> names, hosts;
  for (const TQelClassRow& row : veskScriptApiTypes::Table.Classes) {
    names.emplace_back(row.ScriptClass);
    // Host class names are UTF-8 and are decoded for comparing.
    hosts.push_back(DecodeUTF8(row.HostClass->Name));
  }
  // Order and membership must match exactly.
  EXPECT_EQ(names, std::vector<S>(std::begin(order), std::end(order)));
  // Every class on its own host class; ComponentLibrary on TVEComponentLibrary.
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(hosts[i], names[i] == u"ComponentLibrary" ? S(u"TVEComponentLibrary") : names[i]) << EncodeUTF8(names[i]);
}

// Owning and non-owning prefab object lists, prefab list type checks, prefab files under the
// script roots, and the prefab library's base URL.
TEST(ScriptApiComponents, PrefabsListsAndTheLibrary) {
  auto& log = vesk::testing::CapturedLog::Get();
  ScriptRoot root;
  UrlImage image;
  const P O{qvObject}, U{0, 24};
  image.External(u"TVEComponentPrefabObject.Create[0]", {}, qvObject)
      .External(u"TVEComponentPrefabObject.|SetName[0]", {O, T})
      .External(u"TVEComponentPrefabObject.|GetName[0]", {O}, qvString)
      .External(u"TVEComponentPrefabObject.|GetPrefab[0]", {O}, qvObject)
      .External(u"TVEComponentPrefabObject.SaveToXMLFile[0]", {O, U}, qvByte)
      .External(u"TVEComponentPrefabObject.LoadFromXMLFile[0]", {O, U}, qvByte)
      .External(u"TVEComponentPrefabObjectList.Create[0]", {}, qvObject)
      .External(u"TVEComponentPrefabObjectList.Create[1]", {B}, qvObject)
      .External(u"TVEComponentPrefabObjectList.Add[0]", {O, O}, qvByte)
      .External(u"TVEComponentPrefabObjectList.Clear[0]", {O})
      .External(u"TVEComponentPrefabObjectList.|GetCount[0]", {O}, qvInteger)
      .External(u"TVEComponentPrefab.Create[0]", {}, qvObject)
      .External(u"TVEComponentPrefab.|SetScriptClass[0]", {O, T})
      .External(u"TVEComponentPrefabList.Add[0]", {O, O}, qvByte)
      .External(u"TVEComponentPrefabList.|GetCount[0]", {O}, qvInteger)
      .External(u"TVEScriptComponentList.Create[0]", {}, qvObject)
      .External(u"TVEScriptComponent.Create[0]", {}, qvObject)
      .External(u"TVEComponentPrefabObjectLib.Create[0]", {}, qvObject)
      .External(u"TVEComponentPrefabObjectLib.|GetItems[0]", {O, T}, qvObject)
      .External(u"TVEComponentPrefabObjectLib.|GetBaseURL[0]", {O, U})
      .External(u"TVEComponentPrefabObjectLib.|SetBaseURL[0]", {O, U})
      .External(u"TExternalObject.Free[0]", {O}, 0, u"System");
  Machine m(image);
  auto obj = [](std::int64_t h) { return A::Tagged(A::Object, h); };
  auto named = [&](const char16_t* name) {
    // Creates an object and names it, so the saves and reads below have a name to check.
    const std::int64_t o = m.Call(u"TVEComponentPrefabObject.Create[0]").Int;
    m.Call(u"TVEComponentPrefabObject.|SetName[0]", {obj(o), A::Text(name)});
    return o;
  };
  // A list that does not own its objects leaves them alive through Clear; one that owns them frees them.
  for (const bool owns : {false, true}) {
    SCOPED_TRACE(owns ? "owning" : "not owning");
    const std::int64_t list =
        owns ? m.Call(u"TVEComponentPrefabObjectList.Create[1]", {A::Int32(1)}).Int : m.Call(u"TVEComponentPrefabObjectList.Create[0]").Int;
    const std::int64_t a = named(u"a"), b = named(u"b");
    EXPECT_EQ(m.Call(u"TVEComponentPrefabObjectList.Add[0]", {obj(list), obj(a)}).Int, 1);
    EXPECT_EQ(m.Call(u"TVEComponentPrefabObjectList.Add[0]", {obj(list), obj(b)}).Int, 1);
    // Adding the same object twice is refused with 0.
    EXPECT_EQ(m.Call(u"TVEComponentPrefabObjectList.Add[0]", {obj(list), obj(b)}).Int, 0);  // once
    // A listed object the script frees stays whole for a list that does not own it.
    if (!owns) m.Call(u"TExternalObject.Free[0]", {obj(b)});
    // In the non-owning case b was freed by the script, but the list still counts 2.
    EXPECT_EQ(m.Call(u"TVEComponentPrefabObjectList.|GetCount[0]", {obj(list)}).Int, 2);
    EXPECT_TRUE(m.errors.empty()) << m.LastError();
    m.Call(u"TVEComponentPrefabObjectList.Clear[0]", {obj(list)});
    // After Clear, an owning list has freed a, so the read raises and returns empty text. A
    // non-owning list leaves a alive.
    EXPECT_EQ(m.Call(u"TVEComponentPrefabObject.|GetName[0]", {obj(a)}).Text, owns ? u"" : u"a");
    EXPECT_EQ(m.LastError().find("EQelRunTimeError") != std::string::npos, owns) << m.LastError();
    m.errors.clear();
    m.Call(u"TExternalObject.Free[0]", {obj(list)});
  }
  // A prefab list takes the script's prefab over: Free of it is refused afterwards.
  const std::int64_t po = named(u"p");
  // The prefab list belonging to po.
  const std::int64_t prefabs = m.Call(u"TVEComponentPrefabObject.|GetPrefab[0]", {obj(po)}).Int;
  const std::int64_t prefab = m.Call(u"TVEComponentPrefab.Create[0]").Int;
  m.Call(u"TVEComponentPrefab.|SetScriptClass[0]", {obj(prefab), A::Text(u"Game.TMover")});
  // A script component list takes script components only.
  const std::int64_t components = m.Call(u"TVEScriptComponentList.Create[0]").Int;
  const std::int64_t component = m.Call(u"TVEScriptComponent.Create[0]").Int;
  // A script component list refuses a prefab with 0 and accepts a script component.
  EXPECT_EQ(m.Call(u"TVEComponentPrefabList.Add[0]", {obj(components), obj(prefab)}).Int, 0);
  EXPECT_EQ(m.Call(u"TVEComponentPrefabList.Add[0]", {obj(components), obj(component)}).Int, 1);
  EXPECT_EQ(m.Call(u"TVEComponentPrefabList.|GetCount[0]", {obj(components)}).Int, 1);
  // po's own prefab list accepts the prefab and takes it over.
  EXPECT_EQ(m.Call(u"TVEComponentPrefabList.Add[0]", {obj(prefabs), obj(prefab)}).Int, 1);
  EXPECT_EQ(m.Call(u"TVEComponentPrefabList.|GetCount[0]", {obj(prefabs)}).Int, 1);
  m.Call(u"TExternalObject.Free[0]", {obj(prefab)});
  // Once the list owns the prefab, the script's Free is refused.
  EXPECT_EQ(m.LastError(), "EInvalidPointer: Invalid pointer operation");
  m.errors.clear();

  // Files: outside the writable roots nothing is written and the script gets "Access denied".
  auto url = [&](const std::filesystem::path& p) {
    // A 24-byte URL record filled by parsing the path's file URL.
    TQelAddr u = m.Record(std::array<std::uint32_t, 6>{});
    m.Call(u"TVEURL.URL[1]", {A::Text(DecodeUTF8(TVEURLHelper::FromPath(p).ToString())), A::Ref(&u)});
    return u;
  };
  const std::filesystem::path outsideFile = root.dir.parent_path() / (root.dir.filename().string() + "_prefab.xml");
  TQelAddr out = url(outsideFile), in = url(root.dir / "prefab.xml");
  // Saving outside the roots raises "Access denied" and creates no file.
  m.Call(u"TVEComponentPrefabObject.SaveToXMLFile[0]", {obj(po), A::Ref(&out)});
  EXPECT_NE(m.LastError().find("Access denied"), std::string::npos) << m.LastError();
  EXPECT_FALSE(std::filesystem::exists(outsideFile));
  m.errors.clear();
  // Inside the root the save succeeds. Loading into a new object gives back the name "p".
  EXPECT_EQ(m.Call(u"TVEComponentPrefabObject.SaveToXMLFile[0]", {obj(po), A::Ref(&in)}).Int, 1) << m.LastError();
  const std::int64_t back = m.Call(u"TVEComponentPrefabObject.Create[0]").Int;
  EXPECT_EQ(m.Call(u"TVEComponentPrefabObject.LoadFromXMLFile[0]", {obj(back), A::Ref(&in)}).Int, 1) << m.LastError();
  EXPECT_EQ(m.Call(u"TVEComponentPrefabObject.|GetName[0]", {obj(back)}).Text, u"p");

  // The library: an unknown name logs; a base URL outside the roots raises and leaves the old one.
  const std::int64_t lib = m.Call(u"TVEComponentPrefabObjectLib.Create[0]").Int;
  // other is the temporary directory above the root, which lies outside it.
  TQelAddr base = url(root.dir), other = url(root.outside.parent_path()), got = m.Record(std::array<std::uint32_t, 6>{});
  // A base URL inside the root is accepted.
  m.Call(u"TVEComponentPrefabObjectLib.|SetBaseURL[0]", {obj(lib), A::Ref(&base)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  log.Take();
  // An unknown prefab name gives nil and logs "Component Prefab not found".
  EXPECT_EQ(m.Call(u"TVEComponentPrefabObjectLib.|GetItems[0]", {obj(lib), A::Text(u"nope")}).Int, 0);
  bool logged = false;
  for (const std::string& line : log.Take()) logged = logged || line.find("Component Prefab not found") != std::string::npos;
  EXPECT_TRUE(logged);
  m.Call(u"TVEComponentPrefabObjectLib.|SetBaseURL[0]", {obj(lib), A::Ref(&other)});
  // A base URL outside the root raises "Access denied".
  EXPECT_NE(m.LastError().find("Access denied"), std::string::npos) << m.LastError();
  m.Call(u"TVEComponentPrefabObjectLib.|GetBaseURL[0]", {obj(lib), A::Ref(&got)});
  // The base URL read back is still the accepted one.
  EXPECT_EQ(m.Call(u"TVEURL.ToString[0]", {A::Ref(&got)}).Text, m.Call(u"TVEURL.ToString[0]", {A::Ref(&base)}).Text);
}
