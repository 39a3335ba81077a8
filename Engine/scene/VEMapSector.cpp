/*
 * Reads, keeps and writes level records for the sector and portal object kinds. A sector's octree
 * record is walked by a checking reader that copies each byte it consumes into a string, which is
 * stored and written back unchanged; without a record, a minimal empty octree is written. A
 * sector's box is rebuilt from the final vertices of it and its descendants after loading and
 * after Apply, and CheckVisibility tests those boxes against a frustum. Portals load sector names,
 * and ResolveReferences turns them into pointers once the object tree exists.
 */
#include "Engine/scene/VEMapSector.h"

#include <algorithm>
#include <cstring>

#include "Engine/io/VEStreamHelper.h"
#include "Engine/io/VEStreams.h"
#include "Engine/renderer/VEFrustum.h"

namespace vesk {

namespace {

using H = TVEStreamHelper;

// Reads an octree record from outside input, copying every byte it reads.
// Counts are never allocated up front: a count beyond the data ends the read
// at the end of the stream.
class TOctreeRecordCopy {
 public:
  TOctreeRecordCopy(TStream& stream, std::string& out) : FStream(stream), FOut(out) {}

  // A record is a version byte of 1 followed by the root node at depth 0.
  void Octree() {
    if (Byte() != 1) H::RaiseVersionError();
    Node(0);
  }

 private:
  // Node layout: a version byte, 24 bytes of position and half size, a content kind (1 for UTF-16
  // names, 2 for GUIDs), an entity count, each entity's name or GUID then its index list, and
  // finally eight child flags, each followed by a child node when it is 1. The depth check stops
  // nested input from recursing without bound.
  void Node(int depth) {
    if (depth > kMaxLObjectDepth) throw EReadError("Sector octree nested too deeply");
    if (Byte() != 1) H::RaiseVersionError();
    Bytes(6 * 4);  // Position, HalfSize
    const std::uint8_t content = Byte();
    if (content != 1 && content != 2) H::RaiseVersionError();
    // Count rejects negatives, and the byte lengths are multiplied in 64 bits, so a count of
    // 2147483647 indices asks for 8589934588 bytes instead of overflowing; the read then fails on
    // a short stream rather than allocating.
    const std::int32_t entities = Count();
    for (std::int32_t i = 0; i < entities; ++i) {
      if (content == 1)
        Bytes(std::int64_t{2} * Count());  // UTF-16 object name
      else
        Bytes(16);  // object GUID
      Bytes(std::int64_t{4} * Count());  // indices
    }
    for (int slot = 0; slot < 8; ++slot) {
      const std::uint8_t present = Byte();
      if (present > 1) throw EReadError("Invalid sector octree child flag");
      if (present) Node(depth + 1);
    }
  }

  // Reads in chunks of at most 4096 bytes, so memory grows only with the bytes that actually
  // arrive: n = 10000 reads 4096, 4096, then 1808. A short read raises EReadError.
  void Bytes(std::int64_t n) {
    char buffer[4096];
    while (n > 0) {
      const auto k = static_cast<std::int32_t>(std::min<std::int64_t>(n, sizeof buffer));
      if (FStream.Read(buffer, k) != k) throw EReadError("Sector octree record ends early");
      FOut.append(buffer, static_cast<std::size_t>(k));
      n -= k;
    }
  }
  // The byte goes through Bytes so that it is copied too, then is taken back from the end of the
  // output.
  std::uint8_t Byte() {
    Bytes(1);
    return static_cast<std::uint8_t>(FOut.back());
  }
  // The four bytes are taken from the output's tail in the machine's byte order.
  std::int32_t Count() {
    Bytes(4);
    std::int32_t v = 0;
    std::memcpy(&v, FOut.data() + FOut.size() - 4, 4);
    if (v < 0) throw EReadError("Negative count in a sector octree record");
    return v;
  }

  TStream& FStream;
  std::string& FOut;
};

}  // namespace

// ---- octree

void TVESectorOctree::SetMaterial(TVELObject* object, TVEMaterial* material) {
  (void)object;
  (void)material;
  // Both arguments are ignored; the call only reports sector octree geometry as absent through
  // FAbsent.
  FAbsent.Report("TVESectorOctree", "SetMaterial", "sector octree geometry");
}

// The record is built in a local string so a read that raises midway leaves FRecord as it was.
void TVESectorOctree::LoadFromStream(TStream& stream) {
  std::string record;
  TOctreeRecordCopy(stream, record).Octree();
  FRecord = std::move(record);
}

void TVESectorOctree::SaveToStream(TStream& stream) const {
  if (!FRecord.empty()) {
    stream.WriteBuffer(FRecord.data(), static_cast<std::int64_t>(FRecord.size()));
    return;
  }
  // An octree without nodes: a root of no size with no content or children.
  H::WriteVersion(stream, 1);
  H::WriteVersion(stream, 1);
  for (int i = 0; i < 6; ++i) H::WriteSingle(stream, 0);
  H::WriteVersion(stream, 2);
  H::WriteInteger(stream, 0);
  for (int slot = 0; slot < 8; ++slot) H::WriteByte(stream, 0);
}

// ---- sector

void TVEMapSector::CheckVisibility(const TGLVectorf3& position, const TVEFrustum& frustum,
                                   TVEMapSectorVisibility& visibility, const TVEMapSectorList& sectors) {
  (void)position;
  // Null entries are skipped. Each box becomes a centre and half extents, e.g. min (0,0,0) and max
  // (4,2,2) give centre (2,1,1) and half (2,1,1). The position argument is not used here.
  for (const TVEMapSector* sector : sectors) {
    if (!sector) continue;
    const TGLVectorf3 centre = Vec3Scale(Vec3Add(sector->BoxMin, sector->BoxMax), 0.5);
    const TGLVectorf3 half = Vec3Scale(Vec3Sub(sector->BoxMax, sector->BoxMin), 0.5);
    if (frustum.IsAABBWithin(centre, half)) visibility.Add(sector);
  }
}

// The base record comes first, then version 1, the three octree settings and the octree, the same
// order SaveRecord writes.
void TVEMapSector::LoadFromStream(TVELoadContext& context) {
  TVELObject::LoadFromStream(context);
  TStream& s = *context.Stream;
  if (H::ReadVersion(s) != 1) H::RaiseVersionError();
  OctreeMinLevel = H::ReadInteger(s);
  OctreeMaxLevel = H::ReadInteger(s);
  OctreeVertice = H::ReadInteger(s);
  Octree.LoadFromStream(s);
  // The record carries no box; the stored final vertices give it.
  UpdateBox();
}

void TVEMapSector::Apply(bool keepVertices, bool updateVertices) {
  TVELObject::Apply(keepVertices, updateVertices);
  UpdateBox();
}

// Vertex positions of this sector and every descendant widen the box. The first vertex found sets
// both corners, so the origin is not pulled in.
void TVEMapSector::UpdateBox() {
  // Objects without vertices add nothing, unlike CalculateBoundingBox, which
  // would pull the box to the origin.
  bool any = false;
  // The lambda is passed itself as self because a lambda cannot name itself for recursion.
  const auto grow = [&](const TVELObject& o, auto& self) -> void {
    for (const TVEVertex* v : o.Vertice.Final().Vertices()) {
      if (!v) continue;
      BoxMin = any ? Vec3Min(BoxMin, v->Position) : v->Position;
      BoxMax = any ? Vec3Max(BoxMax, v->Position) : v->Position;
      any = true;
    }
    for (int i = 0; i < o.Count(); ++i) self(*o.Items(i), self);
  };
  // Reset first, so a sector without any vertex ends with a zero box rather than a stale one.
  BoxMin = BoxMax = {};
  grow(*this, grow);
}

void TVEMapSector::SaveRecord(TStream& s, bool vertexMode) const {
  TVELObject::SaveRecord(s, vertexMode);
  H::WriteVersion(s, 1);
  H::WriteInteger(s, OctreeMinLevel);
  H::WriteInteger(s, OctreeMaxLevel);
  H::WriteInteger(s, OctreeVertice);
  Octree.SaveToStream(s);
}

// ---- portal

void TVEMapPortal::Assign(const TVELObject& source) {
  // Portal fields are copied only when the source is a portal; the sector pointers are shared, not
  // owned.
  TVELObject::Assign(source);
  if (const auto* portal = dynamic_cast<const TVEMapPortal*>(&source)) {
    Front = portal->Front;
    Back = portal->Back;
    FFrontName = portal->FFrontName;
    FBackName = portal->FBackName;
    Enabled = portal->Enabled;
    FrontEnabled = portal->FrontEnabled;
    BackEnabled = portal->BackEnabled;
  }
}

// Version 1 records have no side flags, which then default to true. Front and Back stay null until
// ResolveReferences runs.
void TVEMapPortal::LoadFromStream(TVELoadContext& context) {
  TVELObject::LoadFromStream(context);
  TStream& s = *context.Stream;
  const std::uint8_t version = H::ReadVersion(s);
  if (version != 1 && version != 2) H::RaiseVersionError();
  H::ReadString(s, FFrontName);
  H::ReadString(s, FBackName);
  Front = Back = nullptr;
  Enabled = H::ReadByte(s) != 0;
  FrontEnabled = BackEnabled = true;
  if (version >= 2) {
    FrontEnabled = H::ReadByte(s) != 0;
    BackEnabled = H::ReadByte(s) != 0;
  }
}

// Always writes version 2. A resolved sector's current absolute name takes precedence over the
// stored name, and an unresolved name is written as it was read.
void TVEMapPortal::SaveRecord(TStream& s, bool vertexMode) const {
  TVELObject::SaveRecord(s, vertexMode);
  H::WriteVersion(s, 2);
  H::WriteString(s, Front ? Front->GetAbsoluteName() : FFrontName);
  H::WriteString(s, Back ? Back->GetAbsoluteName() : FBackName);
  H::WriteByte(s, Enabled ? 1 : 0);
  H::WriteByte(s, FrontEnabled ? 1 : 0);
  H::WriteByte(s, BackEnabled ? 1 : 0);
}

// An empty name is skipped. A name that finds a sector sets the pointer and clears the name; a
// name that finds nothing, or finds an object of another kind, stays for the next save.
void TVEMapPortal::ResolveReferences(TVELObject& root) {
  TVELObject::ResolveReferences(root);
  auto resolve = [&root](std::string& name, TVEMapSector*& sector) {
    if (name.empty()) return;
    if (auto* found = dynamic_cast<TVEMapSector*>(root.FindItem(name))) {
      sector = found;
      name.clear();
    }
  };
  resolve(FFrontName, Front);
  resolve(FBackName, Back);
}

void RegisterMapSectorClasses() {
  RegisterLObjectClass<TVEMapSector>();
  RegisterLObjectClass<TVEMapPortal>();
}

}  // namespace vesk
