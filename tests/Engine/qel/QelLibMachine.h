#pragma once
// A run time over an image of library externals, for the tests that reach
// the script library's keys the way scripts do.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/qel/QelRunTime.h"
#include "Engine/scriptlib/QelScriptLibrary.h"
#include "QelImageBuilder.h"

namespace vesk::test {

inline std::u16string Upper(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return out;
}

// An image of externals: the keys asked for, each a method whose code calls its native.
struct TQelLibImage {
  TQelImageBuilder b;
  std::map<std::u16string, std::int32_t> metas;

  TQelLibImage() {
    b.Emit(ocNop);
    b.Emit(ocNop);
  }
  void External(const std::u16string& key, const std::u16string& unit, const std::string& params, std::uint8_t result) {
    metas[key] = b.AddNativeStub(key, unit, params, {}, result);
  }
};

struct TQelLibMachine {
  std::map<std::u16string, std::int32_t> metas;
  std::shared_ptr<TQelPE> pe;
  TQelRunTime rt;
  std::vector<std::string> errors;

  // registerUnits runs after the library registered and before the image loads.
  explicit TQelLibMachine(TQelLibImage& image, const std::function<void()>& registerUnits = {})
      : metas(image.metas), pe(image.b.Load().release()) {
    QelRegisterScriptLibrary();
    if (registerUnits) registerUnits();
    rt.OnError = [this](TQelRunTime&, const std::string& cls, const std::string& msg, const std::u16string&,
                        std::int32_t) { errors.push_back(cls + ": " + msg); };
    rt.SetProgramImage(pe);
  }
  TQelExecutionData& Data() { return *rt.Data(); }
  TQelCallResult Call(const std::u16string& key, std::vector<TQelCallArg> args = {}) {
    TQelCallResult r;
    rt.Call(pe->Metas().GetItem(metas.at(key)), args, r);
    return r;
  }
  // The last error since the previous call of this, or "" for none.
  std::string TakeError() {
    std::string e = errors.empty() ? "" : errors.back();
    errors.clear();
    return e;
  }
  static TQelCallArg Obj(std::int64_t v) { return TQelCallArg::Tagged(TQelCallArg::Object, v); }
  // A script method pointer to the method of that key, without instance.
  TQelNativeMethodPointer Pointer(const std::u16string& key) {
    const TQelNativeCallRecord* record = rt.GetMethodPointer(pe->Metas().GetItem(metas.at(key)), 0);
    return {static_cast<std::uint32_t>(metas.at(key) + 1), record->Handle};
  }
};

}  // namespace vesk::test
