#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "Engine/qel/QelBaseTypes.h"
#include "Engine/qel/QelClassRegistry.h"
#include "Engine/qel/QelExecution.h"
#include "QelImageBuilder.h"

using namespace vesk;
using namespace vesk::test;

namespace {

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

// A look-up remembered for a handle ends with the handle: freed, the handle
// raises; its slot reused, the new handle finds the new object; and when the
// slot's generation comes round so that the very same handle stands for
// another object, that object is found, never the first.
TEST(HostObjects, RememberedLookUpEndsWithItsHandle) {
  Datas d;
  int first = 0, second = 0;
  const auto h = d.a->HandleOfHostObject(&first, &kOwnedClass);
  for (int call = 0; call < 2; ++call) EXPECT_EQ(d.a->HostRef(h).Object, &first);
  QelForgetHostObject(&first);
  EXPECT_THROW(d.a->HostRef(h), EQelRunTimeError);
  const auto h2 = d.a->HandleOfHostObject(&second, &kOwnedClass);
  ASSERT_NE(h2, h);
  EXPECT_EQ(h2 & 0xFFFFF, h & 0xFFFFF) << "the freed slot is given again";
  std::shared_ptr<TQelHostObject> kept;
  EXPECT_EQ(d.a->HostRef(h2, kept).Object, &second);
  EXPECT_THROW(d.a->HostRef(h), EQelRunTimeError);

  int objects[2] = {};
  void* last = &second;
  bool cameRound = false;
  for (int round = 0; round < 5000 && !cameRound; ++round) {
    QelForgetHostObject(last);
    int* o = &objects[round % 2];
    const auto again = d.a->HandleOfHostObject(o, &kOwnedClass);
    ASSERT_EQ(again & 0xFFFFF, h & 0xFFFFF);
    EXPECT_EQ(d.a->HostRef(again).Object, o);
    cameRound = again == h;
    last = o;
  }
  EXPECT_TRUE(cameRound);
}

// Ownership moving under a handle whose look-up was remembered: the kept
// holder comes with the answer once adopted, the host object once disowned.
TEST(HostObjects, OwnershipMovesPastARememberedLookUp) {
  Datas d;
  int owned = 0, other = 0;
  const auto h = d.a->HandleOfHostObject(&owned, &kOwnedClass);
  EXPECT_EQ(d.a->HostRef(h).Object, &owned);
  auto holder = std::make_shared<TKept>();
  holder->HostClass = &kOwnedClass;
  ASSERT_TRUE(d.a->AdoptHostObject(h, holder));
  std::shared_ptr<TQelHostObject> kept;
  EXPECT_EQ(d.a->HostRef(h, kept).Object, holder.get());
  EXPECT_EQ(kept, holder);
  EXPECT_EQ(d.a->DisownHostObject(h, &other, &kOwnedClass), holder);
  EXPECT_EQ(d.a->HostRef(h, kept).Object, &other);
  EXPECT_EQ(kept, nullptr);
  EXPECT_EQ(d.a->HostRef(h).Object, &other);
  QelForgetHostObject(&other);
  EXPECT_THROW(d.a->HostRef(h), EQelRunTimeError);
}

// Look-ups on one thread while another makes and forgets the objects: a
// handle answers its own object or raises, never another object.
TEST(HostObjects, RememberedLookUpsWhileAnotherThreadForgets) {
  Datas d;
  int objects[8] = {};
  std::atomic<std::uint64_t> published{0};  // handle, then the object's index
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::thread reader([&] {
    while (!done.load()) {
      const std::uint64_t p = published.load();
      if (!p) continue;
      try {
        if (d.a->HostRef(static_cast<std::uint32_t>(p >> 32)).Object != &objects[p & 0xFF]) wrong.fetch_add(1);
      } catch (const EQelRunTimeError&) {
      }
    }
  });
  for (int round = 0; round < 2000; ++round) {
    const int i = round % 8;
    const auto h = d.a->HandleOfHostObject(&objects[i], &kOwnedClass);
    published.store((std::uint64_t{h} << 32) | static_cast<std::uint64_t>(i));
    EXPECT_EQ(d.a->HostRef(h).Object, &objects[i]);
    QelForgetHostObject(&objects[i]);
  }
  done.store(true);
  reader.join();
  EXPECT_EQ(wrong.load(), 0);
}
