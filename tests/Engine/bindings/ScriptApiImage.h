#pragma once
// Test images for the engine binding modules: externals declared by key with
// their parameter kinds (records by size), and a run time that registers the
// script library and the engine modules and takes the image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/qel/QelBaseTypes.h"
#include "Engine/qel/QelClassRegistry.h"
#include "Engine/scriptlib/QelLibFrame.h"
#include "Engine/qel/QelRunAccess.h"
#include "Engine/qel/QelRunTime.h"
#include "Engine/qel/QelScriptHeap.h"
#include "Engine/scriptlib/QelScriptLibrary.h"
#include "Engine/bindings/VeskScriptApi.h"
#include "Engine/bindings/VeskScriptApiTypes.h"
#include "Engine/foundation/util/VEStrings.h"
#include "Engine/foundation/util/VEVectors.h"
#include "QelImageBuilder.h"

namespace vesk::test::script_api {

using vesk::test::TQelEntrySpec;
using vesk::test::TQelImageBuilder;

using S = std::u16string;
using A = TQelCallArg;
constexpr std::uint8_t kRecordKind = qvRecord | 0x80;  // records pass by reference

// A parameter: a plain kind, or a record type by its size.
struct P {
  std::uint8_t Kind = 0;
  std::int32_t RecordSize = 0;
};
const P V3{0, 12}, V4{0, 16}, M3{0, 36}, M4{0, 64};
const P F{qvSingle}, I{qvInteger}, B{qvByte}, T{qvString};

// The units the engine modules registered for one module, in their order.
inline std::vector<TVeskApiUnit> UnitsOf(std::u16string_view module) {
  QelRegisterScriptLibrary();
  VeskRegisterScriptApi();
  std::vector<TVeskApiUnit> units;
  for (const TVeskApiUnit& u : VeskScriptApiUnits())
    if (u.Module == module) units.push_back(u);
  return units;
}

inline S Upper(std::u16string_view s) {
  S out(s);
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return out;
}

struct Image {
  S module;  // the unit of the externals and record types
  TQelImageBuilder b;
  std::map<S, std::int32_t> metas;
  std::map<std::int32_t, std::int32_t> recordTypes;  // size -> meta

  explicit Image(std::u16string_view unitName = veskScriptApiTypes::kModule) : module(unitName) {
    b.Emit(ocNop);
    b.Emit(ocNop);
  }
  std::int32_t RecordType(std::int32_t size) {
    if (auto it = recordTypes.find(size); it != recordTypes.end()) return it->second;
    TQelEntrySpec r;
    r.Kind = mkRecord;
    r.Name = u"TRecord" + DecodeUTF8(std::to_string(size));
    r.UnitName = module;
    r.ParamCount = size;
    return recordTypes[size] = b.AddMeta(r);
  }
  // key(params) of the module; a record result is one more record parameter.
  Image& External(const S& key, std::vector<P> params, std::uint8_t result = 0, const S& unit = {}) {
    TQelEntrySpec e;
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (params[i].RecordSize) {
        e.TypeList.push_back(TQelRTTIEntry{static_cast<std::int32_t>(i), RecordType(params[i].RecordSize), qvRecord});
        e.ParamTypes += static_cast<char>(kRecordKind);
      } else {
        e.ParamTypes += static_cast<char>(params[i].Kind);
      }
    }
    e.Name = key;
    e.UnitName = unit.empty() ? module : unit;
    e.IsExternal = true;
    e.ParamCount = static_cast<std::int32_t>(params.size());
    e.ResultType = result;
    e.CodePos = b.Here();
    b.Emit(ocCallNative, 0, static_cast<std::int32_t>(b.Metas().size()));
    b.Emit(ocReturn);
    metas[key] = b.AddMeta(e);
    return *this;
  }
};

// Keys of a module's table counted by class.
inline std::map<S, int> KeysPerClass(const TQelModuleTable& table) {
  std::map<S, int> perClass;
  for (const TQelMethodRow& row : table.Methods) ++perClass[S(row.Key.substr(0, row.Key.find(u'.')))];
  return perClass;
}

// The script classes of a module's class table in order; each named as its host class.
inline std::vector<S> ClassOrder(const TQelModuleTable& table) {
  std::vector<S> names;
  for (const TQelClassRow& row : table.Classes) {
    EXPECT_EQ(S(row.ScriptClass), DecodeUTF8(row.HostClass->Name));
    names.emplace_back(row.ScriptClass);
  }
  return names;
}

// Every key and class of the module, spelled in upper case.
inline void DeclareAll(Image& image, const TQelModuleTable& table, const S& unit) {
  for (const TQelMethodRow& row : table.Methods) image.External(Upper(row.Key), {}, 0, unit);
  for (const TQelClassRow& row : table.Classes) image.b.AddClass(Upper(S(row.ScriptClass)), unit, 4);
}

struct Machine {
  std::map<S, std::int32_t> metas;
  std::shared_ptr<TQelPE> pe;
  TQelRunTime rt;
  std::vector<std::string> errors;

  explicit Machine(Image& image) : metas(image.metas), pe(image.b.Load().release()) {
    QelRegisterScriptLibrary();
    VeskRegisterScriptApi();
    rt.OnError = [this](TQelRunTime&, const std::string& cls, const std::string& msg, const std::u16string&,
                        std::int32_t) { errors.push_back(cls + ": " + msg); };
    rt.SetProgramImage(pe);
  }
  TQelScriptHeap& Heap() { return rt.Data()->Heap(); }
  TQelCallResult Call(const S& key, std::vector<TQelCallArg> args = {}) {
    TQelCallResult r;
    rt.Call(pe->Metas().GetItem(metas.at(key)), args, r);
    return r;
  }
  // A script record holding v; freed with the machine's heap.
  template <class V>
  TQelAddr Record(const V& v) {
    TQelAddr a = Heap().AllocZeroed(sizeof(V));
    std::memcpy(Heap().Ptr(a, sizeof(V)), &v, sizeof(V));
    return a;
  }
  template <class V>
  V Read(TQelAddr a) {
    V v;
    std::memcpy(&v, Heap().Ptr(a, sizeof(V)), sizeof(V));
    return v;
  }
  std::string LastError() const { return errors.empty() ? std::string() : errors.back(); }
};

// The host classes the run time registered, in order.
inline std::vector<const TQelNativeClass*> MappedClasses(Machine& m) {
  std::vector<const TQelNativeClass*> mapped;
  TQelRegisteredClassLib& lib = m.rt.GetRunAccess()->ClassLib();
  for (std::int32_t i = 0; i < lib.Count(); ++i) mapped.push_back(lib.GetItem(i)->HostClass);
  return mapped;
}

inline bool Near(const TGLVectorf3& a, const TGLVectorf3& b) {
  return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
}

}  // namespace vesk::test::script_api
