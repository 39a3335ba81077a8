/*
 * Checks how an execution data maps host objects to script handles. HandleOfHostObject gives one
 * nonzero handle per object address in each run time, and HostRef turns a handle back into its
 * object and class, or raises EQelRunTimeError once the handle is stale. QelForgetHostObject drops
 * a host-owned object from every run time at once, while objects handed over with KeepHostObject
 * keep their handle until ReleaseHostObject. The last test forgets objects on one thread while
 * another thread builds and drops run times over the same image and heap.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "Engine/script/ScriptEngine/QelBaseTypes.h"
#include "Engine/script/ScriptEngine/QelClassRegistry.h"
#include "Engine/script/ScriptEngine/QelExecution.h"
#include "QelImageBuilder.h"

using namespace vesk;
using namespace vesk::test;

namespace {

// Two execution data over one image and one heap; pe is declared first, so it is destroyed after a
// and b, which refer to it.
struct Datas {
  std::unique_ptr<TQelPE> pe;
  TQelScriptHeap heap;
  std::unique_ptr<TQelExecutionData> a, b;
  Datas() {
    TQelImageBuilder builder;
    builder.Emit(ocReturn);
    pe = builder.Load();
    a = std::make_unique<TQelExecutionData>(*pe, heap);
    b = std::make_unique<TQelExecutionData>(*pe, heap);
  }
};

const TQelNativeClass kOwnedClass{"TOwned", nullptr};

struct TKept : TQelHostObject {};

}  // namespace

TEST(HostObjects, OneHandlePerObjectAndRunTimeUntilTheObjectGoes) {
  Datas d;
  int owned = 0, other = 0;
  const auto h = d.a->HandleOfHostObject(&owned, &kOwnedClass);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(d.a->HandleOfHostObject(&owned, &kOwnedClass), h) << "same object, same reference";
  EXPECT_NE(d.a->HandleOfHostObject(&other, &kOwnedClass), h);
  const auto hb = d.b->HandleOfHostObject(&owned, &kOwnedClass);
  EXPECT_EQ(d.a->HostRef(h).Object, &owned);
  EXPECT_EQ(d.a->HostRef(h).HostClass, &kOwnedClass);
  // Handle 0 stands for no object: it reads back as a null object instead of raising, and a null
  // object gets 0.
  EXPECT_EQ(d.a->HostRef(0).Object, nullptr);
  EXPECT_EQ(d.a->HandleOfHostObject(nullptr, &kOwnedClass), 0u);

  // The object's destructor would call this: both run times drop it.
  QelForgetHostObject(&owned);
  EXPECT_THROW(d.a->HostRef(h), EQelRunTimeError);
  EXPECT_THROW(d.b->HostRef(hb), EQelRunTimeError);
  EXPECT_EQ(d.a->HostRef(d.a->HandleOfHostObject(&other, &kOwnedClass)).Object, &other);
  // A new object at the same address is a new reference, not the old one.
  const auto again = d.a->HandleOfHostObject(&owned, &kOwnedClass);
  EXPECT_NE(again, h);
  EXPECT_EQ(d.a->HostRef(again).Object, &owned);
  EXPECT_THROW(d.a->HostRef(h), EQelRunTimeError) << "the stale handle stays stale";
}

TEST(HostObjects, KeptObjectsKeepTheirHandleAndOutliveForget) {
  Datas d;
  auto kept = std::make_shared<TKept>();
  kept->HostClass = &kOwnedClass;
  const auto h = d.a->KeepHostObject(kept);
  EXPECT_EQ(d.a->KeepHostObject(kept), h);
  EXPECT_EQ(d.a->HandleOfHostObject(kept.get(), &kOwnedClass), h);
  QelForgetHostObject(kept.get());  // only host-owned objects are forgotten
  EXPECT_EQ(d.a->HostObject(h), kept);
  EXPECT_EQ(d.a->HostRef(h).HostClass, &kOwnedClass);
  d.a->ReleaseHostObject(h);
  EXPECT_EQ(d.a->HostObject(h), nullptr);
  EXPECT_THROW(d.a->HostRef(h), EQelRunTimeError);
  EXPECT_NE(d.a->KeepHostObject(kept), h) << "released: a new reference";
}

// Ten short-lived run times register all 64 objects on the second thread while the main thread
// registers and forgets them 500 times; afterwards each address must still get a handle.
TEST(HostObjects, ForgetFromAnotherThreadWhileRunTimesComeAndGo) {
  Datas d;
  int objects[64];
  std::thread t([&] {
    for (int round = 0; round < 10; ++round) {
      TQelExecutionData extra(*d.pe, d.heap);
      for (int& o : objects) extra.HandleOfHostObject(&o, &kOwnedClass);
    }
  });
  for (int round = 0; round < 500; ++round) {
    for (int& o : objects) d.a->HandleOfHostObject(&o, &kOwnedClass);
    for (int& o : objects) QelForgetHostObject(&o);
  }
  t.join();
  for (int& o : objects) EXPECT_NE(d.a->HandleOfHostObject(&o, &kOwnedClass), 0u);
}
