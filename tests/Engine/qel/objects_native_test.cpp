// Script objects, records and arrays in running programs, and native calls:
// typed host routines, library routines through libffi and the library loader.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "Engine/qel/QelExecution.h"
#include "Engine/foundation/util/VEStrings.h"
#include "QelImageBuilder.h"

using namespace vesk;
using namespace vesk::test;

namespace {

// Widens a kind constant to the 32-bit operand that ocPushNew takes, keeping its byte value, so
// KS(qvInteger) equals qvInteger.
std::int32_t KS(std::uint8_t k) { return k; }
// Packs two bytes into one operand, f5 in bits 0–7 and f6 in bits 8–15: F(1) is 1 and F(1, 1) is
// 0x101, or 257. The scripts pass F(1) where the operand names a global cell, as the comments
// beside those instructions say.
std::int32_t F(std::uint8_t f5, std::uint8_t f6 = 0) { return f5 | (f6 << 8); }

// Owns everything one run needs: the loaded image, the script heap, the execution data built over
// both, and the context built over the data. The errors member keeps each OnError report as
// "class: message". Member order matters: data refers to *pe and heap, and ctx refers to *data.
// Members are destroyed in reverse order, so the context goes first and the image last.
struct Machine {
  std::unique_ptr<TQelPE> pe;
  TQelScriptHeap heap;
  std::unique_ptr<TQelExecutionData> data;
  std::unique_ptr<TQelExecutionContext> ctx;
  std::vector<std::string> errors;

  // data and ctx are made in the body because their constructors need the loaded image and the
  // heap. The error handler captures this, so a Machine has to stay where it was built; none is
  // copied or moved here.
  explicit Machine(const TQelImageBuilder& b) : pe(b.Load()) {
    data = std::make_unique<TQelExecutionData>(*pe, heap);
    ctx = std::make_unique<TQelExecutionContext>(*data);
    ctx->OnError = [this](TQelExecutionContext&, const std::string& cls, const std::string& msg,
                          const std::u16string&, std::int32_t) { errors.push_back(cls + ": " + msg); };
  }
  // Frees the objects the scripts left alive while the context, data and heap still exist; members
  // are only destroyed after this body has run.
  ~Machine() { ctx->FreeRemainingObjects(); }
  // Looks the meta up by its index in the loaded image and lets the context run it with the given
  // arguments, filling r.
  TQelCallResult Call(std::int32_t meta, std::vector<TQelCallArg> args) {
    TQelCallResult r;
    ctx->Call(pe->Metas().GetItem(meta), args, r);
    return r;
  }
  // Reads the 32-bit word at the heap address held in the Data of cell i. For object, record and
  // array cells that word is the instance, record or array address; for an integer cell it is the
  // value.
  std::uint32_t Word(TQelStack& s, std::int32_t i) { return *heap.At<std::uint32_t>(s.GetItem(i)->Data); }
  // Joins the collected errors, one per line, for the failure messages of EXPECT and ASSERT.
  std::string Errors() const {
    std::string all;
    for (const auto& e : errors) all += e + "\n";
    return all;
  }
};

// Each image begins with two no-op instructions, and the script parts below end with a jump to
// code position 0.
TQelImageBuilder Start() {
  TQelImageBuilder b;
  b.Emit(ocNop);
  b.Emit(ocNop);
  return b;
}

// A class or record type: its size is kept in ParamCount.
TQelEntrySpec TypeSpec(std::uint8_t kind, std::u16string name, std::u16string unit, std::int32_t size) {
  // Fills the part of an entry that every type kind shares; callers then add what only their kind
  // needs, such as fields, a parent or dynamic methods.
  TQelEntrySpec e;
  e.Kind = kind;
  e.Name = std::move(name);
  e.UnitName = std::move(unit);
  e.ParamCount = size;
  return e;
}

// Adds a record type in unit Host and returns its meta index. Fields, when given, are kept in the
// entry's TypeList, as TNamed does with a text field at offset 0.
std::int32_t AddRecordType(TQelImageBuilder& b, std::u16string name, std::int32_t size,
                           std::vector<TQelRTTIEntry> fields = {}) {
  TQelEntrySpec rec = TypeSpec(mkRecord, std::move(name), u"Host", size);
  rec.TypeList = std::move(fields);
  return b.AddMeta(rec);
}

// A script part that makes a record of the type in a new cell and calls the
// method at codePos with it (as its only parameter or as its result); the
// record's cell stays on the stack.
std::int32_t AddCallWithRecord(TQelImageBuilder& b, std::int32_t recordType, std::int32_t method,
                               std::int32_t codePos) {
  const std::int32_t start = b.Here();
  auto after = b.NewLabel();
  // A record cell is pushed, and ocLocalNewRecord gives it a record of recordType before the
  // method is entered.
  b.Emit(ocPushNew, qvRecord);
  b.Emit(ocLocalNewRecord, 0, recordType);
  // The return cell brings control back to after. Its third operand is the called method's meta
  // index plus one, the same form AddCreateAndCall uses with get + 1.
  b.EmitJump(ocPushReturn, after, method + 1);
  // Enters the method by a plain jump to its code, so the method's own ocReturn is what leads back
  // through the return cell pushed above.
  b.Emit(ocJumpA, codePos);
  b.Bind(after);
  // After the return only the record cell is left. The jump to position 0 ends the run with that
  // cell on the stack, where callers read its address through Word(stack, 0).
  b.Emit(ocJumpA, 0);
  return start;
}

// Adds a class in unit Shapes. The parent's qualified name goes into ParamTypes, and DynMethods
// lists the code position of each dynamic method body by its index, so TDerived's entry 0 takes
// the place of TBase's entry 0.
TQelEntrySpec ClassSpec(std::u16string name, std::int32_t size, std::string parent, std::vector<std::int32_t> dyn) {
  TQelEntrySpec e = TypeSpec(mkClass, std::move(name), u"Shapes", size);
  e.ParamTypes = std::move(parent);
  e.DynMethods = std::move(dyn);
  return e;
}

// A base class whose dynamic method 0 answers 42, and a derived class that
// overrides it with 43. Create(cls) makes an instance in global cell 0.
struct ClassImage {
  // The builder starts with Start's two no-ops. The constructor appends both method bodies, and
  // each AddCreateAndCall appends more code after them.
  TQelImageBuilder b = Start();
  std::int32_t base, derived, get, create;
  ClassImage() {
    const std::int32_t baseBody = b.Here();
    b.Emit(ocPushIntA, 42);
    b.Emit(ocPopToVar, -3);  // result, below Self and the return cell
    b.Emit(ocReturn);
    const std::int32_t overrideBody = b.Here();
    b.Emit(ocPushIntA, 43);
    b.Emit(ocPopToVar, -3);
    b.Emit(ocReturn);
    // Both classes are 8 bytes. TDerived names Shapes.TBase as its parent and lists only
    // overrideBody at index 0.
    base = b.AddMeta(ClassSpec(u"TBase", 8, "", {baseBody}));
    derived = b.AddMeta(ClassSpec(u"TDerived", 8, "Shapes.TBase", {overrideBody}));
    // Get describes dynamic method 0, with Self as its one object parameter and an integer result.
    // Its CodePos is baseBody, yet a host call with a TDerived instance gives 43, so the body is
    // chosen through the instance's class and not from CodePos.
    TQelEntrySpec g;
    g.Name = u"TBase.Get";
    g.UnitName = u"Shapes";
    g.CodePos = baseBody;
    g.HasSelf = true;
    g.DynIndex = 0;
    g.ParamCount = 1;
    g.ParamTypes = std::string(1, char(qvObject));
    g.ResultType = qvInteger;
    get = b.AddMeta(g);
  }
  // Makes an instance of cls in global cell 0 and calls Get through it from the script.
  std::int32_t AddCreateAndCall(std::int32_t cls) {
    // The stack is built as [result, Self, object]. After ocNewObject the top cell is moved into
    // global cell 0, and the Self cell below keeps the instance for the dynamic call. The caller
    // must push a global object cell first, as the test does.
    const std::int32_t start = b.Here();
    auto after = b.NewLabel();
    b.Emit(ocPushNew, KS(qvInteger));  // the call's result
    b.Emit(ocPushNew, KS(qvObject));   // Self
    b.Emit(ocPushNew, KS(qvObject));
    b.Emit(ocNewObject, 0, cls);
    b.Emit(ocPopToVar, 0, F(1));  // global cell 0 keeps the instance
    b.EmitJump(ocPushReturn, after, get + 1);
    b.Emit(ocPushVarCopy, -1);  // Self again, consumed by the call
    // Calls dynamic method 0 of the instance's class, so the same script code reaches baseBody for
    // TBase and overrideBody for TDerived.
    b.Emit(ocCallDynamic, 0);
    b.Bind(after);
    b.Emit(ocPopA);              // Self
    b.Emit(ocPopToVar, -2);      // the result into this method's result
    b.Emit(ocReturn);
    // Registered with no parameters and an integer result, so the host reads 42 or 43 from the
    // result's Int.
    return b.AddMethod(u"CreateAndCall", u"Shapes", start, "", qvInteger);
  }
};

TEST(ScriptObjects, MethodOfAScriptClassThroughItsInstance) {
  ClassImage img;
  const std::int32_t viaBase = img.AddCreateAndCall(img.base);
  const std::int32_t viaDerived = img.AddCreateAndCall(img.derived);
  Machine m(img.b);
  // Global cell 0 must exist before either script runs, since each script stores its new instance
  // there; the second script overwrites it with the TDerived instance.
  m.data->GlobalStack().PushNew(qvObject);
  EXPECT_EQ(m.Call(viaBase, {}).Int, 42);
  EXPECT_EQ(m.Call(viaDerived, {}).Int, 43);  // the override, found through the instance
  // Neither script frees its instance, so the class collector still counts both.
  EXPECT_EQ(m.data->ClassGC().Count(), 2);
  // The host calls the same dynamic method with the derived instance as Self.
  const TQelCallArg self = TQelCallArg::Tagged(TQelCallArg::Object, m.Word(m.data->GlobalStack(), 0));
  EXPECT_EQ(m.Call(img.get, {self}).Int, 43);
  // A nil instance runs nothing.
  int steps = 0;
  // OnStep counts executed instructions. With a nil Self the count has to stay 0, with nothing
  // left on the stack and nothing reported.
  m.ctx->OnStep = [&](TQelExecutionContext&) { ++steps; };
  m.Call(img.get, {TQelCallArg::Tagged(TQelCallArg::Object, 0)});
  EXPECT_EQ(steps, 0);
  EXPECT_EQ(m.ctx->Stack().Top(), 0);
  EXPECT_TRUE(m.errors.empty()) << m.Errors();
}

TEST(ScriptObjects, ClassTestsAndCasts) {
  // Each case builds one object cell, nil or holding a new TDerived, and applies ocIsClass or
  // ocAsClass with TBase or TDerived as the target class.
  struct Case {
    const char* name;
    bool derivedInstance;  // else nil
    std::uint8_t op;
    bool targetDerived;
    std::int32_t stackAfter;
    std::int64_t top;          // the Boolean left by is-tests; -1: the object cell itself
    const char* error;
  } cases[] = {
      {"is: derived is a base", true, ocIsClass, false, 1, 1, nullptr},
      {"is: derived is itself", true, ocIsClass, true, 1, 1, nullptr},
      {"is: nil is nothing", false, ocIsClass, false, 1, 0, nullptr},
      {"as: nil passes untouched", false, ocAsClass, true, 1, -1, nullptr},
      {"as: derived to base passes", true, ocAsClass, false, 1, -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClassImage img;
    const std::int32_t start = img.b.Here();
    img.b.Emit(ocPushNew, KS(qvObject));
    img.b.Emit(ocPushNew, KS(qvObject));
    // Without ocNewObject both object cells stay nil, which is what the nil cases need.
    if (c.derivedInstance) img.b.Emit(ocNewObject, 0, img.derived);
    // Drops the upper object cell, so the class test or cast applies to the one below it.
    img.b.Emit(ocPopA);
    img.b.Emit(c.op, c.targetDerived ? img.derived : img.base);
    img.b.Emit(ocJumpA, 0);
    Machine m(img.b);
    m.ctx->RunAt(start);
    EXPECT_TRUE(m.errors.empty()) << m.Errors();
    // Both operations leave exactly one cell: an is-test leaves its Boolean byte in place of the
    // object, and a passed cast leaves the object cell.
    ASSERT_EQ(m.ctx->Stack().Top(), c.stackAfter);
    PQelVarData top = m.ctx->Stack().TopCell();
    if (c.top >= 0) {
      EXPECT_EQ(top->VarKind, qvByte);
      EXPECT_EQ(*m.heap.At<std::uint8_t>(top->Data), c.top);
    } else {
      EXPECT_EQ(top->VarKind, qvObject);
      // A passed cast keeps the cell's address: nonzero for the TDerived instance, zero for nil.
      EXPECT_EQ(m.Word(m.ctx->Stack(), 0) != 0, c.derivedInstance);
    }
  }
}

// Each case emits code that must raise exactly one error whose text contains the expected part, so
// a case that raises nothing, or raises twice, fails.
TEST(ScriptObjects, FailedCastsAndWrongKinds) {
  struct Case {
    const char* name;
    void (*emit)(TQelImageBuilder&, std::int32_t base, std::int32_t derived);
    const char* error;
  } cases[] = {
      {"base cast to derived",
       [](TQelImageBuilder& b, std::int32_t base, std::int32_t derived) {
         b.Emit(ocPushNew, KS(qvObject));
         b.Emit(ocPushNew, KS(qvObject));
         b.Emit(ocNewObject, 0, base);
         b.Emit(ocAsClass, derived);
       },
       "EInvalidCast: Class Shapes.TBase can not be casted to Shapes.TDerived"},
      {"is-test on an Int64",
       [](TQelImageBuilder& b, std::int32_t base, std::int32_t) {
         b.Emit(ocPushInt64, 1, 0);
         b.Emit(ocIsClass, base);
       },
       "]: is-comparison not possible"},
      {"class meta of nil",
       [](TQelImageBuilder& b, std::int32_t, std::int32_t) {
         b.Emit(ocPushNew, KS(qvObject));
         b.Emit(ocPushClassMeta);
       },
       "EQelNullReferenceError: Class is not assigned"},
      {"dynamic call on nil",
       [](TQelImageBuilder& b, std::int32_t, std::int32_t) {
         b.Emit(ocPushNew, KS(qvObject));
         b.Emit(ocCallDynamic, 0);
       },
       "Called class is not assigned"},
      {"abstract dynamic method",
       [](TQelImageBuilder& b, std::int32_t base, std::int32_t) {
         b.Emit(ocPushNew, KS(qvObject));
         b.Emit(ocPushNew, KS(qvObject));
         b.Emit(ocNewObject, 0, base);
         // TBase lists a single dynamic method, at index 0, so index 5 has no body to run.
         b.Emit(ocCallDynamic, 5);
       },
       "Abstract method was not implemented"},
      {"new object with an unassigned meta",
       [](TQelImageBuilder& b, std::int32_t, std::int32_t) { b.Emit(ocNewObject, 0, -1); },
       "Runtime error: Meta index not assigned"},
      {"method pointer call without a meta",
       [](TQelImageBuilder& b, std::int32_t, std::int32_t) {
         // The method pointer cell is new and never filled before the call.
         b.Emit(ocPushNew, KS(qvMethodPtr));
         b.Emit(ocCallMethodPointer);
       },
       "EQelNullReferenceError: Method call not assigned"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClassImage img;
    const std::int32_t start = img.b.Here();
    // Each case gets a fresh ClassImage, so base and derived are the indices of TBase and TDerived
    // in that image.
    c.emit(img.b, img.base, img.derived);
    img.b.Emit(ocJumpA, 0);
    Machine m(img.b);
    m.ctx->RunAt(start);
    // The ASSERT stops the case when the count is wrong, so errors[0] is only read when exactly
    // one error was reported.
    ASSERT_EQ(m.errors.size(), 1u);
    EXPECT_NE(m.errors[0].find(c.error), std::string::npos) << m.errors[0];
  }
}

TEST(ScriptObjects, ClassNameMetaAndFree) {
  ClassImage img;
  const std::int32_t start = img.b.Here();
  img.b.Emit(ocPushNew, KS(qvObject));
  img.b.Emit(ocPushNew, KS(qvObject));
  img.b.Emit(ocNewObject, 0, img.derived);
  // An integer cell and a string cell are pushed above the two object cells. ocClassNameText fills
  // the string, which is then moved into global cell 0, and the integer cell is dropped.
  img.b.Emit(ocPushNew, KS(qvInteger));
  img.b.Emit(ocPushNew, KS(qvString));
  img.b.Emit(ocClassNameText);  // the object is at top − 3
  img.b.Emit(ocPopToVar, 0, F(1));
  img.b.Emit(ocPopA);
  img.b.Emit(ocPushClassMeta);  // replaces the second object cell
  // The class meta index goes to global cell 1. ocFreeObject then frees the instance still held by
  // the first object cell.
  img.b.Emit(ocPopToVar, 1, F(1));
  img.b.Emit(ocFreeObject);
  img.b.Emit(ocJumpA, 0);
  Machine m(img.b);
  // Global cells 0 and 1 receive the class name text and the class meta index, in that order.
  m.data->GlobalStack().PushNew(qvString);
  m.data->GlobalStack().PushNew(qvInteger);
  m.ctx->RunAt(start);
  EXPECT_TRUE(m.errors.empty()) << m.Errors();
  // The name is the class's unit and its name joined by a dot.
  EXPECT_EQ(m.data->GlobalHelper().GetText(m.data->GlobalStack().GetItem(0)), u"Shapes.TDerived");
  EXPECT_EQ(static_cast<std::int32_t>(m.Word(m.data->GlobalStack(), 1)), img.derived);
  // ocFreeObject released the only instance, so the collector counts none.
  EXPECT_EQ(m.data->ClassGC().Count(), 0);  // freed
}

// Free of what is no live object raises and frees nothing: an object freed
// before (its chunk or block never handed out twice), an address inside one.
TEST(ScriptObjects, FreeOfWhatIsNoLiveObjectRaises) {
  TQelImageBuilder b = Start();
  // An 8-byte and a 400-byte class, so instances of both sizes are put through a second free. Each
  // case builds a new Machine, so every case starts with no live objects.
  const std::int32_t small = b.AddClass(u"TSmall", u"Shapes", 8);
  const std::int32_t large = b.AddClass(u"TLarge", u"Shapes", 400);  // beyond a chunk
  // Adds a method that creates an instance of cls and writes it into its result cell two below the
  // top, so the host gets the address in the result's Int.
  auto addMake = [&](std::int32_t cls, const char16_t* name) {
    const std::int32_t start = b.Here();
    b.Emit(ocPushNew, KS(qvObject));
    b.Emit(ocPushNew, KS(qvObject));
    b.Emit(ocNewObject, 0, cls);
    b.Emit(ocPopA);
    b.Emit(ocPopToVar, -2);
    b.Emit(ocReturn);
    return b.AddMethod(name, u"Shapes", start, "", qvObject);
  };
  const std::int32_t makeSmall = addMake(small, u"MakeSmall"), makeLarge = addMake(large, u"MakeLarge");
  // Release copies its one object parameter onto the stack, frees that instance and drops the
  // copy. A refused free is reported through OnError like any other raise.
  const std::int32_t releaseStart = b.Here();
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocFreeObject);
  b.Emit(ocPopA);
  b.Emit(ocReturn);
  const std::int32_t release = b.AddMethod(u"Release", u"Shapes", releaseStart, std::string(1, char(qvObject)));
  struct Case {
    const char* name;
    std::int32_t make;
    bool freeFirst;       // else the second free names an address inside the live object
    std::uint32_t offset;
  };
  // The two "twice" cases free an object and then free the same address again. The third case
  // frees the live small object at 4 bytes past its start.
  for (const Case& c : {Case{"small object twice", makeSmall, true, 0}, Case{"large object twice", makeLarge, true, 0},
                        Case{"inside an object", makeSmall, false, 4}}) {
    SCOPED_TRACE(c.name);
    Machine m(b);
    const auto object = static_cast<TQelAddr>(m.Call(c.make, {}).Int);
    ASSERT_NE(object, 0u);
    ASSERT_EQ(m.data->ClassGC().Count(), 1);
    auto free = [&](TQelAddr a) { m.Call(release, {TQelCallArg::Tagged(TQelCallArg::Object, a)}); };
    // The first free is a correct one and must report nothing, so the single error counted below
    // comes from the second free.
    if (c.freeFirst) free(object);
    ASSERT_TRUE(m.errors.empty()) << m.Errors();
    free(object + c.offset);
    ASSERT_EQ(m.errors.size(), 1u);
    EXPECT_NE(m.errors[0].find("Invalid pointer operation"), std::string::npos) << m.errors[0];
    // A double free leaves the count at 0. A free inside the object leaves it at 1, since the
    // object is still alive.
    EXPECT_EQ(m.data->ClassGC().Count(), c.freeFirst ? 0 : 1);
    // Two new instances made after the refused free must have different addresses and must both
    // free without another error. So the refused free did not make any address available twice.
    const auto next = static_cast<TQelAddr>(m.Call(c.make, {}).Int);
    const auto another = static_cast<TQelAddr>(m.Call(c.make, {}).Int);
    EXPECT_NE(next, another);
    free(next);
    free(another);
    EXPECT_EQ(m.errors.size(), 1u) << m.Errors();
  }
}

TEST(ScriptObjects, MethodPointerCallSetsSelfAndReturnMeta) {
  ClassImage img;
  const std::int32_t start = img.b.Here();
  auto after = img.b.NewLabel();
  img.b.Emit(ocPushNew, KS(qvObject));
  img.b.Emit(ocPushNew, KS(qvObject));
  img.b.Emit(ocNewObject, 0, img.derived);  // [obj, obj]
  img.b.Emit(ocPushMethodPointer, img.get);  // takes the top instance: [obj, mp]
  img.b.Emit(ocPopToVar, 0, F(1));
  img.b.Emit(ocPopA);
  img.b.Emit(ocPushNew, KS(qvInteger));  // result
  img.b.Emit(ocPushVarCopy, 0, F(1));    // the Self slot holds a copy of the method pointer
  // The return cell is pushed with 0 as its meta operand, where AddCreateAndCall passes get + 1.
  img.b.EmitJump(ocPushReturn, after, 0);
  img.b.Emit(ocPushVarCopy, 0, F(1));
  // Consumes the second copy of the method pointer. Get runs with the pointer's TDerived instance
  // and so reaches the override.
  img.b.Emit(ocCallMethodPointer);
  img.b.Bind(after);
  img.b.Emit(ocJumpA, 0);
  Machine m(img.b);
  // Global cell 0 receives the method pointer taken from the instance.
  m.data->GlobalStack().PushNew(qvMethodPtr);
  m.ctx->RunAt(start);
  EXPECT_TRUE(m.errors.empty()) << m.Errors();
  // Only the result cell and the Self slot remain once Get has returned.
  ASSERT_EQ(m.ctx->Stack().Top(), 2);
  EXPECT_EQ(m.ctx->Stack().GetItem(1)->VarKind, qvObject);  // Self became the pointer's instance
  EXPECT_EQ(*m.heap.At<std::int32_t>(m.ctx->Stack().GetItem(0)->Data), 43);  // dispatched through it
}

TEST(ScriptRecordsAndArrays, RecordsCopyCompareAndRelease) {
  TQelImageBuilder b = Start();
  // TPair is an 8-byte record type without field entries. The script writes an integer at offset 4
  // of the first record through a field reference.
  const std::int32_t pair = AddRecordType(b, u"TPair", 8);
  const std::int32_t start = b.Here();
  b.Emit(ocPushNew, KS(qvRecord));
  b.Emit(ocLocalNewRecord, 0, pair);
  b.Emit(ocPushNew, KS(qvRecord));
  b.Emit(ocLocalNewRecord, 0, pair);
  // first.field[4] := 7
  b.Emit(ocPushVarCopy, -1);
  b.Emit(ocFieldRef, 4, F(qvInteger));
  b.Emit(ocPushIntA, 7);
  // Stores 7 through the reference on top, and the reference cell is then dropped.
  b.Emit(ocStoreToOffset, -1);
  b.Emit(ocPopA);
  b.Emit(ocPushVarShared, -1);
  b.Emit(ocPushVarShared, -1);
  b.Emit(ocRecordEqual, pair);      // differ: 0
  b.Emit(ocPushVarShared, -2);      // the first record again, as the copy's source
  b.Emit(ocRecordCopy, -2, pair);   // into the second record
  b.Emit(ocPopA);
  b.Emit(ocPushVarShared, -2);
  b.Emit(ocPushVarShared, -2);
  b.Emit(ocRecordNotEqual, pair);   // same now: 0
  b.Emit(ocPushVarShared, -3);
  b.Emit(ocRecordAutoFree);         // registered at the level of that cell
  b.Emit(ocPopA);
  b.Emit(ocJumpA, 0);
  Machine m(b);
  m.ctx->RunAt(start);
  EXPECT_TRUE(m.errors.empty()) << m.Errors();
  TQelStack& s = m.ctx->Stack();
  // The two record cells plus the two Boolean bytes left by ocRecordEqual and ocRecordNotEqual, in
  // cells 2 and 3. Both bytes are 0 because the records differed before the copy and matched after
  // it.
  ASSERT_EQ(s.Top(), 4);
  EXPECT_EQ(*m.heap.At<std::uint8_t>(s.GetItem(2)->Data), 0);
  EXPECT_EQ(*m.heap.At<std::uint8_t>(s.GetItem(3)->Data), 0);
  // Cell 1 holds the second record, the target of ocRecordCopy, so its offset 4 carries the 7
  // written into the first record.
  EXPECT_EQ(*m.heap.At<std::int32_t>(m.Word(s, 1) + 4), 7);  // copied
  // ocRecordAutoFree registered one record with the context. ReleaseFrom(0, 0) releases it, and
  // the count drops to 0.
  EXPECT_EQ(m.ctx->Records().Count(), 1);
  m.ctx->Records().ReleaseFrom(0, 0);
  EXPECT_EQ(m.ctx->Records().Count(), 0);
  // The record in cell 1 is freed by hand, so no record is left when the Machine goes.
  m.ctx->Classes().FreeRecord(m.Word(s, 1));
}

TEST(ScriptRecordsAndArrays, ArrayLengthAndIndexChecks) {
  // checkA -1 checks against the array's real length. A bound of 0 or more takes its place, so
  // index 5 passes with bound 10, and index 2 fails with bound 2, the message then naming 2 as the
  // size.
  struct Case {
    const char* name;
    std::int32_t length, index, checkA;
    const char* error;
  } cases[] = {
      {"inside", 3, 2, -1, nullptr},
      {"one past the end", 3, 3, -1, "Array access out of range! Array size: 3 - access to index 3"},
      {"negative", 3, -1, -1, "Array size: 3 - access to index -1"},
      {"A ≥ 0 ignores the real length", 3, 5, 10, nullptr},
      {"A ≥ 0 bounds below the real length", 3, 2, 2, "Array size: 2 - access to index 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TQelImageBuilder b = Start();
    TQelEntrySpec arr;
    arr.Kind = mkArray;
    arr.Name = u"TInts";
    arr.UnitName = u"Data";
    arr.ParamCount = -1;  // dynamic
    arr.DynIndex = 4;     // element size
    const std::int32_t ints = b.AddMeta(arr);
    const std::int32_t start = b.Here();
    b.Emit(ocPushNew, KS(qvDynArray));
    b.Emit(ocLocalNewArray, 0, ints);
    b.Emit(ocPushIntA, c.length);
    // Sets the pushed length, 3 in every case, on the array; each element is 4 bytes, as the meta
    // says.
    b.Emit(ocArraySetLength, ints, 0);
    b.Emit(ocPushVarShared, 0);
    // The length is read back and stored in global cell 0 before the index check, so the test sees
    // 3 even when the check raises.
    b.Emit(ocArrayLength);
    b.Emit(ocPopToVar, 0, F(1));
    b.Emit(ocPushIntA, c.index);
    // Checks the pushed index against the real length, or against checkA when checkA is 0 or more.
    // On success the index cell is dropped and the array is freed.
    b.Emit(ocArrayCheckIndex, c.checkA);
    b.Emit(ocPopA);
    b.Emit(ocLocalFreeArray, 0);
    b.Emit(ocJumpA, 0);
    Machine m(b);
    m.data->GlobalStack().PushNew(qvInteger);
    m.ctx->RunAt(start);
    EXPECT_EQ(m.Word(m.data->GlobalStack(), 0), static_cast<std::uint32_t>(c.length));
    // A failed check stops the run before ocLocalFreeArray, so the array is freed by hand through
    // the address still in its cell.
    if (c.error) {
      ASSERT_EQ(m.errors.size(), 1u);
      EXPECT_NE(m.errors[0].find(c.error), std::string::npos) << m.errors[0];
      // rfind at position 0 checks that the error's class, the first part of the "class: message"
      // text, is ERangeError.
      EXPECT_EQ(m.errors[0].rfind("ERangeError", 0), 0u) << m.errors[0];
      m.ctx->Classes().FreeArray(m.Word(m.ctx->Stack(), 0));
    } else {
      EXPECT_TRUE(m.errors.empty()) << m.Errors();
      EXPECT_EQ(m.Word(m.ctx->Stack(), 0), 0u);  // freed and cleared
    }
  }
}

TEST(ScriptOpcodes, VarAddressWithFlagPushesAReferenceOnTheVariable) {
  TQelImageBuilder b = Start();
  const std::int32_t start = b.Here();
  // F(1, 1) sets both the global-cell byte and the flag byte. The pushed cell is a pointer-kind
  // reference whose Data is the global cell's own Data address.
  b.Emit(ocPushVarAddress, 0, F(1, 1));
  b.Emit(ocJumpA, 0);
  Machine m(b);
  PQelVarData g = m.data->GlobalStack().PushNew(qvInteger);
  m.ctx->RunAt(start);
  ASSERT_EQ(m.ctx->Stack().Top(), 1);
  PQelVarData c = m.ctx->Stack().TopCell();
  EXPECT_TRUE(c->IsReference);
  EXPECT_EQ(c->VarKind, qvPointer);
  EXPECT_EQ(c->Data, g->Data);
}

// Native calls ---------------------------------------------------------------------------------

// An external method whose body is one native call; code position as given.
std::int32_t AddNative(TQelImageBuilder& b, std::u16string name, std::uint8_t conv, bool self, std::string params,
                       std::uint8_t result, std::u16string library = {}, bool resolve = false,
                       std::vector<TQelRTTIEntry> types = {}) {
  // Builds an external method entry whose body is one ocCallNative followed by ocReturn.
  // ExternalName repeats Name, so a library routine is looked up under the same name. Entries here
  // without a library are bound to host routines through SetMethod.
  TQelEntrySpec e;
  e.TypeList = std::move(types);
  e.Name = std::move(name);
  e.UnitName = u"Host";
  e.CallConv = conv;
  e.HasSelf = self;
  e.IsExternal = true;
  e.ParamCount = static_cast<std::int32_t>(params.size());
  e.ParamTypes = std::move(params);
  e.ResultType = result;
  e.LibraryName = std::move(library);
  e.ExternalName = e.Name;
  // The index is taken before AddMeta, on the rule that AddMeta appends at Metas().size().
  // ocCallNative carries this index, so no meta may be added between this line and the AddMeta
  // below.
  const auto index = static_cast<std::int32_t>(b.Metas().size());
  if (resolve) b.Emit(ocResolveExternal);
  e.CodePos = b.Here();
  b.Emit(ocCallNative, 0, index);
  b.Emit(ocReturn);
  // With resolve, CodePos moves back one position onto ocResolveExternal, so a call first resolves
  // the library routine and then calls it.
  if (resolve) e.CodePos -= 1;
  return b.AddMeta(e);
}

// The kind bytes become ParamTypes, one character per parameter, in order.
std::string Chars(std::initializer_list<std::uint8_t> kinds) { return std::string(kinds.begin(), kinds.end()); }

TEST(NativeCalls, TypedHostRoutinesReadTheirPlacedWords) {
  TQelImageBuilder b = Start();
  // Host routines are bound the same way whatever the entry's calling convention. Pascal's 10 - 3
  // = 7 shows that its arguments still arrive in the declared order.
  const std::int32_t mix = AddNative(b, u"Mix", ccRegister, false, Chars({qvInteger, qvDouble, qvInteger}), qvDouble);
  const std::int32_t label =
      AddNative(b, u"TThing.Label", ccRegister, true, Chars({qvObject, qvDouble}), qvString);
  const std::int32_t wide =
      AddNative(b, u"Wide", ccStdCall, false, Chars({qvInt64, qvString, qvSmallInt}), qvInt64);
  const std::int32_t safe = AddNative(b, u"Safe", ccSafeCall, false, Chars({qvInteger}), qvInteger);
  const std::int32_t pascal = AddNative(b, u"Pascal", ccPascal, false, Chars({qvInteger, qvInteger}), qvInteger);
  Machine m(b);
  TQelRunAccess& access = m.data->RunAccess();
  // Mix gets 3, 2.5 and 4, and returns 3 * 2.5 + 4 = 11.5 as its double result.
  access.SetMethod(u"Mix", u"Host", m.data->AddRoutine(QelNative(+[](std::int32_t a, double d, std::int32_t c) {
                     return a * d + c;
                   })));
  std::uint32_t seenSelf = 0;
  // Label declares Self as its first parameter, of object kind. The routine receives that word as
  // a uint32 and the double after it, and builds "v=7" from the truncated 7.0.
  access.SetMethod(u"TThing.Label", u"Host",
                   m.data->AddRoutine(QelNative(std::function<std::u16string(std::uint32_t, double)>(
                       [&](std::uint32_t self, double d) {
                         seenSelf = self;
                         return u"v=" + DecodeUTF8(std::to_string(static_cast<int>(d)));
                       }))));
  // Wide returns (1 << 40) * -2 + 3, the 3 being the length of "abc", which is -(1 << 41) + 3.
  // This only holds if the SmallInt -2 keeps its sign.
  access.SetMethod(u"Wide", u"Host",
                   m.data->AddRoutine(QelNative(+[](std::int64_t v, std::u16string s, std::int32_t k) {
                     return v * k + static_cast<std::int64_t>(s.size());
                   })));
  access.SetMethod(u"Safe", u"Host", m.data->AddRoutine(QelNative(+[](std::int32_t v) { return v + 1; })));
  access.SetMethod(u"Pascal", u"Host", m.data->AddRoutine(QelNative(+[](std::int32_t a, std::int32_t c) {
                     return a - c;
                   })));

  EXPECT_DOUBLE_EQ(m.Call(mix, {TQelCallArg::Int32(3), TQelCallArg::Real(2.5), TQelCallArg::Int32(4)}).Float, 11.5);
  EXPECT_EQ(m.Call(label, {TQelCallArg::Tagged(TQelCallArg::Object, 0x1234), TQelCallArg::Real(7)}).Text, u"v=7");
  EXPECT_EQ(seenSelf, 0x1234u);
  EXPECT_EQ(m.Call(wide, {TQelCallArg::I64(1LL << 40), TQelCallArg::Text(u"abc"), TQelCallArg::Int32(-2)}).Int,
            -(1LL << 41) + 3);
  EXPECT_EQ(m.Call(safe, {TQelCallArg::Int32(41)}).Int, 42);
  EXPECT_EQ(m.Call(pascal, {TQelCallArg::Int32(10), TQelCallArg::Int32(3)}).Int, 7);
  EXPECT_TRUE(m.errors.empty()) << m.Errors();
}

// A number result the run loop keeps in its stack slot is written there
// after the routine returns, also when the routine ran script code that
// grew the stack (and so moved its slots).
TEST(NativeCalls, NumberResultInASlotSurvivesAStackThatGrew) {
  constexpr std::int32_t kPushed = 50000;  // past the stack's first slots
  TQelImageBuilder b = Start();
  const std::int32_t deep = b.AddMethod(u"Deep", u"Host", b.Here());
  // ocPushNewMany takes the kind in the low byte and the count above it: qvInteger | 50000 << 8
  // pushes 50000 integer cells.
  b.Emit(ocPushNewMany, KS(qvInteger) | (kPushed << 8), 0);
  // ocPopMany splits its count, with the low byte in the top byte of the first operand and the
  // rest in the second. 50000 is 195 * 256 + 80, so the operands are 80 << 24 and 195. The later 2
  // << 24, 0 pops two cells the same way.
  b.Emit(ocPopMany, (kPushed & 0xFF) << 24, kPushed >> 8);
  b.Emit(ocReturn);
  const std::int32_t start = b.Here();
  b.Emit(ocPushNew, KS(qvInteger));  // the result, kept in its slot
  b.Emit(ocPushIntA, 21);
  // The 21 is the argument. The 0 after it sits where CallThroughANativeMethodPointer pushes a
  // return cell, and the ocPopMany below removes it together with the argument.
  b.Emit(ocPushIntA, 0);
  TQelEntrySpec e;
  e.Name = u"Twice";
  e.UnitName = u"Host";
  e.IsExternal = true;
  e.ParamCount = 1;
  e.ParamTypes = Chars({qvInteger});
  e.ResultType = qvInteger;
  // Emit returns the position of the instruction it wrote, which becomes CodePos. The operand is
  // the meta count before AddMeta, the index this entry then receives.
  e.CodePos = b.Emit(ocCallNative, 0, static_cast<std::int32_t>(b.Metas().size()));
  b.AddMeta(e);
  b.Emit(ocPopMany, 2 << 24, 0);
  b.Emit(ocJumpA, 0);
  Machine m(b);
  std::int32_t grew = 0;
  // The routine runs Deep's script code from inside the native call and records how many slots the
  // stack gained; a gain of 0 would mean the stack never grew.
  m.data->RunAccess().SetMethod(u"Twice", u"Host",
                                m.data->AddRoutine(QelNative(std::function<std::int32_t(std::int32_t)>(
                                    [&](std::int32_t v) {
                                      const std::int32_t slots = m.ctx->Stack().SlotCount();
                                      m.Call(deep, {});
                                      grew = m.ctx->Stack().SlotCount() - slots;
                                      return 2 * v;
                                    }))));
  m.ctx->RunAt(start);
  EXPECT_TRUE(m.errors.empty()) << m.Errors();
  EXPECT_NE(grew, 0);
  ASSERT_EQ(m.ctx->Stack().Top(), 1);
  // 2 * 21 lands in the result cell pushed first, although the stack grew while the routine ran.
  EXPECT_EQ(*m.heap.At<std::int32_t>(m.ctx->Stack().GetItem(0)->Data), 42);
}

// Text arguments taken as UTF-8 read what the UTF-16 reading gives, from
// every text kind.
TEST(NativeCalls, UTF8TextArgumentsOfEveryKind) {
  // Each of the four text kinds is declared as the single parameter of its own entry, and all are
  // bound to routines that take TQelUTF8Text.
  const std::uint8_t kinds[] = {qvString, qvWideString, qvAnsiString, qvUTF8String};
  TQelImageBuilder b = Start();
  std::vector<std::int32_t> metas;
  for (std::uint8_t k : kinds)
    metas.push_back(AddNative(b, u"Take" + DecodeUTF8(std::to_string(k)), ccRegister, false, Chars({k}), qvInteger));
  Machine m(b);
  std::vector<std::string> seen;
  for (std::uint8_t k : kinds)
    m.data->RunAccess().SetMethod(u"Take" + DecodeUTF8(std::to_string(k)), u"Host",
                                  m.data->AddRoutine(QelNative(std::function<std::int32_t(TQelUTF8Text)>(
                                      [&](TQelUTF8Text t) {
                                        seen.push_back(t.Text);
                                        return static_cast<std::int32_t>(t.Text.size());
                                      }))));
  for (std::size_t i = 0; i < metas.size(); ++i) {
    SCOPED_TRACE(static_cast<int>(kinds[i]));
    seen.clear();
    // "bär" is 4 bytes in UTF-8, since ä takes two bytes. The empty text gives 0 bytes.
    EXPECT_EQ(m.Call(metas[i], {TQelCallArg::Text(u"b\u00E4r")}).Int, 4);
    EXPECT_EQ(m.Call(metas[i], {TQelCallArg::Text(u"")}).Int, 0);
    // seen is cleared for each kind, so it must hold exactly this kind's two texts, in call order.
    EXPECT_EQ(seen, (std::vector<std::string>{"b\xC3\xA4r", ""}));
  }
  EXPECT_TRUE(m.errors.empty()) << m.Errors();
}

// Short ASCII texts are narrowed without the encoder; at and around that
// bound, and with a character the narrowing cannot take at its end, a text
// reads as the encoder makes it.
TEST(NativeCalls, UTF8TextArgumentsAroundTheShortTextBound) {
  TQelImageBuilder b = Start();
  const std::int32_t take = AddNative(b, u"Take", ccRegister, false, Chars({qvString}), qvInteger);
  Machine m(b);
  std::string seen;
  m.data->RunAccess().SetMethod(u"Take", u"Host", m.data->AddRoutine(QelNative(std::function<std::int32_t(TQelUTF8Text)>(
                                                      [&](TQelUTF8Text t) {
                                                        seen = std::move(t.Text);
                                                        return 0;
                                                      }))));
  // The texts are a short name; runs of 63, 64 and 65 letters; 63 letters followed by ä, by code
  // 0x7F or by code 0x80; a lone surrogate; and 70 letters ending in a character beyond the 16-bit
  // range.
  const std::u16string texts[] = {
      u"OnTick",
      std::u16string(63, u'a'),
      std::u16string(64, u'a'),
      std::u16string(65, u'a'),
      std::u16string(63, u'a') + u"\u00E4",
      std::u16string(63, u'a') + u"\u007F",
      std::u16string(63, u'a') + u"\u0080",
      u"a\xD800" u"b",  // a lone surrogate
      std::u16string(70, u'a') + u"\U0001F600",
  };
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(EncodeUTF8(text));
    // "none" equals no expected text, so a call that never reached the routine fails the
    // comparison.
    seen = "none";
    m.Call(take, {TQelCallArg::Text(text)});
    // Every text, the lone surrogate included, must arrive exactly as EncodeUTF8 encodes it.
    EXPECT_EQ(seen, EncodeUTF8(text));
  }
  EXPECT_TRUE(m.errors.empty()) << m.Errors();
}

// Routines are remembered by id per marshaller: ids landing on one entry
// (1 and 17) called in turn each reach their own routine.
TEST(NativeCalls, RoutinesRememberedByIdReachTheirOwnRoutine) {
  TQelImageBuilder b = Start();
  std::vector<std::int32_t> metas;
  // Seventeen host routines, N0 to N16, each return v * 100 + i, so a result shows which routine
  // ran.
  for (int i = 0; i < 17; ++i)
    metas.push_back(AddNative(b, u"N" + DecodeUTF8(std::to_string(i)), ccRegister, false, Chars({qvInteger}), qvInteger));
  Machine m(b);
  std::vector<std::uint32_t> ids;
  for (int i = 0; i < 17; ++i) {
    ids.push_back(m.data->AddRoutine(
        QelNative(std::function<std::int32_t(std::int32_t)>([i](std::int32_t v) { return v * 100 + i; }))));
    m.data->RunAccess().SetMethod(u"N" + DecodeUTF8(std::to_string(i)), u"Host", ids.back());
  }
  ASSERT_EQ(ids.back() - ids.front(), 16u);  // the first and last share an entry
  // Each round calls the first, the last and a middle routine in turn, so the two ids sharing an
  // entry alternate. In round 2 the expected results are 200, 216 and 205.
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(m.Call(metas.front(), {TQelCallArg::Int32(round)}).Int, round * 100);
    EXPECT_EQ(m.Call(metas.back(), {TQelCallArg::Int32(round)}).Int, round * 100 + 16);
    EXPECT_EQ(m.Call(metas[5], {TQelCallArg::Int32(round)}).Int, round * 100 + 5);
  }
  EXPECT_TRUE(m.errors.empty()) << m.Errors();
}

// A native that runs script code which calls natives again (an event sent
// from a script) keeps its own call: its result and its text result address.
TEST(NativeCalls, NativeReenteredFromItsScriptCodeKeepsItsResult) {
  TQelImageBuilder b = Start();
  const std::int32_t number = AddNative(b, u"Number", ccRegister, false, Chars({qvInteger}), qvInteger);
  const std::int32_t text = AddNative(b, u"Text", ccRegister, false, Chars({qvInteger}), qvString);
  // Inner is declared with result kind 0 and is bound to a void routine.
  const std::int32_t inner = AddNative(b, u"Inner", ccRegister, false, Chars({qvInteger}), 0);
  const std::int32_t innerText = AddNative(b, u"InnerText", ccRegister, false, Chars({qvString}), qvString);
  Machine m(b);
  TQelRunAccess& access = m.data->RunAccess();
  std::vector<std::int32_t> seen;
  // enter runs a meta on the same context while the outer native call is still running.
  auto enter = [&](std::int32_t meta, TQelCallArg arg) {
    TQelCallResult r;
    m.ctx->Call(m.pe->Metas().GetItem(meta), {arg}, r);
    return r;
  };
  access.SetMethod(u"Inner", u"Host", m.data->AddRoutine(QelNative(std::function<void(std::int32_t)>(
                                          [&](std::int32_t v) { seen.push_back(v); }))));
  access.SetMethod(u"InnerText", u"Host", m.data->AddRoutine(QelNative(+[](std::u16string s) { return s + u"!"; })));
  // Number(21) first calls Inner with 22 and then returns 42, which must still be its result after
  // the inner call.
  access.SetMethod(u"Number", u"Host", m.data->AddRoutine(QelNative(std::function<std::int32_t(std::int32_t)>(
                                           [&](std::int32_t v) {
                                             enter(inner, TQelCallArg::Int32(v + 1));
                                             return v * 2;
                                           }))));
  // Text first gets "in!" from InnerText, then calls Inner with 5, and returns "in!out". The inner
  // text result must not take the place of the outer one.
  access.SetMethod(u"Text", u"Host", m.data->AddRoutine(QelNative(std::function<std::u16string(std::int32_t)>(
                                         [&](std::int32_t v) {
                                           const std::u16string inside = enter(innerText, TQelCallArg::Text(u"in")).Text;
                                           enter(inner, TQelCallArg::Int32(v));
                                           return inside + u"out";
                                         }))));
  EXPECT_EQ(m.Call(number, {TQelCallArg::Int32(21)}).Int, 42);
  EXPECT_EQ(m.Call(text, {TQelCallArg::Int32(5)}).Text, u"in!out");
  EXPECT_EQ(seen, (std::vector<std::int32_t>{22, 5}));
  EXPECT_TRUE(m.errors.empty()) << m.Errors();
  // No cell may be left on the stack once the nested calls have unwound.
  EXPECT_EQ(m.ctx->Stack().Top(), 0);
}

// Numbers by value of every kind reach typed routines, and their results go
// back, with the width and sign of the kind: taken from the slots or from
// cells, as the placement words would carry them.
TEST(NativeCalls, NumberKindsThroughTypedRoutines) {
  using A = TQelCallArg;
  // result is the expected Int for integer kinds and real the expected Float for float kinds. Each
  // case's kind is both its parameter kind and its result kind.
  struct Case {
    const char* name;
    std::uint8_t kind;
    A arg;
    std::int64_t result;  // integer kinds; currency as its count
    double real;          // float kinds
  } cases[] = {
      {"byte wraps", qvByte, A::Int32(255), 0, 0},
      {"shortint keeps its sign", qvShortInt, A::Int32(-5), -4, 0},
      {"word wraps", qvWord, A::Int32(65535), 0, 0},
      {"smallint keeps its sign", qvSmallInt, A::Int32(-300), -299, 0},
      {"cardinal above the signed range", qvCardinal, A::I64(4000000000LL), 4000000001LL, 0},
      {"integer", qvInteger, A::Int32(-7), -6, 0},
      {"int64 in two words", qvInt64, A::I64(-(1LL << 40)), -(1LL << 40) + 1, 0},
      {"uint64 in two words", qvUInt64, A::I64(1LL << 40), (1LL << 40) + 1, 0},
      {"single", qvSingle, A::Real(1.25), 0, 2.5},
      {"double", qvDouble, A::Real(1e10 + 0.5), 0, 2e10 + 1},
      {"currency as its count", qvCurrency, A::Real(1.5), 15001, 0},
  };
  TQelImageBuilder b = Start();
  std::vector<std::int32_t> metas;
  for (const Case& c : cases)
    metas.push_back(AddNative(b, u"Echo" + DecodeUTF8(std::to_string(c.kind)), ccRegister, false, Chars({c.kind}), c.kind));
  Machine m(b);
  for (const Case& c : cases) {
    std::unique_ptr<TQelNativeRoutine> r;
    // Each routine follows the kind's width: float for Single, double for Double, int64 for Int64,
    // UInt64 and Currency, and int32 for the rest. Byte 255 + 1 gives 256, which comes back as 0,
    // and Word 65535 wraps the same way. Cardinal 4000000000 passes through int32 and comes back
    // as 4000000001. Currency 1.5 is passed as its count, 15000, so 15001 returns.
    if (c.kind == qvSingle) r = QelNative(+[](float v) { return v * 2; });
    else if (c.kind == qvDouble) r = QelNative(+[](double v) { return v * 2; });
    else if (c.kind == qvInt64 || c.kind == qvUInt64 || c.kind == qvCurrency)
      r = QelNative(+[](std::int64_t v) { return v + 1; });
    else r = QelNative(+[](std::int32_t v) { return v + 1; });
    m.data->RunAccess().SetMethod(u"Echo" + DecodeUTF8(std::to_string(c.kind)), u"Host", m.data->AddRoutine(std::move(r)));
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const TQelCallResult r = m.Call(metas[i], {c.arg});
    // Float kinds compare the result's Float; every other kind compares its Int.
    if (IsFloatKind(c.kind)) EXPECT_DOUBLE_EQ(static_cast<double>(r.Float), c.real);
    else EXPECT_EQ(r.Int, c.result);
  }
  EXPECT_TRUE(m.errors.empty()) << m.Errors();
  // No case may leave a cell behind.
  EXPECT_EQ(m.ctx->Stack().Top(), 0);
}

// A script loop passing its own parameter and its counter (kept in its stack
// slot) to a typed routine: the routine sees the values, the small signed
// kind widened with its sign.
TEST(NativeCalls, LoopPassesItsParameterAndCounterToATypedRoutine) {
  TQelImageBuilder b = Start();
  // Take is declared with a SmallInt and an Integer parameter. Loop calls it three times, passing
  // its own SmallInt parameter and then its counter.
  b.AddNativeStub(u"Take", u"Host", Chars({qvSmallInt, qvInteger}), {}, qvInteger);
  const std::int32_t loop = b.AddNativeLoop(u"Loop", u"Host", Chars({qvSmallInt}), 3, u"Take", u"Host",
                                            {TQelImageBuilder::kLoopParameter, TQelImageBuilder::kLoopCounter},
                                            qvInteger);
  Machine m(b);
  std::vector<std::pair<std::int32_t, std::int32_t>> seen;
  m.data->RunAccess().SetMethod(u"Take", u"Host",
                                m.data->AddRoutine(QelNative(std::function<std::int32_t(std::int32_t, std::int32_t)>(
                                    [&](std::int32_t v, std::int32_t i) {
                                      seen.emplace_back(v, i);
                                      return v + i;
                                    }))));
  // -3 passed as a SmallInt must reach Take as -3 and not as its 16-bit pattern 65533, while the
  // counter runs 0, 1, 2.
  m.Call(loop, {TQelCallArg::Int32(-3)});
  EXPECT_TRUE(m.errors.empty()) << m.Errors();
  EXPECT_EQ(seen, (std::vector<std::pair<std::int32_t, std::int32_t>>{{-3, 0}, {-3, 1}, {-3, 2}}));
}

TEST(NativeCalls, UnboundAndMismatchedRoutinesAreErrors) {
  TQelImageBuilder b = Start();
  // Nothing has no routine bound at all. Wrong is declared with a Double parameter but is bound to
  // a routine taking int32.
  const std::int32_t unbound = AddNative(b, u"Nothing", ccRegister, false, Chars({qvInteger}), qvInteger);
  const std::int32_t wrong = AddNative(b, u"Wrong", ccRegister, false, Chars({qvDouble}), qvInteger);
  Machine m(b);
  m.data->RunAccess().SetMethod(u"Wrong", u"Host",
                                m.data->AddRoutine(QelNative(+[](std::int32_t v) { return v; })));
  m.Call(unbound, {TQelCallArg::Int32(1)});
  m.Call(wrong, {TQelCallArg::Real(1)});
  ASSERT_EQ(m.errors.size(), 2u);
  EXPECT_EQ(m.errors[0], "EQelUnassignedMethod: External Method \"Host.Nothing\" is not assigned");
  EXPECT_NE(m.errors[1].find("Native routine does not fit Host.Wrong"), std::string::npos) << m.errors[1];
  // Both failed calls leave the stack empty.
  EXPECT_EQ(m.ctx->Stack().Top(), 0);
}

// The library's full path is fixed by the build; its folder is what the handlers below allow.
const std::string kLibrary = VX_QEL_TEST_LIBRARY;

TEST(NativeCalls, LibraryRoutinesThroughTheLoader) {
  // dir is the library's folder, and upper is its file name in capitals, so scale names the same
  // library with different case.
  const std::string dir = std::filesystem::path(kLibrary).parent_path().string();
  std::string upper = std::filesystem::path(kLibrary).filename().string();
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  TQelImageBuilder b = Start();
  const std::int32_t add = AddNative(b, u"qel_test_add", ccStdCall, false, Chars({qvInteger, qvInteger}), qvInteger,
                                     DecodeUTF8(kLibrary), true);
  const std::int32_t scale = AddNative(b, u"qel_test_scale", ccStdCall, false, Chars({qvDouble, qvInt64}), qvDouble,
                                       DecodeUTF8(dir + "/" + upper), true);
  struct Case {
    const char* name;
    std::vector<std::string> folders;  // empty: no handler at all
    bool handler;
    bool loads;
  } cases[] = {
      {"no handler loads nothing", {}, false, false},
      {"a handler that names no folder", {}, true, false},
      {"a handler that allows another folder", {"/nonexistent/lib"}, true, false},
      {"the library's own folder", {dir}, true, true},
  };
  // Each case builds a new Machine, which loads a fresh image from the same builder with its own
  // data, so no loaded library or binding carries over between cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m(b);
    if (c.handler)
      m.data->OnLibraryLoad = [&](const TQelLibraryLoadInfo&, TQelLibraryPermission& p) {
        for (const auto& f : c.folders) p.AllowFolder(f);
      };
    const TQelCallResult sum = m.Call(add, {TQelCallArg::Int32(40), TQelCallArg::Int32(2)});
    const TQelCallResult scaled = m.Call(scale, {TQelCallArg::Real(1.5), TQelCallArg::I64(4)});
    // 40 + 2 gives 42, and 1.5 * 4 gives 6.0.
    if (c.loads) {
      EXPECT_TRUE(m.errors.empty()) << m.Errors();
      EXPECT_EQ(sum.Int, 42);
      EXPECT_DOUBLE_EQ(scaled.Float, 6.0);
      EXPECT_EQ(m.data->Loader().Count(), 1);  // the two names differ only in case
    } else {
      // Both calls fail, the first naming qel_test_add as unassigned, and the loader holds no
      // library.
      ASSERT_EQ(m.errors.size(), 2u);
      EXPECT_EQ(m.errors[0], "EQelUnassignedMethod: External Method \"Host.qel_test_add\" is not assigned");
      EXPECT_EQ(m.data->Loader().Count(), 0);
    }
  }
}

// Results of library routines beyond numbers: a record through a pointer in
// front of the arguments, pointers back to script addresses, currency as its
// count; a text result cannot come from a C routine and is refused.
TEST(NativeCalls, LibraryRoutineResults) {
  const std::string dir = std::filesystem::path(kLibrary).parent_path().string();
  TQelImageBuilder b = Start();
  const std::int32_t pairType = AddRecordType(b, u"TPair", 8);
  auto native = [&](std::u16string name, std::string params, std::uint8_t result, std::vector<TQelRTTIEntry> types = {}) {
    return AddNative(b, std::move(name), ccStdCall, false, std::move(params), result, DecodeUTF8(kLibrary), true,
                     std::move(types));
  };
  // The -1 entry ties TPair to the result. Called with 21, the routine must leave 21 at offset 0
  // and 42 at offset 4.
  const std::int32_t pair = native(u"qel_test_pair", Chars({qvInteger}), qvRecord, {{-1, pairType, qvRecord}});
  const std::int32_t same = native(u"qel_test_same", Chars({qvPointer}), qvPointer);
  // qel_test_outside takes nothing and returns an address that is not in the script heap; that
  // result must be refused.
  const std::int32_t outside = native(u"qel_test_outside", "", qvPointer);
  const std::int32_t plusOne = native(u"qel_test_plus_one", Chars({qvCurrency}), qvCurrency);
  // The same C routine as same, declared here with a string result, which must be refused.
  const std::int32_t text = native(u"qel_test_same", Chars({qvPointer}), qvString);
  Machine m(b);
  m.data->OnLibraryLoad = [&](const TQelLibraryLoadInfo&, TQelLibraryPermission& p) { p.AllowFolder(dir); };

  const TQelCallResult made = m.Call(pair, {TQelCallArg::Int32(21)});
  ASSERT_EQ(made.Kind, qvRecord) << m.Errors();
  // The record result comes back as an address in Int; the caller then owns it and frees it.
  const auto record = static_cast<TQelAddr>(made.Int);
  EXPECT_EQ(*m.heap.At<std::int32_t>(record), 21);
  EXPECT_EQ(*m.heap.At<std::int32_t>(record + 4), 42);
  m.ctx->Classes().FreeRecord(record);

  // The pointer argument is a real block of the script heap, so the address the routine hands back
  // lies inside it.
  const TQelAddr block = m.heap.Alloc(16);
  TQelCallArg pointer = TQelCallArg::Tagged(TQelCallArg::Pointer);
  pointer.Int = block;
  EXPECT_EQ(m.Call(same, {pointer}).Int, block);
  TQelCallArg currency = TQelCallArg::Tagged(TQelCallArg::CurrencyValue);
  currency.Int = 25000;  // 2.5
  // The C routine adds 10000 to the count, so 25000 becomes 35000, that is 2.5 + 1.0.
  EXPECT_EQ(m.Call(plusOne, {currency}).Int, 35000);
  EXPECT_TRUE(m.errors.empty()) << m.Errors();
  m.Call(outside, {});
  m.Call(text, {pointer});
  // The outside pointer is reported first and the text result second, in call order.
  ASSERT_EQ(m.errors.size(), 2u);
  EXPECT_NE(m.errors[0].find("outside the script heap"), std::string::npos) << m.errors[0];
  EXPECT_NE(m.errors[1].find("Unsupported parameter"), std::string::npos) << m.errors[1];
  m.heap.Free(block);
}

// One image, two run-time datas: each loads the library routine for itself,
// as its own handler allows; the image's call site is bound once.
TEST(NativeCalls, LibraryRoutinesAreLoadedPerRunTime) {
  TQelImageBuilder b = Start();
  const std::int32_t add = AddNative(b, u"qel_test_add", ccStdCall, false, Chars({qvInteger, qvInteger}), qvInteger,
                                     DecodeUTF8(kLibrary), true);
  // One loaded image and one heap are shared by two execution datas, each with its own context and
  // error list.
  const std::unique_ptr<TQelPE> pe = b.Load();
  TQelScriptHeap heap;
  struct RunTime {
    std::unique_ptr<TQelExecutionData> data;
    std::unique_ptr<TQelExecutionContext> ctx;
    std::vector<std::string> errors;
  };
  RunTime allowed, refused;
  for (RunTime* r : {&allowed, &refused}) {
    r->data = std::make_unique<TQelExecutionData>(*pe, heap);
    r->ctx = std::make_unique<TQelExecutionContext>(*r->data);
    // The handler captures r, which points at allowed or refused; both outlive every call made
    // below.
    r->ctx->OnError = [r](TQelExecutionContext&, const std::string& cls, const std::string& msg,
                          const std::u16string&, std::int32_t) { r->errors.push_back(cls + ": " + msg); };
  }
  allowed.data->OnLibraryLoad = [](const TQelLibraryLoadInfo&, TQelLibraryPermission& p) {
    p.AllowFolder(std::filesystem::path(kLibrary).parent_path().string());
  };
  // This handler allows no folder, so its data loads nothing.
  refused.data->OnLibraryLoad = [](const TQelLibraryLoadInfo&, TQelLibraryPermission&) {};
  auto call = [&](RunTime& r) {
    TQelCallResult result;
    r.ctx->Call(pe->Metas().GetItem(add), {TQelCallArg::Int32(40), TQelCallArg::Int32(2)}, result);
    return result.Int;
  };
  EXPECT_EQ(call(allowed), 42);
  // The image's routine count is taken after the first successful call. It must not change after
  // the refused call or after the second allowed one.
  const std::size_t routines = pe->RoutineCount();
  call(refused);
  ASSERT_EQ(refused.errors.size(), 1u);
  EXPECT_EQ(refused.errors[0], "EQelUnassignedMethod: External Method \"Host.qel_test_add\" is not assigned");
  EXPECT_EQ(refused.data->Loader().Count(), 0);
  // The refusal in one data leaves the other data's loaded routine working, so the next allowed
  // call still gives 42.
  EXPECT_EQ(call(allowed), 42);
  EXPECT_EQ(pe->RoutineCount(), routines);
  EXPECT_TRUE(allowed.errors.empty()) << allowed.errors.front();
}

// Only an absolute file lying below an absolute allowed folder passes, and a trailing slash on the
// folder is accepted. A bare name, a path through "..", the folder itself, and an empty folder
// list are all refused.
TEST(NativeCalls, LibraryPathsMustLieInsideAnAllowedFolder) {
  struct Case {
    const char* file;
    std::vector<std::string> folders;
    bool allowed;
  } cases[] = {
      {"/opt/plugins/a.so", {"/opt/plugins"}, true},
      {"/opt/plugins/sub/a.so", {"/opt/plugins/"}, true},
      {"a.so", {"/"}, false},                          // a bare name goes through the search path
      {"libm.so.6", {"/usr/lib"}, false},
      {"/opt/plugins/../evil/a.so", {"/opt/plugins"}, false},
      {"/opt/pluginsX/a.so", {"/opt/plugins"}, false},  // a name prefix is no folder
      {"/opt/plugins", {"/opt/plugins"}, false},
      {"/opt/plugins/a.so", {"opt/plugins"}, false},    // relative folders allow nothing
      {"/opt/plugins/a.so", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(QelLibraryPathAllowed(c.file, c.folders), c.allowed);
  }
}

TEST(NativeCalls, ByReferenceRecordWithTextFieldsIsCopiedAndCopiedBack) {
  TQelImageBuilder b = Start();
  // TNamed is 8 bytes with one text field at offset 0, and that text has to survive the copy made
  // for the call and the copy back.
  const std::int32_t named = AddRecordType(b, u"TNamed", 8, {TQelRTTIEntry{0, 0, qvString}});  // text at 0
  TQelEntrySpec e;
  e.Name = u"Rename";
  e.UnitName = u"Host";
  e.IsExternal = true;
  e.ParamCount = 1;
  // The parameter kind is qvRecord with bit 0x80 set. Its TypeList entry, with index 0, ties
  // TNamed to parameter 0.
  e.ParamTypes = Chars({qvRecord | 0x80});
  e.TypeList = {TQelRTTIEntry{0, named, qvRecord}};
  e.CodePos = b.Here();
  // Meta index 1 is written out by hand: TNamed took index 0, so Rename gets 1 from the AddMeta
  // below.
  b.Emit(ocCallNative, 0, 1);
  b.Emit(ocReturn);
  const std::int32_t rename = b.AddMeta(e);
  // The script makes a TNamed record in a new cell and enters Rename's code with it.
  const std::int32_t start = AddCallWithRecord(b, named, rename, e.CodePos);
  Machine m(b);
  TQelAddr seen = 0;
  m.data->RunAccess().SetMethod(u"Rename", u"Host",
                                m.data->AddRoutine(QelNative(std::function<void(std::uint32_t)>([&](std::uint32_t r) {
                                  // The routine receives the record's address as a word, reads the
                                  // text holder address stored at offset 0 and stores "renamed"
                                  // through it.
                                  seen = r;
                                  const TQelAddr holder = *m.heap.At<TQelAddr>(r);
                                  TQelTextHolder::Store(m.heap, qvString, holder, u"renamed");
                                }))));
  m.ctx->RunAt(start);
  EXPECT_TRUE(m.errors.empty()) << m.Errors();
  ASSERT_EQ(m.ctx->Stack().Top(), 1);
  const TQelAddr record = m.Word(m.ctx->Stack(), 0);
  // The routine saw another address than the cell's record, yet the cell's record now holds
  // "renamed", so the copy was written back after the call.
  EXPECT_NE(seen, 0u);
  EXPECT_NE(seen, record);  // the routine worked on a copy
  EXPECT_EQ(TQelTextHolder::Read(m.heap, qvString, *m.heap.At<TQelAddr>(record)), u"renamed");
  // The record stays in its cell after the run and is freed by hand.
  m.ctx->Classes().FreeRecord(record);
}

}  // namespace

namespace {

TEST(NativeCalls, ByIndexRoutinesAreNotFoundInElfLibraries) {
  TQelImageBuilder b = Start();
  TQelEntrySpec e;
  e.Name = u"qel_test_add";
  e.UnitName = u"Host";
  e.IsExternal = true;
  e.CallConv = ccStdCall;
  e.ParamCount = 2;
  e.ParamTypes = Chars({qvInteger, qvInteger});
  e.ResultType = qvInteger;
  e.LibraryName = DecodeUTF8(kLibrary);
  e.ExternalName = u"qel_test_add";
  e.ExternalIndex = 5;  // an ordinal: ELF exports have none
  // CodePos is the ocResolveExternal instruction, so the call resolves first; meta index 0 is this
  // entry, the only one in the image.
  e.CodePos = b.Here();
  b.Emit(ocResolveExternal);
  b.Emit(ocCallNative, 0, 0);
  b.Emit(ocReturn);
  const std::int32_t add = b.AddMeta(e);
  Machine m(b);
  // The handler sees that the routine is asked for by index 5, and it allows the library's folder,
  // so the library itself loads.
  m.data->OnLibraryLoad = [](const TQelLibraryLoadInfo& info, TQelLibraryPermission& p) {
    EXPECT_TRUE(info.ByIndex);
    EXPECT_EQ(info.Index, 5);
    p.AllowFolder(std::filesystem::path(kLibrary).parent_path().string());
  };
  // The library loads, but no routine is found for ordinal 5, so the call is reported as
  // unassigned.
  m.Call(add, {TQelCallArg::Int32(1), TQelCallArg::Int32(2)});
  ASSERT_EQ(m.errors.size(), 1u);
  EXPECT_EQ(m.errors[0], "EQelUnassignedMethod: External Method \"Host.qel_test_add\" is not assigned");
  EXPECT_EQ(m.data->Loader().Count(), 1);  // the library itself loaded
}

TEST(NativeCalls, CallThroughANativeMethodPointer) {
  struct Case {
    const char* name;
    bool bound;        // the pointer's routine word is set
    std::int32_t meta;  // the meta index pushed with it (-2: the method's own)
    const char* error;
  } cases[] = {
      {"bound", true, -2, nullptr},
      {"nil routine", false, -2, "EQelUnassignedMethod: Method pointer not assigned"},
      {"no meta", true, -1, "Internal error: external method description not assigned"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TQelImageBuilder b = Start();
    const std::int32_t twice = AddNative(b, u"Twice", ccRegister, false, Chars({qvInteger}), qvInteger);
    const std::int32_t start = b.Here();
    // The stack gets a result cell, the argument 21, a return cell, the method pointer from global
    // cell 0 and a meta index. A zero routine word and a meta of -1 each give their own error.
    b.Emit(ocPushNew, KS(qvInteger));
    b.Emit(ocPushIntA, 21);
    b.Emit(ocPushReturn, 0, 0);
    b.Emit(ocPushVarCopy, 0, F(1));  // the method pointer, from global cell 0
    b.Emit(ocPushIntA, c.meta == -2 ? twice : c.meta);
    b.Emit(ocCallNativePointer);
    b.Emit(ocPopMany, 2 << 24, 0);  // the return cell and the argument
    b.Emit(ocJumpA, 0);
    Machine m(b);
    const auto routine = m.data->AddRoutine(QelNative(+[](std::int32_t v) { return 2 * v; }));
    PQelVarData pointer = m.data->GlobalStack().PushNew(qvMethodPtr);
    // The method pointer's 8 bytes are two words: the routine id first and 0 second. The nil case
    // writes 0 as the routine id.
    const std::uint32_t words[2] = {c.bound ? routine : 0u, 0u};
    std::memcpy(m.heap.Ptr(pointer->Data, 8), words, 8);
    m.ctx->RunAt(start);
    if (c.error) {
      ASSERT_EQ(m.errors.size(), 1u);
      EXPECT_NE(m.errors[0].find(c.error), std::string::npos) << m.errors[0];
      continue;
    }
    EXPECT_TRUE(m.errors.empty()) << m.Errors();
    ASSERT_EQ(m.ctx->Stack().Top(), 1);
    // 2 * 21 sits in the result cell, the only cell left after the two pops.
    EXPECT_EQ(*m.heap.At<std::int32_t>(m.ctx->Stack().GetItem(0)->Data), 42);
  }
}

TEST(NativeCalls, NativeCallListFindsByMetaAndInstance) {
  TQelMetaEntry a, b;
  TQelNativeCallList list;
  int ctxA = 0, ctxB = 0;  // contexts are only compared by address
  auto* c1 = reinterpret_cast<TQelExecutionContext*>(&ctxA);
  auto* c2 = reinterpret_cast<TQelExecutionContext*>(&ctxB);
  // FindOrAdd keys records by meta and instance, so a second call with the same pair but another
  // context returns the first record.
  TQelNativeCallList::TRecord* r1 = list.FindOrAdd(c1, &a, 0x100);
  EXPECT_EQ(list.FindOrAdd(c2, &a, 0x100), r1);  // the context is not compared
  TQelNativeCallList::TRecord* r2 = list.FindOrAdd(c1, &b, 0x100);
  TQelNativeCallList::TRecord* r3 = list.FindOrAdd(c1, &a, 0x200);
  // (a, 0x100), (b, 0x100) and (a, 0x200) make three records, indexed in the order they were
  // added, so (a, 0x200) is at index 2.
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.IndexOf(&a, 0x200), 2);
  const TQelMetaEntry* meta = nullptr;
  TQelAddr instance = 0;
  // Find maps a record back to the meta and instance it was added with.
  ASSERT_TRUE(list.Find(r2, meta, instance));
  EXPECT_EQ(meta, &b);
  EXPECT_EQ(instance, 0x100u);
  // RemoveInstance drops every record of instance 0x100 whatever its meta, which leaves r3 alone
  // at index 0.
  list.RemoveInstance(0x100);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetItem(0), r3);
  // A pointer that is not one of the list's records is not found.
  EXPECT_FALSE(list.Find(reinterpret_cast<TQelNativeCallList::TRecord*>(&ctxA), meta, instance));
}

}  // namespace

namespace {

// A routine that fills a record result through the result address, as a
// native routine with a record result does.
class TPairMaker : public TQelNativeRoutine {
 public:
  // Fails the test unless the call carries a result address. It keeps that address for the check
  // and writes 5 and 6 as two int32 values into its 8 bytes.
  void Invoke(TQelMethodCall& call) override {
    ASSERT_TRUE(call.HasResultAddress());
    Address = call.ResultAddress();
    const std::int32_t values[2] = {5, 6};
    std::memcpy(call.Heap().Ptr(Address, 8), values, 8);
  }
  // 0 until Invoke runs.
  TQelAddr Address = 0;
};

TEST(NativeCalls, RecordResultComesThroughACopy) {
  TQelImageBuilder b = Start();
  const std::int32_t pair = AddRecordType(b, u"TPair", 8);
  TQelEntrySpec e;
  e.Name = u"MakePair";
  e.UnitName = u"Host";
  e.IsExternal = true;
  e.ResultType = qvRecord;
  // The -1 entry ties TPair to the result of MakePair, which takes no parameters.
  e.TypeList = {TQelRTTIEntry{-1, pair, qvRecord}};
  e.CodePos = b.Here();
  // Meta index 1 is written out by hand because TPair took index 0.
  b.Emit(ocCallNative, 0, 1);
  b.Emit(ocReturn);
  const std::int32_t make = b.AddMeta(e);
  // The script makes a TPair record in a new cell and enters MakePair's code, so that record
  // receives the result.
  const std::int32_t start = AddCallWithRecord(b, pair, make, e.CodePos);
  Machine m(b);
  auto maker = std::make_unique<TPairMaker>();
  TPairMaker* seen = maker.get();
  m.data->RunAccess().SetMethod(u"MakePair", u"Host", m.data->AddRoutine(std::move(maker)));
  m.ctx->RunAt(start);
  EXPECT_TRUE(m.errors.empty()) << m.Errors();
  ASSERT_EQ(m.ctx->Stack().Top(), 1);
  const TQelAddr record = m.Word(m.ctx->Stack(), 0);
  EXPECT_NE(seen->Address, record);  // written into a fresh copy first
  // The cell's record holds 5 and 6, so the values were copied over from where the routine wrote
  // them.
  EXPECT_EQ(*m.heap.At<std::int32_t>(record), 5);
  EXPECT_EQ(*m.heap.At<std::int32_t>(record + 4), 6);
  m.ctx->Classes().FreeRecord(record);
}

}  // namespace
