/*
 * Holds one named, typed value and lists of such values, with conversions between kinds,
 * comparisons and a binary record format. FKind holds the kind byte, FValue holds fixed-size
 * values as raw bytes copied with memcpy, and FString holds text, including the GUID or material
 * name of a loaded reference until that reference is resolved. Typed setters go through Put, which
 * clears FString. LoadFromStream sets the kind directly so that the text survives. Comparisons
 * return 0 for equal, 1 for unequal or unordered, 2 for less and 3 for greater. The range form
 * returns 6 for inside and 7 for outside.
 */
#include "Engine/component/VEProperty.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/qel/QelExecution.h"
#include "Engine/foundation/util/VEStrings.h"
#include "Engine/foundation/util/VEXML.h"

namespace vesk {

namespace {

using H = TVEStreamHelper;

// A kind byte above this one gets no value pointer from GetValuePointer.
constexpr std::uint8_t kLastKind = ptMaterial;

// Bytes of the value in a record; pointers and the texts are written apart.
std::int32_t RecordSize(std::uint8_t kind) {
  // Pointer, String, LevelObject and Material are 0 because SaveToStream writes them as their own
  // fields. An unknown kind is also 0, so its record carries no value bytes.
  switch (kind) {
    case ptInt: return 8;
    case ptFloat: return 4;
    case ptBool: return 1;
    case ptVec2: return 8;
    case ptVec3: return 12;
    case ptVec4: return 16;
    case ptQuaternion: return 16;
    case ptMatrix3: return 36;
    case ptMatrix4: return 64;
    case ptPoint: return 8;
    default: return 0;
  }
}

// Nearest, ties to even; NaN is 0 and values beyond the range clamp.
template <class Int>
Int RoundTo(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::nearbyint(v);
  // The bounds are compared as doubles. double(INT64_MAX) rounds up to 2^63, so '>=' sends that
  // value to the maximum instead of casting an out-of-range double. Example: 3.5 gives 4, and
  // -1e30 gives the minimum.
  if (r <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
  if (r >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
  return static_cast<Int>(r);
}

bool IsNumber(std::uint8_t k) { return k == ptInt || k == ptFloat; }
// These are the three kinds whose FValue holds an address; AsPointer gives nil for every other
// kind.
bool IsPointerKind(std::uint8_t k) { return k == ptPointer || k == ptLevelObject || k == ptMaterial; }

// Not symmetric. Int and Float accept each other. The vector and Point kinds accept only their own
// kind. LevelObject, Material and Pointer accept only a plain Pointer. Quaternion, the matrix
// kinds and unknown kinds accept nothing, so Compare gives 1 for them.
bool Compatible(std::uint8_t self, std::uint8_t other) {
  switch (self) {
    case ptInt:
    case ptFloat: return IsNumber(other);
    case ptBool: return other == ptBool;
    case ptPointer:
    case ptLevelObject:
    case ptMaterial: return other == ptPointer;
    case ptString: return other == ptString;
    case ptVec2:
    case ptVec3:
    case ptVec4:
    case ptPoint: return other == self;
    default: return false;
  }
}

// These are the kinds the range Compare accepts; Bool and the pointer kinds can only be equal or
// not.
bool Ordered(std::uint8_t k) {
  return k == ptInt || k == ptFloat || k == ptString || k == ptVec2 || k == ptVec3 || k == ptVec4 || k == ptPoint;
}

template <class V>
std::int32_t CompareVectors(const V& a, const V& b) {
  // Gives 2 only when every component of b is greater than a's. Any other unequal case gives 3.
  // Example: a (1,2) and b (2,3) give 2, while a (1,5) and b (2,3) give 3.
  bool equal = true, allGreater = true;
  for (int i = 0; i < V::size; ++i) {
    equal = equal && a[i] == b[i];
    allGreater = allGreater && b[i] > a[i];
  }
  return equal ? 0 : (allGreater ? 2 : 3);
}

template <class T>
std::int32_t Order(T a, T b) {
  // Gives 2 when a < b. Gives 3 when a > b, and also for an unordered pair such as a NaN float.
  return a == b ? 0 : (a < b ? 2 : 3);
}

}  // namespace

// TVEProperty -------------------------------------------------------------------

// Nameless values are made on every pull of a flow graph: the empty name and its hash 0 are the defaults.
TVEProperty::TVEProperty(std::string_view name) {
  if (name.empty()) return;
  FName = name;
  FNameHash = StringHash(name, false);
}

void TVEProperty::SetName(std::string_view name) {
  // An unchanged name keeps the hash and the rename counter. The relaxed increment makes only the
  // count atomic, with no ordering against other writes.
  if (FName == name) return;
  FName = name;
  FNameHash = StringHash(name, false);
  FRenames.fetch_add(1, std::memory_order_relaxed);
}

template <class T>
T TVEProperty::Get() const {
  // The static_assert keeps each read inside FValue. memcpy reads the raw buffer without alignment
  // or aliasing concerns.
  static_assert(sizeof(T) <= sizeof FValue);
  T v;
  std::memcpy(&v, FValue, sizeof v);
  return v;
}

template <class T>
void TVEProperty::Put(std::uint8_t kind, const T& v) {
  // NoteKind gets the new kind before FKind changes. Clearing FString drops any pending reference
  // text, so a typed Material or LevelObject value never falls back to loaded text.
  NoteKind(kind);
  FKind = kind;
  FString.clear();
  std::memcpy(FValue, &v, sizeof v);
}

// Each From function makes a property with the given name and sets its value through the matching
// setter, so that setter's kind and FString rules apply.
#define VX_FROM(Name, Type, Setter)                                                              \
  std::unique_ptr<TVEProperty> TVEProperty::Name(std::string_view name, Type v) { \
    auto p = std::make_unique<TVEProperty>(name);                                                \
    p->Setter(v);                                                                                \
    return p;                                                                                    \
  }
VX_FROM(FromInt, std::int64_t, SetInt)
VX_FROM(FromFloat, float, SetFloat)
VX_FROM(FromBool, bool, SetBool)
VX_FROM(FromObject, void*, SetObject)
VX_FROM(FromPointer, void*, SetPointer)
VX_FROM(FromString, std::string_view, SetString)
VX_FROM(FromVec2, const TGLVectorf2&, SetVec2)
VX_FROM(FromVec3, const TGLVectorf3&, SetVec3)
VX_FROM(FromVec4, const TGLVectorf4&, SetVec4)
VX_FROM(FromQuaternion, const TVEQuaternion&, SetQuaternion)
VX_FROM(FromMatrix3, const TGLMatrixf3&, SetMatrix3)
VX_FROM(FromMatrix4, const TGLMatrixf4&, SetMatrix4)
VX_FROM(FromPoint, const TVEPoint&, SetPoint)
VX_FROM(FromLevelObject, IVELevelObjectReference*, SetLevelObject)
VX_FROM(FromMaterial, IVEMaterialReference*, SetMaterial)
#undef VX_FROM

void TVEProperty::SetInt(std::int64_t v) { Put(ptInt, v); }
void TVEProperty::SetFloat(float v) { Put(ptFloat, v); }
// Stored as one byte, 0 or 1. The readers test that byte for nonzero.
void TVEProperty::SetBool(bool v) { Put(ptBool, static_cast<std::uint8_t>(v ? 1 : 0)); }
void TVEProperty::SetPointer(void* v) { Put(ptPointer, v); }
// FValue is left as it was. Every reader switches on FKind first, so those bytes are not read for
// a String.
void TVEProperty::SetString(std::string_view v) {
  NoteKind(ptString);
  FKind = ptString;
  FString = v;
}
void TVEProperty::SetVec2(const TGLVectorf2& v) { Put(ptVec2, v); }
void TVEProperty::SetVec3(const TGLVectorf3& v) { Put(ptVec3, v); }
void TVEProperty::SetVec4(const TGLVectorf4& v) { Put(ptVec4, v); }
void TVEProperty::SetQuaternion(const TVEQuaternion& v) { Put(ptQuaternion, v); }
void TVEProperty::SetMatrix3(const TGLMatrixf3& v) { Put(ptMatrix3, v); }
void TVEProperty::SetMatrix4(const TGLMatrixf4& v) { Put(ptMatrix4, v); }
void TVEProperty::SetPoint(const TVEPoint& v) { Put(ptPoint, v); }
void TVEProperty::SetLevelObject(IVELevelObjectReference* v) { Put(ptLevelObject, static_cast<void*>(v)); }
void TVEProperty::SetMaterial(IVEMaterialReference* v) { Put(ptMaterial, static_cast<void*>(v)); }

// The same kind keeps its value. Quaternion gets the default quaternion, and the matrix kinds get
// identity. Every other kind gets zeroed bytes and no text: Float 0, Vec3 (0,0,0), or a nil
// pointer.
void TVEProperty::SetValueType(std::uint8_t kind) {
  if (kind == FKind) return;
  switch (kind) {
    case ptQuaternion: SetQuaternion(TVEQuaternion{}); break;
    case ptMatrix3: SetMatrix3(TMatrix3::Identity()); break;
    case ptMatrix4: SetMatrix4(TMatrix4::Identity()); break;
    default:
      NoteKind(kind);
      std::memset(FValue, 0, sizeof FValue);
      FString.clear();
      FKind = kind;
  }
}

void TVEProperty::Assign(const TVEProperty& source) {
  // Self-assignment returns at once. SetName counts a rename only when the name differs.
  if (&source == this) return;
  SetName(source.FName);
  AssignValue(source);
}

std::unique_ptr<TVEProperty> TVEProperty::Duplicate() const {
  auto p = std::make_unique<TVEProperty>();
  p->Assign(*this);
  return p;
}

void TVEProperty::AssignValue(const TVEProperty& source) {
  // Each value goes through its reader and its typed setter, so the target's FString is replaced
  // or cleared just as with a direct set.
  switch (source.FKind) {
    case ptInt: SetInt(source.AsInt()); break;
    case ptFloat: SetFloat(source.AsFloat()); break;
    case ptBool: SetBool(source.AsBool()); break;
    case ptPointer: SetPointer(source.AsPointer()); break;
    case ptString: SetString(source.AsString()); break;
    case ptVec2: SetVec2(source.AsVec2()); break;
    case ptVec3: SetVec3(source.AsVec3()); break;
    case ptVec4: SetVec4(source.AsVec4()); break;
    case ptQuaternion: SetQuaternion(source.AsQuaternion()); break;
    case ptMatrix3: SetMatrix3(source.AsMatrix3()); break;
    case ptMatrix4: SetMatrix4(source.AsMatrix4()); break;
    case ptPoint: SetPoint(source.AsPoint()); break;
    case ptLevelObject: SetLevelObject(source.AsLevelObject()); break;
    case ptMaterial: SetMaterial(source.AsMaterial()); break;
    default:  // an unknown kind has no value to carry
      FKind = source.FKind;
      FString.clear();
  }
}

// Readers --------------------------------------------------------------------------

std::int64_t TVEProperty::AsInt() const {
  switch (FKind) {
    case ptInt: return Get<std::int64_t>();
    // A Float is rounded and clamped: 2.5f gives 2, and -1e30f gives INT64_MIN.
    case ptFloat: return RoundTo<std::int64_t>(Get<float>());
    case ptBool: return Get<std::uint8_t>() != 0 ? 1 : 0;
    case ptString: return TVEConverter::TextToInt64(FString, 0);
    case ptVec2:
    case ptVec3:
    // Vec2 and Vec3 are read through the Vec4 layout, but only x, the first float in FValue, is
    // used.
    case ptVec4: return RoundTo<std::int64_t>(Get<TGLVectorf4>().x);
    // A quaternion gives its w component.
    case ptQuaternion: return RoundTo<std::int64_t>(Get<TVEQuaternion>().w);
    case ptPoint: return Get<TVEPoint>().x;
    default: return 0;
  }
}

float TVEProperty::AsFloat() const {
  switch (FKind) {
    // Converts to float, so magnitudes above 2^24 can lose low digits.
    case ptInt: return static_cast<float>(Get<std::int64_t>());
    case ptFloat: return Get<float>();
    case ptBool: return Get<std::uint8_t>() != 0 ? 1.0f : 0.0f;
    case ptString: return NumberToFloat(TVEConverter::TextToFloat(FString, 0));
    case ptVec2:
    case ptVec3:
    case ptVec4: return Get<TGLVectorf4>().x;
    case ptQuaternion: return Get<TVEQuaternion>().w;
    case ptPoint: return static_cast<float>(Get<TVEPoint>().x);
    default: return 0;
  }
}

bool TVEProperty::AsBool() const {
  auto length = [this](int n) {
    const TGLVectorf4 v = Get<TGLVectorf4>();
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += double(v[i]) * double(v[i]);
    return std::sqrt(sum);
  };
  switch (FKind) {
    case ptInt: return Get<std::int64_t>() != 0;
    // The threshold is 0.5, not nonzero: 0.5f and -3.0f give false, while 0.6f gives true.
    case ptFloat: return Get<float>() > 0.5f;
    case ptBool: return Get<std::uint8_t>() != 0;
    case ptString: return !FString.empty();
    // A vector is true when any component is nonzero. The test sums the squares of the first n
    // floats in double and takes the length.
    case ptVec2: return length(2) > 0;
    case ptVec3: return length(3) > 0;
    case ptVec4: return length(4) > 0;
    case ptQuaternion: return length(4) != 0;
    case ptPoint: return Get<TVEPoint>().x != 0 || Get<TVEPoint>().y != 0;
    case ptPointer:
    case ptLevelObject:
    case ptMaterial: return Get<void*>() != nullptr;
    default: return false;
  }
}

void* TVEProperty::AsPointer() const { return IsPointerKind(FKind) ? Get<void*>() : nullptr; }

std::string TVEProperty::AsString() const {
  switch (FKind) {
    case ptInt: return TVEConverter::Int64ToText(Get<std::int64_t>());
    case ptFloat: return TVEConverter::FloatToText(Get<float>(), 8);
    case ptBool: return Get<std::uint8_t>() != 0 ? "true" : "false";
    case ptString: return FString;
    // Vector, matrix, Point and pointer kinds have no text form and give an empty string.
    default: return {};
  }
}

// A quaternion reads as a Vec4 only.
TGLVectorf2 TVEProperty::AsVec2() const {
  if (FKind == ptQuaternion) return {};
  const TGLVectorf4 v = AsVec4();
  return {v.x, v.y};
}

TGLVectorf3 TVEProperty::AsVec3() const {
  if (FKind == ptQuaternion) return {};
  const TGLVectorf4 v = AsVec4();
  return {v.x, v.y, v.z};
}

TGLVectorf4 TVEProperty::AsVec4() const {
  switch (FKind) {
    case ptInt:
    case ptFloat:
    // A scalar goes into x, with y, z and w at 0; a Bool becomes 1 or 0.
    case ptBool: return {AsFloat(), 0, 0, 0};
    case ptVec2: {
      const TGLVectorf2 v = Get<TGLVectorf2>();
      return {v.x, v.y, 0, 0};
    }
    case ptVec3: {
      const TGLVectorf3 v = Get<TGLVectorf3>();
      return {v.x, v.y, v.z, 0};
    }
    case ptVec4: return Get<TGLVectorf4>();
    case ptQuaternion: {
      const TVEQuaternion q = Get<TVEQuaternion>();
      // The quaternion is placed w first, so w lands in x. This matches AsInt and AsFloat, which
      // read w.
      return {q.w, q.x, q.y, q.z};
    }
    case ptPoint: {
      const TVEPoint p = Get<TVEPoint>();
      return {static_cast<float>(p.x), static_cast<float>(p.y), 0, 0};
    }
    default: return {};
  }
}

TVEQuaternion TVEProperty::AsQuaternion() const {
  // Only Quaternion and Vec4 convert; every other kind gives the default quaternion.
  if (FKind == ptQuaternion) return Get<TVEQuaternion>();
  if (FKind == ptVec4) {
    const TGLVectorf4 v = Get<TGLVectorf4>();
    return {v.x, v.y, v.z, v.w};
  }
  return {};
}

TGLMatrixf3 TVEProperty::AsMatrix3() const {
  if (FKind == ptMatrix3) return Get<TGLMatrixf3>();
  // Any kind other than the two matrix kinds gives identity, not zero.
  if (FKind == ptMatrix4) return TMatrix4Helper::ToMatrix3(Get<TGLMatrixf4>());
  return TMatrix3::Identity();
}

TGLMatrixf4 TVEProperty::AsMatrix4() const {
  if (FKind == ptMatrix4) return Get<TGLMatrixf4>();
  if (FKind == ptMatrix3) return TMatrix3Helper::ToMatrix4(Get<TGLMatrixf3>(), TGLVectorf3{}, TGLVectorf4{0, 0, 0, 1});
  return TMatrix4::Identity();
}

TVEPoint TVEProperty::AsPoint() const {
  switch (FKind) {
    // An Int narrows by a plain cast, while Float and vector components go through RoundTo's
    // rounding and int32 clamp. Bool, String and Quaternion give the origin.
    case ptInt: return {static_cast<std::int32_t>(Get<std::int64_t>()), 0};
    case ptFloat: return {RoundTo<std::int32_t>(Get<float>()), 0};
    case ptVec2:
    case ptVec3:
    case ptVec4: {
      const TGLVectorf4 v = Get<TGLVectorf4>();
      return {RoundTo<std::int32_t>(v.x), RoundTo<std::int32_t>(v.y)};
    }
    case ptPoint: return Get<TVEPoint>();
    default: return {};
  }
}

IVELevelObjectReference* TVEProperty::AsLevelObject() const {
  // A plain Pointer is accepted as a level object reference too; a Material is not.
  if (FKind != ptPointer && FKind != ptLevelObject) return nullptr;
  return static_cast<IVELevelObjectReference*>(Get<void*>());
}

IVEMaterialReference* TVEProperty::AsMaterial() const {
  if (FKind != ptPointer && FKind != ptMaterial) return nullptr;
  return static_cast<IVEMaterialReference*>(Get<void*>());
}

std::string TVEProperty::GetAsMaterialName() const {
  if (FKind != ptMaterial) return {};
  // A Material value holds only what the typed writer stored: a material or nil.
  if (const IVEMaterialReference* m = AsMaterial()) return m->GetReferenceName();
  return FString;
}

TGUID TVEProperty::GetAsGUID() const {
  TGUID id;
  // Only a LevelObject has a GUID. A resolved reference gives its own GUID. Otherwise the text
  // kept by LoadFromStream is parsed. Any other kind returns a default-constructed TGUID.
  if (FKind != ptLevelObject) return id;
  if (const IVELevelObjectReference* o = AsLevelObject()) return o->GetReferenceGUID();
  VEUniqueID::FromString(FString, id);
  return id;
}

void* TVEProperty::GetValuePointer() {
  // For a String this points to the std::string object, not to raw bytes, so the caller must check
  // the kind before writing through it.
  if (FKind == ptString) return &FString;
  if (FKind > kLastKind) return nullptr;
  if (FKind == ptLevelObject) NoteReferencesMoved();  // the caller may write the target
  return FValue;
}

// Comparison -------------------------------------------------------------------------

std::int32_t TVEProperty::Compare(const TVEProperty& other) const {
  if (!Compatible(FKind, other.FKind)) return 1;
  switch (FKind) {
    case ptInt:
    case ptFloat:
      // Two Ints compare exactly as int64. A mixed pair compares as doubles: Int 3 against Float
      // 2.5 is 3.0 > 2.5, which gives 3.
      if (FKind == ptInt && other.FKind == ptInt) return Order(Get<std::int64_t>(), other.Get<std::int64_t>());
      return Order(FKind == ptInt ? static_cast<double>(Get<std::int64_t>()) : double(Get<float>()),
                   other.FKind == ptInt ? static_cast<double>(other.Get<std::int64_t>()) : double(other.Get<float>()));
    // Bools only report equal (0) or not (1), never an order.
    case ptBool: return (Get<std::uint8_t>() != 0) == (other.Get<std::uint8_t>() != 0) ? 0 : 1;
    case ptPointer:
    case ptLevelObject:
    // Pointer kinds compare by address only.
    case ptMaterial: return Get<void*>() == other.Get<void*>() ? 0 : 1;
    case ptString: {
      // By UTF-16 code units, as the texts are ordered elsewhere in the engine.
      const std::u16string a = DecodeUTF8(FString), b = DecodeUTF8(other.FString);
      return a == b ? 0 : (a < b ? 2 : 3);
    }
    case ptVec2: return CompareVectors(Get<TGLVectorf2>(), other.Get<TGLVectorf2>());
    case ptVec3: return CompareVectors(Get<TGLVectorf3>(), other.Get<TGLVectorf3>());
    case ptVec4: return CompareVectors(Get<TGLVectorf4>(), other.Get<TGLVectorf4>());
    default: return 1;  // Point: compatible, but without an order
  }
}

std::int32_t TVEProperty::Compare(const TVEProperty& other, const TVEProperty& upper) const {
  // Both bounds must be compatible and ordered. A result of 0 or 3 from Compare(other) means this
  // >= lower, and 0 or 2 from Compare(upper) means this <= upper. Example: 5 between 1 and 10 gets
  // 3 and 2, giving 6. A value of 12 gets 3 against 10, giving 7.
  if (!Compatible(FKind, other.FKind) || !Compatible(FKind, upper.FKind)) return 1;
  if (!Ordered(FKind) || !Ordered(other.FKind) || !Ordered(upper.FKind)) return 1;
  const std::int32_t low = Compare(other);
  if (low != 0 && low != 3) return 7;
  const std::int32_t high = Compare(upper);
  if (high != 0 && high != 2) return 7;
  return 6;
}

// Records ----------------------------------------------------------------------------

void TVEProperty::SaveToStream(TStream& stream) const {
  // The record is version 1, then the kind byte, the name and the payload for the kind.
  // LoadFromStream reads them back in the same order.
  H::WriteVersion(stream, 1);
  H::WriteByte(stream, FKind);
  H::WriteString(stream, FName);
  switch (FKind) {
    case ptPointer:
      // An address means nothing in another process and does not fit here.
      H::WriteInteger(stream, 0);
      break;
    case ptString: H::WriteString(stream, FString); break;
    case ptLevelObject: {
      const IVELevelObjectReference* o = AsLevelObject();
      // A GUID found nowhere keeps its text, so the reference survives the save.
      H::WriteString(stream, o ? VEUniqueID::ToString(o->GetReferenceGUID()) : FString);
      break;
    }
    case ptMaterial: {
      // A name no library knew is kept as read, so saving again loses nothing.
      H::WriteString(stream, GetAsMaterialName());
      break;
    }
    default:
      // Fixed-size kinds write RecordSize bytes of FValue as they are; an unknown kind writes no
      // payload.
      if (const std::int32_t n = RecordSize(FKind)) stream.WriteBuffer(FValue, n);
  }
}

void TVEProperty::LoadFromStream(TStream& stream) {
  // Any version other than 1 raises through RaiseVersionError before this property changes.
  if (H::ReadVersion(stream) != 1) H::RaiseVersionError();
  const std::uint8_t kind = H::ReadByte(stream);
  // The kind is set directly rather than through Put, so FString can hold the loaded text below.
  NoteKind(kind);
  FKind = kind;
  std::string name;
  H::ReadString(stream, name);
  SetName(name);
  FString.clear();
  switch (FKind) {
    case ptPointer: {
      std::uint32_t ignored = 0;
      stream.Read(&ignored, 4);
      // A saved Pointer never carries an address, so it always loads as nil.
      void* const nil = nullptr;
      std::memcpy(FValue, &nil, sizeof nil);
      break;
    }
    case ptString: H::ReadString(stream, FString); break;
    case ptLevelObject:
    case ptMaterial: {
      // The owner resolves the GUID or name text later.
      H::ReadString(stream, FString);
      // The pointer stays nil until it is resolved. Meanwhile GetAsGUID and GetAsMaterialName fall
      // back to FString.
      void* const nil = nullptr;
      std::memcpy(FValue, &nil, sizeof nil);
      break;
    }
    default:
      // A short read leaves the remaining value bytes as they were.
      if (const std::int32_t n = RecordSize(FKind)) stream.Read(FValue, n);
  }
}

// TVEPropertyList ---------------------------------------------------------------------

TVEPropertyList::~TVEPropertyList() { QelForgetHostObject(this); }

TVEProperty::~TVEProperty() {
  NoteKind(FKind);
  QelForgetHostObject(this);
}

void TVEPropertyList::Assign(const TVEPropertyList& source, bool clearFirst) {
  // Self-assignment does nothing. Without clearFirst the copies are appended, so a name can appear
  // twice, and IndexOf's scan from the end then finds the copy. FVersion rises once per call.
  if (&source == this) return;
  if (clearFirst) Clear();
  for (const auto& p : source.FItems) FItems.push_back(p->Duplicate());
  ++FVersion;
}

std::unique_ptr<TVEPropertyList> TVEPropertyList::Duplicate() const {
  auto list = std::make_unique<TVEPropertyList>();
  list->Assign(*this);
  return list;
}

std::int32_t TVEPropertyList::IndexOf(std::string_view name) const {
  // The hash rules out most entries cheaply, and the exact name comparison decides. Scanning from
  // the end returns the latest of duplicate names, and -1 comes back when nothing matches.
  const std::uint32_t hash = StringHash(name, false);
  for (std::int32_t i = Count() - 1; i >= 0; --i) {
    const TVEProperty& p = *FItems[static_cast<std::size_t>(i)];
    if (p.NameHash() == hash && p.Name() == name) return i;
  }
  return -1;
}

TVEProperty& TVEPropertyList::Value(std::string_view name) {
  // Get-or-create: a missing name is added as a new property with that name. The returned
  // reference stays valid as the list grows, because the vector holds owning pointers and only
  // those move.
  const std::int32_t i = IndexOf(name);
  if (i >= 0) return *FItems[static_cast<std::size_t>(i)];
  return Add(std::make_unique<TVEProperty>(name));
}

TVEProperty& TVEPropertyList::Add(std::unique_ptr<TVEProperty> property) {
  // Adding a LevelObject also reports that references moved, as GetValuePointer does for that
  // kind.
  if (property->ValueType() == ptLevelObject) TVEProperty::NoteReferencesMoved();
  FItems.push_back(std::move(property));
  ++FVersion;
  return *FItems.back();
}

void TVEPropertyList::LoadFromStream(TStream& stream) {
  // The list is cleared before the version check, so a failed load leaves an empty or partial
  // list, not the old one. A count of zero or less reads no entries.
  Clear();
  if (H::ReadVersion(stream) != 1) H::RaiseVersionError();
  const std::int32_t count = H::ReadInteger(stream);
  // No reserve from the count: every entry must arrive before it is kept,
  // and each starts with a version byte, so a lying count ends at the
  // stream's end with "Could not read stream version".
  for (std::int32_t i = 0; i < count; ++i) {
    auto p = std::make_unique<TVEProperty>();
    p->LoadFromStream(stream);
    FItems.push_back(std::move(p));
    ++FVersion;
  }
}

void TVEPropertyList::SaveToStream(TStream& stream) const {
  // Entries are written in list order, which LoadFromStream restores.
  H::WriteVersion(stream, 1);
  H::WriteInteger(stream, Count());
  for (const auto& p : FItems) p->SaveToStream(stream);
}

std::string TVEPropertyList::ToString() const {
  TMemoryStream s;
  SaveToStream(s);
  // Base64 of the same record that SaveToStream writes. FromString reverses it and, through
  // LoadFromStream, replaces the whole list.
  return Base64::Encode(s.Bytes());
}

void TVEPropertyList::FromString(std::string_view text) {
  TMemoryStream s(Base64::Decode(text));
  LoadFromStream(s);
}

}  // namespace vesk
