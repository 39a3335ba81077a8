// The packed script forms of the query and hit records: field offsets, a
// round trip through the codec, and handles the table refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "Engine/engine/collision/VECollisionRecords.h"
#include "Engine/qel/QelBaseTypes.h"
#include "Engine/qel/QelScriptHeap.h"
#include "Engine/foundation/util/VELists.h"

using namespace vesk;

namespace {

// Handle kinds given to the codec. The swapped-handle case below depends on a material's handle
// being refused where a level object's kind is read.
constexpr TVECollisionHandleKinds kKinds{21, 22, 23, 24};

}  // namespace

// Stand-ins for the referenced objects: the codec only passes addresses.
struct TRecordObjects {
  // Eight bytes at pointer alignment give each reference its own address. No object is built
  // there, so these pointers are only compared and never dereferenced.
  alignas(8) char Material[8]{};
  alignas(8) char Object[8]{};
  alignas(8) char Node[8]{};
  // A real list, because the query encodes its ignore list by address.
  TVEList Materials;
  TVEMaterial* material() { return reinterpret_cast<TVEMaterial*>(Material); }
  TVELObject* object() { return reinterpret_cast<TVELObject*>(Object); }
  TVECollisionNode* node() { return reinterpret_cast<TVECollisionNode*>(Node); }
};

class CollisionRecords : public ::testing::Test {
 protected:
  // The callback gives each object one handle. The first request adds the object to the table with
  // the kind asked for and remembers it; later requests reuse that handle. So handles_ shows which
  // objects the codec asked about.
  CollisionRecords()
      : codec_(table_, kKinds, [this](void* object, std::uint8_t kind) {
          const auto known = handles_.find(object);
          if (known != handles_.end()) return known->second;
          return handles_[object] = table_.Add(object, kind);
        }) {}

  // Declared before codec_ because members are built in declaration order, and the codec takes the
  // table and a callback that uses handles_.
  TQelHandleTable table_;
  std::map<void*, std::uint32_t> handles_;
  TVECollisionRecordCodec codec_;
  TRecordObjects o_;
};

namespace {

// memcpy reads fields at unaligned offsets such as 25 without a misaligned load.
template <class T>
T At(const std::uint8_t* bytes, std::size_t offset) {
  T v;
  std::memcpy(&v, bytes + offset, sizeof v);
  return v;
}

}  // namespace

TEST_F(CollisionRecords, QueryFieldsLieAtTheirPackedOffsets) {
  // The query packs start (0..11), end (12..23), the abort flag at 24, the list handle at 25, the
  // diameter at 29, and the culling and node-only flags at 33 and 34. The hit record packs point,
  // normal and three handles at 24, 28 and 32.
  static_assert(TVECollisionRecordCodec::kQuerySize == 35 && TVECollisionRecordCodec::kInfoSize == 36);
  TVECollisionQuery q{{1, 2, 3}, {4, 5, 6}, true, &o_.Materials, 0.25f, true, true};
  const auto bytes = codec_.EncodeQuery(q);
  // Offset 8 is the start's z (3) and offset 12 the end's x (4).
  EXPECT_EQ(At<float>(bytes.data(), 8), 3.0f);
  EXPECT_EQ(At<float>(bytes.data(), 12), 4.0f);
  EXPECT_EQ(bytes[24], 1);
  EXPECT_EQ(At<std::uint32_t>(bytes.data(), 25), handles_.at(&o_.Materials));
  EXPECT_EQ(At<float>(bytes.data(), 29), 0.25f);
  EXPECT_EQ(bytes[33], 1);
  EXPECT_EQ(bytes[34], 1);
  q.UseCulling = false;
  q.AbortOnFirst = false;
  const auto off = codec_.EncodeQuery(q);
  EXPECT_EQ(off[33], 0);
  EXPECT_EQ(off[24], 0);
}

TEST_F(CollisionRecords, BothRecordsRoundTripThroughTheCodec) {
  const TVECollisionQuery q{{1, 2, 3}, {-4, 5.5f, 6}, true, &o_.Materials, 0.5f, false, true};
  const TVECollisionQuery back = codec_.DecodeQuery(codec_.EncodeQuery(q).data());
  EXPECT_TRUE(Vec3Equal(back.StartPoint, q.StartPoint));
  EXPECT_TRUE(Vec3Equal(back.EndPoint, q.EndPoint));
  EXPECT_EQ(back.AbortOnFirst, true);
  EXPECT_EQ(back.IgnoreMaterials, &o_.Materials);
  EXPECT_EQ(back.RayDiameter, 0.5f);
  EXPECT_EQ(back.UseCulling, false);
  EXPECT_EQ(back.OnlyCheckNodes, true);

  const TVECollisionInfo info{{7, 8, 9}, {0, 1, 0}, o_.material(), o_.object(), o_.node()};
  const auto packed = codec_.EncodeInfo(info);
  EXPECT_EQ(At<std::uint32_t>(packed.data(), 24), handles_.at(o_.Material));
  EXPECT_EQ(At<std::uint32_t>(packed.data(), 32), handles_.at(o_.Node));
  const TVECollisionInfo read = codec_.DecodeInfo(packed.data());
  EXPECT_TRUE(Vec3Equal(read.IntersectPoint, info.IntersectPoint));
  EXPECT_TRUE(Vec3Equal(read.IntersectNormal, info.IntersectNormal));
  EXPECT_EQ(read.IntersectMat, o_.material());
  EXPECT_EQ(read.IntersectObj, o_.object());
  EXPECT_EQ(read.IntersectNode, o_.node());
}

TEST_F(CollisionRecords, NilReferencesAreHandleZero) {
  // Nil references never reach the callback, so no handle is made and handles_ stays empty.
  const auto bytes = codec_.EncodeInfo(TVECollisionInfo{});
  EXPECT_EQ(At<std::uint32_t>(bytes.data(), 24), 0u);
  const TVECollisionInfo read = codec_.DecodeInfo(bytes.data());
  EXPECT_EQ(read.IntersectMat, nullptr);
  EXPECT_EQ(read.IntersectNode, nullptr);
  EXPECT_EQ(codec_.DecodeQuery(codec_.EncodeQuery({}).data()).IgnoreMaterials, nullptr);
  EXPECT_TRUE(handles_.empty());
}

TEST_F(CollisionRecords, StaleOrWronglyKindedHandlesRaiseTheRunTimeError) {
  auto packed = codec_.EncodeInfo({{}, {}, o_.material(), o_.object(), o_.node()});
  // The material's handle where the level object belongs.
  auto swapped = packed;
  // Offset 24 holds the material's handle and 28 the object's. Copying one over the other leaves a
  // live handle of the wrong kind.
  std::memcpy(swapped.data() + 28, packed.data() + 24, 4);
  EXPECT_THROW(codec_.DecodeInfo(swapped.data()), EQelRunTimeError);
  // A handle whose object left the table.
  ASSERT_TRUE(table_.Remove(handles_.at(o_.Node)));
  EXPECT_THROW(codec_.DecodeInfo(packed.data()), EQelRunTimeError);
  // A handle never given out.
  auto query = codec_.EncodeQuery({});
  // Written into the list-handle slot at offset 25 of an otherwise empty query.
  const std::uint32_t unknown = 0x00ABC0DE;
  std::memcpy(query.data() + 25, &unknown, 4);
  EXPECT_THROW(codec_.DecodeQuery(query.data()), EQelRunTimeError);
}
