#pragma once
// The engine's script holder: one run time with the compiled program of the
// current level. It loads and initialises programs, reports script errors to
// the log and the global error handler, and gives component objects their
// access to script classes and methods. Programs come from map content: no
// library-load handler is installed, so external library routines stay
// unbound and raise the script machine's unbound-routine error.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/foundation/io/VEURL.h"
#include "Engine/qel/QelRunTime.h"

namespace vesk {

class TVEScript {
 public:
  TVEScript();
  ~TVEScript();
  TVEScript(const TVEScript&) = delete;
  TVEScript& operator=(const TVEScript&) = delete;

  // Finalises the program and starts over with a fresh run time.
  void Clear();
  // Clear, then load the image, give it to the run time and run its
  // initialization code. An image that fails to load leaves the fresh run
  // time and passes the exception on.
  bool LoadFromStream(TStream& stream);
  // False when the URL cannot be opened (the program stays as it was).
  bool LoadFromURL(const TVEURL& url);

  // Nil when absent; a Warning unless both names are empty.
  const TQelMetaEntry* FindClass(std::u16string_view className, std::u16string_view unitName);
  // Nil and a Warning when absent.
  const TQelMetaEntry* FindMethod(std::u16string_view methodName, std::u16string_view unitName,
                                  std::span<const TQelParamMode> modes, std::span<const std::uint8_t> types);
  const TQelMetaEntry* GetParentClass(const TQelMetaEntry* classEntry);
  // A new script object of the class; 0 (and an Error) without a class.
  TQelAddr CreateClass(const TQelMetaEntry* classEntry);
  // "Unit.Sub.Class" gives unit "Unit.Sub" and class "Class".
  static bool SplitClassName(std::u16string_view qualifiedName, std::u16string& unitName, std::u16string& className);

  // A host-owned object as this run time's scripts see it: one handle per
  // object, dropped when the object's destructor calls QelForgetHostObject.
  struct THostObject {
    void* Object = nullptr;
    const TQelNativeClass* HostClass = nullptr;
  };
  TQelHandleTable::THandle HostHandle(const THostObject& object);
  // Calls a script method with the instance as a pointer and the host objects
  // as object references. Script errors go to the error handler.
  void CallMethod(const TQelMetaEntry* method, TQelAddr instance, std::span<const THostObject> objects,
                  TQelCallResult* result = nullptr);
  // The same with the objects' handles taken before: calls that may free an
  // object pass it on as its handle, stale once it is freed.
  void CallMethodHandles(const TQelMetaEntry* method, TQelAddr instance,
                         std::span<const TQelHandleTable::THandle> objects, TQelCallResult* result = nullptr);
  // Any argument array of the run time's call.
  void Call(const TQelMetaEntry* method, const std::vector<TQelCallArg>& args, TQelCallResult& result);

  TQelRunTime& RunTime() { return *FRunTime; }

  // Host classes under which the engine's own objects reach scripts.
  static const TQelNativeClass& ComponentObjectClass();
  static const TQelNativeClass& PropertyListClass();

 private:
  void NewRunTime();
  void HandleError(const std::string& exceptionClass, const std::string& message, std::int32_t position);

  std::unique_ptr<TQelRunTime> FRunTime;
};

}  // namespace vesk
