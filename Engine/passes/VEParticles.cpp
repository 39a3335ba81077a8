/*
 * Ages, moves, emits, sorts and draws the particles of one emitter, and reads and writes its
 * settings. A particle comes from its container's cache, and Process ages, slows, accelerates and
 * moves it, through the collision hook when one is set, and feeds a sub-emitter along its path.
 * Update then emits the particles due, sorts them by camera depth and, in render mode 1, packs
 * their quads into a vertex buffer that Render draws; mode 0 builds the quads anew on each draw.
 * Appearance keys, sorted from the largest time down, colour and size each particle by its
 * remaining life. Handlers may free the emitter, so each step that fires one checks a liveness
 * watch before it touches a member again.
 */
#include "Engine/passes/VEParticles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/renderer/VEGL.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/passes/VEParticleEffects.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/shading/VEShader.h"
#include "Engine/shading/VEShaderLib.h"
#include "Engine/shading/VEShaderProperty.h"
#include "Engine/foundation/util/VELogger.h"
#include "Engine/foundation/util/VERandom.h"
#include "Engine/foundation/util/VETimers.h"

namespace vesk {

namespace {

using H = TVEStreamHelper;

TGLVectorf3 VAdd(const TGLVectorf3& a, const TGLVectorf3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
TGLVectorf3 VSub(const TGLVectorf3& a, const TGLVectorf3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TGLVectorf3 VScale(const TGLVectorf3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(const TGLVectorf3& a, const TGLVectorf3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const TGLVectorf3& a) { return std::sqrt(Dot(a, a)); }
// A zero vector is returned as it is instead of being divided by its zero length.
TGLVectorf3 Normalized(const TGLVectorf3& a) {
  const float l = Length(a);
  return l > 0 ? VScale(a, 1 / l) : a;
}
float Rand() { return static_cast<float>(VERandom()); }
// Each axis is scaled by its own Rand() less one half, so a spread of (2, 0, 0) moves only x and
// leaves y and z at zero.
TGLVectorf3 RandomSpread(const TGLVectorf3& spread) {
  const float x = Rand() - 0.5f, y = Rand() - 0.5f, z = Rand() - 0.5f;
  return {spread.x * x, spread.y * y, spread.z * z};
}

// A negative BytesLeft means the stream cannot tell; size minus position is used then, never below
// 0.
std::int64_t StreamBytesLeft(TStream& stream) {
  const std::int64_t left = stream.BytesLeft();
  if (left >= 0) return left;
  return std::max<std::int64_t>(stream.GetSize() - stream.GetPosition(), 0);
}

// A velocity component may shrink to 0 but never change its sign.
float NoSignFlip(float before, float after) {
  // Example: a component of 2 slowed by dt * AirResistance = 1.5 becomes 2 - 3 = -1 and is set to
  // 0; a before of exactly 0 lets any after through unchanged.
  if ((before > 0 && after < 0) || (before < 0 && after > 0)) return 0;
  return after;
}

// Rodrigues' turn of v about a unit axis.
TGLVectorf3 TurnAbout(const TGLVectorf3& v, const TGLVectorf3& axis, float degrees) {
  // The axis must be unit length for the formula to hold; the only caller passes a normalised one.
  const float a = DegToRad(degrees);
  const float c = std::cos(a), s = std::sin(a);
  const TGLVectorf3 cross = Vec3Cross(axis, v);
  const float d = Dot(axis, v);
  return {v.x * c + cross.x * s + axis.x * d * (1 - c), v.y * c + cross.y * s + axis.y * d * (1 - c),
          v.z * c + cross.z * s + axis.z * d * (1 - c)};
}

// Particles ahead of the one in hand whose memory a pass asks for.
constexpr std::size_t kParticlePrefetchAhead = 8;

// A float's bits as an unsigned number of the same order (negative below
// positive, NaN at either end).
std::uint32_t AscendingKeyBits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  // Negative floats have the sign bit set, and inverting every bit reverses their order so larger
  // magnitudes sort lower; positives get the sign bit set to sit above all negatives. Example:
  // -1.0f (0xBF800000) becomes 0x407FFFFF and 1.0f (0x3F800000) becomes 0xBF800000.
  return (u & 0x80000000u) != 0 ? ~u : u | 0x80000000u;
}

// Orders by the high 32 bits, equal ones keeping their order: a radix sort
// of four byte passes, skipping a byte all keys share. Few keys go through
// std::sort, which gives the same order since the low half is the index.
void SortByHighHalf(std::vector<std::uint64_t>& keys, std::vector<std::uint64_t>& spare) {
  const std::size_t n = keys.size();
  if (n < 256) {
    std::sort(keys.begin(), keys.end());
    return;
  }
  // All four byte histograms come from one pass over the keys; a histogram does not depend on the
  // order, so it stays valid while later passes move the keys.
  std::uint32_t counts[4][256] = {};
  for (const std::uint64_t k : keys)
    for (int d = 0; d < 4; ++d) ++counts[d][(k >> (32 + 8 * d)) & 0xFF];
  spare.resize(n);
  for (int d = 0; d < 4; ++d) {
    std::uint32_t* count = counts[d];
    // When the first key's byte holds all n keys, every key shares that byte and the pass would
    // change nothing.
    if (count[(keys[0] >> (32 + 8 * d)) & 0xFF] == n) continue;
    // Counts become exclusive prefix sums, each byte's first slot: counts 3, 0, 2 for bytes 0, 1,
    // 2 give starts 0, 3, 3.
    std::uint32_t sum = 0;
    for (int b = 0; b < 256; ++b) {
      const std::uint32_t c = count[b];
      count[b] = sum;
      sum += c;
    }
    // Scattering in the current order keeps equal bytes in order, which the passes from low byte
    // to high need for a correct final order.
    for (const std::uint64_t k : keys) spare[count[(k >> (32 + 8 * d)) & 0xFF]++] = k;
    // After the swap keys holds the result and spare is scratch; both buffers belong to the caller
    // and are reused on the next sort.
    keys.swap(spare);
  }
}

}  // namespace

// A function-local static that stays null until set; MoveParticle reads it on every call, and
// without one a particle moves straight even when collision is on.
TVEParticleMoveHook& ParticleMoveIntersectionHook() {
  static TVEParticleMoveHook hook = nullptr;
  return hook;
}

void ReadCheckedAnsiString(TStream& stream, std::string& text) {
  const std::int32_t count = H::ReadInteger(stream);
  // The length is checked against the bytes left before resizing, so a count larger than the
  // stream makes no large allocation; a count of 0 reads nothing and leaves an empty string.
  if (count < 0 || count > StreamBytesLeft(stream)) throw EReadError("Stream read error");
  text.resize(static_cast<std::size_t>(count));
  if (count > 0) stream.ReadBuffer(text.data(), count);
}

// recordBytes is the least a record can take; the product is formed in 64 bits so a large count
// cannot overflow. Example: 1000 records of 33 bytes need 33,000 bytes left.
std::int32_t ReadCheckedCount(TStream& stream, std::int64_t recordBytes) {
  const std::int32_t count = H::ReadInteger(stream);
  if (count < 0 || static_cast<std::int64_t>(count) * recordBytes > StreamBytesLeft(stream))
    throw EReadError("Stream read error");
  return count;
}

// --- particle and cache --------------------------------------------------------------------------

void TVEParticle::Assign(const TVEParticle& other) {
  // Every other field, list links and handlers included, comes from other; only the appearance
  // pointer is kept.
  TVEParticleAppearance* appearance = Appearance;
  *this = other;
  Appearance = appearance;
}

// Only links, appearance and handlers are reset; the numbers keep old values until NewParticle and
// Apply set them again.
void TVEParticle::Clear() {
  Appearance = nullptr;
  PrevParticle = NextParticle = nullptr;
  OnCalculate = nullptr;
  OnCollide = nullptr;
}

void TVEParticleCache::CreateCache() {
  // Cached particles are freed first; a negative CacheSize leaves the cache empty.
  Clear();
  FItems.reserve(static_cast<std::size_t>(std::max(CacheSize, 0)));
  for (std::int32_t i = 0; i < CacheSize; ++i) FItems.push_back(new TVEParticle());
}

TVEParticle* TVEParticleCache::Pop() {
  // An empty cache allocates a new particle; the caller owns what Pop returns until it goes into a
  // container or back through Push.
  if (FItems.empty()) return new TVEParticle();
  TVEParticle* p = FItems.back();
  FItems.pop_back();
  return p;
}

void TVEParticleCache::Push(TVEParticle* particle) {
  if (!particle) return;
  // A full cache frees the particle; with CacheSize 0 every pushed particle is deleted.
  if (Count() >= CacheSize) {
    delete particle;
    return;
  }
  particle->Clear();
  FItems.push_back(particle);
}

void TVEParticleCache::Clear() {
  for (TVEParticle* p : FItems) delete p;
  FItems.clear();
}

// --- appearance ----------------------------------------------------------------------------------

void TVEParticleAppearanceData::Assign(const TVEParticleAppearanceData& other) {
  Color = other.Color;
  Size = other.Size;
  Mass = other.Mass;
  Time = other.Time;
}

TVEParticleAppearanceData* TVEParticleAppearance::Add(std::unique_ptr<TVEParticleAppearanceData> key) {
  // A null key keeps nothing and answers null; the appearance owns a key added otherwise.
  TVEParticleAppearanceData* raw = key.get();
  if (!raw) return nullptr;
  FKeys.push_back(std::move(key));
  // Sorted after each add so the keys always run from the largest time down, which Lookup relies
  // on.
  Sort();
  return raw;
}

TVEParticleAppearanceData* TVEParticleAppearance::Add(const TGLVectorf4& color, const TGLVectorf2& size, float mass,
                                                      float time) {
  return Add(std::make_unique<TVEParticleAppearanceData>(color, size, mass, time));
}

void TVEParticleAppearance::Sort() {
  // stable_sort keeps keys of equal time in the order they were added.
  std::stable_sort(FKeys.begin(), FKeys.end(), [](const auto& a, const auto& b) { return a->Time > b->Time; });
}

void TVEParticleAppearance::Delete(std::int32_t index) {
  if (index < 0 || index >= Count()) return;
  FKeys.erase(FKeys.begin() + index);
}

// An absent key gives IndexOf -1, which Delete ignores.
void TVEParticleAppearance::Remove(const TVEParticleAppearanceData* key) { Delete(IndexOf(key)); }

void TVEParticleAppearance::Assign(const TVEParticleAppearance& other) {
  if (&other == this) return;
  FKeys.clear();
  for (const auto& key : other.FKeys) {
    auto copy = std::make_unique<TVEParticleAppearanceData>();
    copy->Assign(*key);
    FKeys.push_back(std::move(copy));
  }
}

std::int32_t TVEParticleAppearance::IndexOf(const TVEParticleAppearanceData* key) const {
  for (std::int32_t i = Count() - 1; i >= 0; --i)
    if (FKeys[static_cast<std::size_t>(i)].get() == key) return i;
  return -1;
}

bool TVEParticleAppearance::Lookup(float time, TGLVectorf4& color, TGLVectorf2& size, float& mass) const {
  // With fewer than two keys the outputs are left untouched and Apply keeps the particle's own
  // values.
  if (FKeys.size() < 2) return false;
  const float t = time < 0 ? 0 : time;
  // Keys run from the largest time down. Past the last key the particle
  // keeps the last key's values rather than jumping back to an earlier one.
  const TVEParticleAppearanceData* p = FKeys.back().get();
  const TVEParticleAppearanceData* q = p;
  for (std::size_t i = 0; i + 1 < FKeys.size(); ++i) {
    // Finds the first pair whose lower key is below t. With keys at 2 and 0 and t = 1.5, p is the
    // key at 2 and q the key at 0; at t = 0 no pair matches and p and q both stay on the last key.
    if (FKeys[i + 1]->Time < t) {
      p = FKeys[i].get();
      q = FKeys[i + 1].get();
      break;
    }
  }
  if (p != q && p->Time != q->Time) {
    // e is the share of the way from p to q: (2 - 1.5) / (2 - 0) = 0.25. A t above the first key,
    // such as 3, gives (2 - 3) / 2 = -0.5, clamped to 0, so the first key's values are used.
    float e = (p->Time - t) / (p->Time - q->Time);
    if (e < 0) e = 0;
    color = Vec4Lerp(p->Color, q->Color, e);
    size = Vec2Lerp(p->Size, q->Size, e);
    mass = p->Mass + (q->Mass - p->Mass) * e;
  } else {
    // Reached for equal times or when no pair matched: q's values are used without blending.
    color = q->Color;
    size = q->Size;
    mass = q->Mass;
  }
  return true;
}

void TVEParticleAppearance::ColorForTime(float time, TGLVectorf4& color) const {
  TGLVectorf2 size;
  float mass;
  // Below two keys, color keeps what the caller passed in.
  Lookup(time, color, size, mass);
}

void TVEParticleAppearance::Apply(TVEParticle& particle) const {
  TGLVectorf4 color;
  TGLVectorf2 size;
  float mass;
  // Keyed by remaining life, so key times count down: a particle with LifeTime 2 takes the key at
  // time 2, and later keys are those with smaller times.
  if (!Lookup(particle.LifeTime, color, size, mass)) return;
  // The key's colour is multiplied by the particle's own overlay colour; size and mass are taken
  // as they are.
  particle.Color = Vec4Mul(color, particle.OverlayColor);
  particle.Size = size;
  particle.Mass = mass;
}

void TVEParticleAppearance::LoadFromStream(TStream& stream) {
  if (H::ReadVersion(stream) != 1) H::RaiseVersionError();
  // Least bytes a key takes: the version byte, a 16-byte colour, an 8-byte size and two 4-byte
  // floats, 33 in all.
  constexpr std::int64_t kKeyBytes = 1 + 16 + 8 + 4 + 4;
  const std::int32_t count = ReadCheckedCount(stream, kKeyBytes);
  // Cleared only after the count passed its check, so a rejected count leaves the old keys in
  // place.
  FKeys.clear();
  for (std::int32_t i = 0; i < count; ++i) {
    if (H::ReadVersion(stream) != 1) H::RaiseVersionError();
    auto key = std::make_unique<TVEParticleAppearanceData>();
    key->Color = H::ReadVec4(stream);
    key->Size = H::ReadVec2(stream);
    key->Mass = H::ReadSingle(stream);
    key->Time = H::ReadSingle(stream);
    Add(std::move(key));
  }
}

void TVEParticleAppearance::SaveToStream(TStream& stream) const {
  H::WriteVersion(stream, 1);
  H::WriteInteger(stream, Count());
  for (const auto& key : FKeys) {
    H::WriteVersion(stream, 1);
    H::WriteVec4(stream, key->Color);
    H::WriteVec2(stream, key->Size);
    H::WriteSingle(stream, key->Mass);
    H::WriteSingle(stream, key->Time);
  }
}

// --- container -----------------------------------------------------------------------------------

TVEParticleContainer::TVEParticleContainer() : FVBO(std::make_unique<TVEVBO>()) {
  // The cache is filled with CacheSize as it stands when the container is made.
  FCache.CreateCache();
  FVBO->ReleaseDataAfterUpload = false;
  FVBO->DynamicData = true;
}

TVEParticleContainer::~TVEParticleContainer() {
  // Particles still held are deleted outright, not handed back to the cache.
  for (TVEParticle* p : FParticles) delete p;
  FParticles.clear();
}

void TVEParticleContainer::Add(TVEParticle* particle) {
  if (particle) FParticles.push_back(particle);
}

void TVEParticleContainer::Delete(std::int32_t index) {
  if (index < 0 || index >= Count()) return;
  TVEParticle* p = FParticles[static_cast<std::size_t>(index)];
  // Erased first, then handed to the cache, which may free it; the pointer must not be used after
  // Delete.
  FParticles.erase(FParticles.begin() + index);
  FCache.Push(p);
}

void TVEParticleContainer::Remove(TVEParticle* particle) {
  // Searches from the end; a particle the container does not hold changes nothing.
  for (std::int32_t i = Count() - 1; i >= 0; --i)
    if (FParticles[static_cast<std::size_t>(i)] == particle) return Delete(i);
}

void TVEParticleContainer::Clear() {
  for (TVEParticle* p : FParticles) FCache.Push(p);
  FParticles.clear();
}

void TVEParticleContainer::Sort(const TVEPointView* camera, const TVERenderInfo& info) {
  // Without RequireSort or a camera the order is left as it is.
  if (!RequireSort || !camera) return;
  // The camera's values as the render info holds them: this library sits
  // below the camera's own code. The view direction is the view matrix's
  // negated third column.
  FSortCamera = camera;
  const TGLMatrixf4& m = info.CameraMatrix;
  FSortDirection = Normalized({-m[2], -m[6], -m[10]});
  Sort(info.CameraPosition, FSortDirection);
}

void TVEParticleContainer::Sort(const TGLVectorf3& cameraPosition, const TGLVectorf3& direction) {
  if (!RequireSort) return;
  // Each key carries its particle's index in the low half, so the sort moves
  // 8 bytes a particle and reads no particle.
  const std::size_t n = FParticles.size();
  FSortKeys.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kParticlePrefetchAhead < n) PrefetchParticle(FParticles[i + kParticlePrefetchAhead]);
    TVEParticle* p = FParticles[i];
    // SortKey is the depth along the view direction. It is negated unless ReverseSort is set, so
    // by default depths 5 and 2 give keys -5 and -2, and the farther particle comes first.
    p->SortKey = Dot(VSub(p->Position, cameraPosition), direction);
    // The particle's index sits in the low 32 bits and is read back by the cast in the gather
    // below.
    FSortKeys[i] = static_cast<std::uint64_t>(AscendingKeyBits(ReverseSort ? p->SortKey : -p->SortKey)) << 32 | i;
  }
  SortByHighHalf(FSortKeys, FSortSpare);
  FSortSpareParticles.resize(n);
  // Gathered into the spare vector and swapped, so the old order's vector becomes the next sort's
  // spare.
  for (std::size_t i = 0; i < n; ++i)
    FSortSpareParticles[i] = FParticles[static_cast<std::uint32_t>(FSortKeys[i])];
  FParticles.swap(FSortSpareParticles);
}

template <class F>
void TVEParticleContainer::ForEachQuad(const TGLVectorf3& cameraPosition, const TGLMatrixf4& view,
                                       bool pullTowardsCamera, F&& take) const {
  // Right and up axes: the view matrix's first two columns (row-major).
  const TGLVectorf3 right0 = Normalized({view[0], view[4], view[8]});
  const TGLVectorf3 up0 = Normalized({view[1], view[5], view[9]});
  // Splits below 1 count as 1; cells is their product.
  const std::int64_t sx = std::max(TextureSplitX, 1), sy = std::max(TextureSplitY, 1);
  const std::int64_t cells = sx * sy;  // 64 bits: a split of 65,536 squared
  // The atlas is used when a fixed index is asked for or when it has more than one cell.
  const bool split = UseFixedIndex || cells > 1;
  float smear = SmearFactor;
  // With SmearPerFrameTime, smear scales by 0.03 over the frame time: a FrameDelta of 0.015
  // doubles it.
  if (SmearPerFrameTime && FrameDelta > 0) smear *= 0.03f / FrameDelta;
  static constexpr TGLVectorf2 kCoords[4] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  for (std::size_t i = 0; i < FParticles.size(); ++i) {
    if (i + kParticlePrefetchAhead < FParticles.size()) PrefetchParticle(FParticles[i + kParticlePrefetchAhead]);
    const TVEParticle& p = *FParticles[i];
    TGLVectorf2 uv[4] = {kCoords[0], kCoords[1], kCoords[2], kCoords[3]};
    if (split) {
      std::int64_t c = TextureIndex;
      if (!UseFixedIndex) {
        // f is the share of life used; a StartLifeTime of 0 gives 1, the last cell. Example: 4
        // cells, StartLifeTime 2, LifeTime 0.5 give f = 0.75 and cell 3; f = 1 gives 4, capped at
        // 3. A LifeTime above StartLifeTime makes f negative, clamped to 0.
        float f = StartLifeTime != 0 ? 1 - p.LifeTime / StartLifeTime : 1;
        f = std::clamp(std::isnan(f) ? 0.0f : f, 0.0f, 1.0f);
        const double cell = std::trunc(static_cast<double>(cells) * f);
        c = static_cast<std::int64_t>(std::min(cell, static_cast<double>(cells - 1)));
      }
      // A fixed TextureIndex outside the atlas is clamped to its first or last cell.
      c = std::clamp<std::int64_t>(c, 0, cells - 1);
      // Cells run row by row: with sx = 4, cell 5 is column 1, row 1, so u spans 0.25 to 0.5.
      const float col = static_cast<float>(c % sx), row = static_cast<float>(c / sx);
      const float fx = static_cast<float>(sx), fy = static_cast<float>(sy);
      uv[0] = {col / fx, row / fy};
      uv[1] = {(col + 1) / fx, row / fy};
      uv[2] = {(col + 1) / fx, (row + 1) / fy};
      uv[3] = {col / fx, (row + 1) / fy};
    }
    // w and h are offsets from the centre, so each quad spans twice each of them.
    float w = p.Size.x * p.SizeVariance, h = p.Size.y * p.SizeVariance;
    TGLVectorf3 r = right0, u = up0;
    // Turning both axes about the line from camera to particle spins the billboard in the screen
    // plane.
    if (p.Rotation != 0) {
      const TGLVectorf3 axis = Normalized(VSub(p.Position, cameraPosition));
      r = TurnAbout(r, axis, p.Rotation);
      u = TurnAbout(u, axis, p.Rotation);
    }
    if (DistScale > 0) {
      // Size grows with distance but never shrinks: DistScale 0.1 at distance 20 gives a factor of
      // 3.
      const float k = std::max(1.0f, Length(VSub(p.Position, cameraPosition)) * DistScale + 1);
      w *= k;
      h *= k;
    }
    TGLVectorf3 top = p.Position, bottom = p.Position;
    if (SmearEffect) {
      // (LastPosition - Position) times minus speed times smear equals (Position - LastPosition)
      // times speed times smear, so the top edge is stretched ahead along the last move.
      top = VAdd(p.Position, VScale(VSub(p.LastPosition, p.Position), -Length(p.Velocity) * smear));
      // A particle moving downward has top and bottom swapped, so the stretched end becomes the
      // lower edge.
      if (Dot(Normalized(p.Velocity), {0, 1, 0}) < 0) std::swap(top, bottom);
    } else if (pullTowardsCamera) {
      // The centre moves towards the camera by a tenth of the half diagonal: w = 3 and h = 4 give
      // 0.5 units.
      const TGLVectorf3 pull = VScale(Normalized(VSub(cameraPosition, p.Position)), std::sqrt(w * w + h * h) * 0.1f);
      top = bottom = VAdd(p.Position, pull);
    }
    const TGLVectorf3 rw = VScale(r, w), uh = VScale(u, h);
    TCorner c[4];
    c[0].Position = VAdd(VAdd(top, rw), uh);
    c[1].Position = VAdd(VSub(top, rw), uh);
    c[2].Position = VSub(VSub(bottom, rw), uh);
    c[3].Position = VSub(VAdd(bottom, rw), uh);
    // Each corner's normal is its billboard axes plus a fixed offset; none is normalised here.
    c[0].Normal = VAdd(VAdd(r, u), {-1, 1, 0.3f});
    c[1].Normal = VAdd(VSub(u, r), {-1, -1, 0.3f});
    c[2].Normal = VAdd(VScale(VAdd(r, u), -1), {1, -1, 0.3f});
    c[3].Normal = VAdd(VSub(r, u), {1, 1, 0.3f});
    for (int k = 0; k < 4; ++k) {
      c[k].Color = p.Color;
      c[k].TexCoord = {uv[k].x, uv[k].y, 0, 0};
      c[k].TangentZ = 0;
    }
    // Each corner's tangent comes from it and the next two corners and is stored in TexCoord.z,
    // TexCoord.w and TangentZ, which both draw paths send as a second texture set.
    if (MultiTexture) {
      for (int k = 0; k < 4; ++k) {
        TGLVectorf3 tangent{}, bitangent{};
        const int k1 = (k + 1) % 4, k2 = (k + 2) % 4;
        CalcTangentBasis(c[k].Position, c[k1].Position, c[k2].Position, c[k].Normal, uv[k], uv[k1], uv[k2], tangent,
                         bitangent);
        c[k].TexCoord.z = tangent.x;
        c[k].TexCoord.w = tangent.y;
        c[k].TangentZ = tangent.z;
      }
    }
    take(i, c);
  }
}

void TVEParticleContainer::BuildQuads(const TGLVectorf3& cameraPosition, const TGLMatrixf4& view,
                                      bool pullTowardsCamera, std::vector<TCorner>& out) const {
  // Four corners per particle; the quad of particle i lands at out[i * 4].
  out.resize(FParticles.size() * 4);
  ForEachQuad(cameraPosition, view, pullTowardsCamera, [&out](std::size_t i, const TCorner* c) {
    std::copy(c, c + 4, out.begin() + static_cast<std::ptrdiff_t>(i * 4));
  });
}

void TVEParticleContainer::WriteVBO(const TVERenderInfo& info, float frameDelta) {
  // Kept for the smear factor, which ForEachQuad reads.
  FrameDelta = frameDelta;
  const std::uint32_t rows = static_cast<std::uint32_t>(FParticles.size() * 4);
  TVEVBO& vbo = *FVBO;
  // Rebuilt when the texture layout changes or the rows outgrow it; the
  // rows are rewritten in place otherwise.
  if (vbo.GetElementCount() == 0 || FVBOMultiTexture != MultiTexture || vbo.Capacity() < rows * vbo.RowSize() ||
      vbo.RowSize() == 0) {
    vbo.Clear();
    vbo.AddElementType(TVEVBOElementKind::TexCoord, TVEVBOElementFormat::TexCoord4f, TVEVBODataType::Float,
                       static_cast<std::uint8_t>(MultiTexture ? 4 : 2));
    vbo.AddElementType(TVEVBOElementKind::Color, TVEVBOElementFormat::Color4f, TVEVBODataType::Float, 4);
    vbo.AddElementType(TVEVBOElementKind::Normal, TVEVBOElementFormat::Vertex3f, TVEVBODataType::Float, 3);
    vbo.AddElementType(TVEVBOElementKind::Vertex, TVEVBOElementFormat::Vertex3f, TVEVBODataType::Float, 3);
    // A quarter more than now: a count that wavers about its top does not
    // make a new block each time it passes it.
    const std::uint64_t rowBytes = (MultiTexture ? 32 : 8) + 16 + 12 + 12;
    const std::uint64_t room = (static_cast<std::uint64_t>(rows) + rows / 4 + 64) * rowBytes;
    // An estimate beyond 32 bits is not set at all.
    if (room <= UINT32_MAX) vbo.SetEstimatedDataSize(static_cast<std::uint32_t>(room));
    FVBOMultiTexture = MultiTexture;
    // Zero uploaded rows makes Render create a new buffer on its next upload.
    FUploadedRows = 0;
  }
  vbo.InitUpdate();
  if (rows == 0) {
    // With no particles the buffer is still marked changed, holding no rows.
    vbo.Changed = true;
    return;
  }
  // One row through the checked writer fixes the layout; the rest are
  // packed straight into the rows it makes room for.
  const auto pack = [this](const TCorner& c, std::uint8_t* at) {
    const auto put = [&at](const void* data, std::size_t bytes) {
      std::memcpy(at, data, bytes);
      at += bytes;
    };
    // Written in the order the elements were added: texture coordinates, colour, normal, position.
    if (MultiTexture) {
      // The second set repeats z and w, then TangentZ and 0, the same values the immediate path
      // sends to the next texture unit.
      const float sets[8] = {c.TexCoord.x, c.TexCoord.y, c.TexCoord.z, c.TexCoord.w,
                             c.TexCoord.z, c.TexCoord.w, c.TangentZ,   0};
      put(sets, sizeof sets);
    } else {
      put(&c.TexCoord, 8);
    }
    put(&c.Color, 16);
    put(&c.Normal, 12);
    put(&c.Position, 12);
  };
  // Each quad is packed as it is made, straight into the rows.
  const std::uint32_t texBytes = MultiTexture ? 32 : 8;
  std::uint8_t* at = nullptr;
  std::uint32_t rowSize = 0;
  ForEachQuad(info.CameraPosition, info.CameraMatrix, false, [&](std::size_t i, const TCorner* c) {
    int k = 0;
    // ForEachQuad starts at index 0, so the first corner always goes through the typed writes.
    // AppendRows then answers where the remaining rows - 1 rows start, and corners 1 to 3 of the
    // first quad follow it.
    if (i == 0) {
      // 72 bytes hold the largest row: 32 + 16 + 12 + 12.
      std::uint8_t first[72];
      pack(c[0], first);
      vbo.Write(TVEVBOElementFormat::TexCoord4f, first, texBytes);
      vbo.Write(TVEVBOElementFormat::Color4f, first + texBytes, 16);
      vbo.Write(TVEVBOElementFormat::Vertex3f, first + texBytes + 16, 12);
      vbo.Write(TVEVBOElementFormat::Vertex3f, first + texBytes + 28, 12);
      at = vbo.AppendRows(rows - 1);
      rowSize = vbo.RowSize();
      k = 1;
    }
    // Rows are contiguous, so at moves one row size per corner across all quads.
    for (; k < 4; ++k, at += rowSize) pack(c[k], at);
  });
  vbo.Changed = true;
}

void TVEParticleContainer::Render(TVERenderInfo& info, std::int32_t textureCount, bool hasTextures) {
  // Render modes above 1 draw nothing.
  if (FParticles.empty() || RenderMode > 1) return;
  // Pulled towards the camera only when the material has textures but none are bound, as when
  // skipMaterial forced textureCount to 0.
  const bool pull = hasTextures && textureCount == 0;
  TVERenderState& state = VERenderState();
  // Per-vertex colours leave the context's colour behind the cache: set a
  // known one first and put it back afterwards.
  const TGLVectorf4 white{1, 1, 1, 1};
  state.SetColor4fv(white);
  // Texture coordinates go to the first unit after those the render info already uses; a negative
  // count means unit 0.
  const int firstUnit = std::max(info.UsedTexUnits, 0);
  if (RenderMode == 0) {
    // Mode 0 rebuilds every quad on each draw; the other mode draws the rows written by WriteVBO
    // during Update.
    BuildQuads(info.CameraPosition, info.CameraMatrix, pull, FCorners);
    glBegin(GL_QUADS);
    for (const TCorner& c : FCorners) {
      if (MultiTexture) {
        glMultiTexCoord4f(GL_TEXTURE0 + firstUnit, c.TexCoord.x, c.TexCoord.y, c.TexCoord.z, c.TexCoord.w);
        glMultiTexCoord4f(GL_TEXTURE0 + firstUnit + 1, c.TexCoord.z, c.TexCoord.w, c.TangentZ, 0);
      } else {
        glMultiTexCoord2f(GL_TEXTURE0 + firstUnit, c.TexCoord.x, c.TexCoord.y);
      }
      glColor4f(c.Color.x, c.Color.y, c.Color.z, c.Color.w);
      glNormal3f(c.Normal.x, c.Normal.y, c.Normal.z);
      glVertex3f(c.Position.x, c.Position.y, c.Position.z);
    }
    glEnd();
    info.Statistics().AddImmediateBatch();
  } else {
    TVEVBO& vbo = *FVBO;
    // An empty buffer only resets the colour.
    if (vbo.Rows() == 0) {
      glColor4f(1, 1, 1, 1);
      return;
    }
    if (vbo.Changed || vbo.ID() == 0) {
      // A new buffer only when the rows outgrow the one made.
      const bool grow = vbo.ID() == 0 || vbo.Rows() > FUploadedRows;
      vbo.MakeVBO(MultiTexture ? 2 : 1, TVEVBOUsage::Dynamic, grow, false);
      if (grow) FUploadedRows = vbo.Rows();
      vbo.Changed = false;
    }
    vbo.Bind();
    for (TVEVBOElementKind kind : {TVEVBOElementKind::TexCoord, TVEVBOElementKind::Color, TVEVBOElementKind::Normal,
                                   TVEVBOElementKind::Vertex})
      vbo.ActivateElement(nullptr, kind, firstUnit);
    vbo.Draw(GL_QUADS);
    for (TVEVBOElementKind kind : {TVEVBOElementKind::TexCoord, TVEVBOElementKind::Color, TVEVBOElementKind::Normal,
                                   TVEVBOElementKind::Vertex})
      vbo.DeactivateElement(nullptr, kind, firstUnit);
    vbo.Unbind();
  }
  // Puts the colour back to white after the per-vertex colours.
  glColor4f(white.x, white.y, white.z, white.w);
}

void TVEParticleContainer::LoadFromStream(TStream& stream) {
  const std::uint8_t version = H::ReadVersion(stream);
  // Versions 1 to 4 are read; each later version adds fields, and fields missing from an older
  // version keep their current values.
  if (version < 1 || version > 4) H::RaiseVersionError();
  RenderMode = H::ReadByte(stream);
  RequireSort = H::ReadByte(stream) != 0;
  SmearEffect = H::ReadByte(stream) != 0;
  SmearFactor = H::ReadSingle(stream);
  if (version >= 2) DistScale = H::ReadSingle(stream);
  if (version >= 3) SmearPerFrameTime = H::ReadByte(stream) != 0;
  if (version >= 4) ReverseSort = H::ReadByte(stream) != 0;
}

void TVEParticleContainer::SaveToStream(TStream& stream) const {
  // Always saves version 4 with every field.
  H::WriteVersion(stream, 4);
  H::WriteByte(stream, RenderMode);
  H::WriteByte(stream, RequireSort ? 1 : 0);
  H::WriteByte(stream, SmearEffect ? 1 : 0);
  H::WriteSingle(stream, SmearFactor);
  H::WriteSingle(stream, DistScale);
  H::WriteByte(stream, SmearPerFrameTime ? 1 : 0);
  H::WriteByte(stream, ReverseSort ? 1 : 0);
}

// --- emitter -------------------------------------------------------------------------------------

TVEParticleEmitter::TVEParticleEmitter()
    : FContainer(std::make_unique<TVEParticleContainer>()), FAppearance(std::make_unique<TVEParticleAppearance>()) {
  // The default keys fade from opaque white at time 2 to transparent black at time 0; since keys
  // are matched to remaining life, a particle fades once under 2 seconds remain.
  FAppearance->Add({1, 1, 1, 1}, {0.1f, 0.1f}, 0, 2);
  FAppearance->Add({0, 0, 0, 0}, {0.1f, 0.1f}, 0, 0);
}

TVEParticleEmitter::~TVEParticleEmitter() = default;

bool TVEParticleEmitter::MaterialIsLit() const {
  // No material counts as unlit; a material without face properties counts as lit. Render draws an
  // emitter only in the pass that matches this.
  return Material && (!Material->FaceProperties || Material->FaceProperties->DoLighting);
}

TVEParticle* TVEParticleEmitter::NewParticle() {
  if (FContainer->Count() >= kMaxParticles) {
    // Warns once per emitter; nothing here clears FWarnedFull again.
    if (!FWarnedFull) {
      FWarnedFull = true;
      TVELoggerPool& log = VEEventLog();
      if (log.GetWarningEnabled())
        log.Warning("Particles", "Emitter \"" + Name() + "\" holds " + std::to_string(kMaxParticles) +
                                     " particles; no more are made");
    }
    return nullptr;
  }
  TVEParticle* p = FContainer->Cache().Pop();
  p->Appearance = FAppearance.get();
  p->Position = VAdd(StartPosition, RandomSpread(PositionSpread));
  p->LastPosition = p->Position;
  p->Velocity = VAdd(StartVelocity, RandomSpread(VelocitySpread));
  // One random draw sets both values: Rotation starts at 360 times the rotation speed.
  const float f = (Rand() - 0.5f) * RotationSpread + StartRotation;
  p->RotationVelo = f;
  p->Rotation = f * 360;
  p->LifeTime = (Rand() - 0.5f) * LifeTimeSpread + StartLifeTime;
  p->AirResistance = AirResistance;
  // SizeVariance runs upward from 1 by Rand() times SizeSpread.
  p->SizeVariance = Rand() * SizeSpread + 1;
  p->OverlayColor = OverlayColor;
  // Added before the handler fires, so the handler finds it in the container.
  FContainer->Add(p);
  // Nil also when the handler freed this emitter: the caller's loop ends.
  if (!FLiveness.Fire(OnNewParticle, *p)) return nullptr;
  return p;
}

void TVEParticleEmitter::SetAutoEmission(bool value) {
  FAutoEmission = value;
  // The next DueParticles then counts only one frame's time instead of everything since the last
  // emission.
  if (value) LastEmissionTime = -1;
}

std::int32_t TVEParticleEmitter::DueParticles(const TVEPerfTimer& timer) {
  const double total = timer.TotalTime();
  // Each call consumes the time since the previous one, so the value reset to -1 counts from one
  // frame back.
  if (LastEmissionTime == -1) LastEmissionTime = total - timer.GetDeltaTime();
  const double rate = static_cast<double>(Rand()) * EmissionSpread + EmissionsPerSec;
  // Example: rate 10, 0.25 s since the last call, remainder 0.3 give due = 2.8, so 2 particles are
  // made and 0.8 is carried to the next call.
  const double due = static_cast<double>(EmissionRemainder) + rate * (total - LastEmissionTime);
  LastEmissionTime = total;
  std::int32_t n = 0;
  // Never convert a value beyond the integer range: a crafted rate makes
  // at most as many as the emitter may hold and drops the rest.
  if (!std::isfinite(due)) {
    EmissionRemainder = 0;
    n = std::isinf(due) && due > 0 ? kMaxParticles + 1 : 0;
  } else {
    const double whole = std::floor(due);
    if (whole > static_cast<double>(kMaxParticles)) {
      // One past the cap is enough to fill the emitter; NewParticle refuses the rest.
      n = kMaxParticles + 1;
      EmissionRemainder = 0;
    } else if (whole < -static_cast<double>(kMaxParticles)) {
      n = 0;
      EmissionRemainder = 0;
    } else {
      n = static_cast<std::int32_t>(whole);
      EmissionRemainder = static_cast<float>(due - whole);
    }
  }
  // A negative rate makes no particles.
  return std::max(n, 0);
}

void TVEParticleEmitter::Emit(const TVEPerfTimer& timer) {
  const std::int32_t n = DueParticles(timer);
  // Stops at the first refusal, from a full emitter or a freed one.
  for (std::int32_t i = 0; i < n; ++i)
    if (!NewParticle()) break;
}

void TVEParticleEmitter::MoveParticle(TVEParticle& particle, const TVEPerfTimer& timer) {
  const float dt = static_cast<float>(timer.GetDeltaTime());
  TGLVectorf3 v = particle.Velocity;
  // The straight move over this frame; the collision hook may shorten it.
  const TGLVectorf3 target = VAdd(particle.Position, VScale(v, dt));
  TGLVectorf3 hit{}, normal{};
  const TVEParticleMoveHook hook = ParticleMoveIntersectionHook();
  if (CollisionTree && hook && hook(*CollisionTree, particle.Position, target, hit, normal)) {
    // With a unit normal, vn is the velocity's part along it; that part is reversed and scaled by
    // 0.7 while the part along the surface is kept.
    const TGLVectorf3 vn = VScale(normal, Dot(v, normal));
    const float travel = Length(VScale(v, dt));
    v = VAdd(VSub(v, vn), VScale(vn, -0.7f));
    // rest is the frame time left after reaching the hit: dt 0.1, travel 2 and a hit 1.5 away
    // leave 0.025 s; it is never below 0.0001.
    float rest = travel > 0 ? dt * (1 - Length(VSub(particle.Position, hit)) / travel) : 0;
    rest = std::max(rest, 0.0001f);
    particle.Position = VAdd(hit, VScale(v, rest));
    particle.Velocity = v;
  } else {
    particle.Position = target;
  }
}

void TVEParticleEmitter::Process(const TVEPerfTimer& timer) {
  const float dt = static_cast<float>(timer.GetDeltaTime());
  // Computed once per step: every living particle spawns this many sub-particles. An emitter that
  // is its own sub-emitter spawns none.
  std::int32_t subDue = SubEmitter ? SubEmitter->DueParticles(timer) : 0;
  bool spawn = SubEmitter && SubEmitter != this && subDue > 0;
  // Gravity and wind add one shared velocity step per frame.
  const TGLVectorf3 step = VScale(VAdd(Gravity, Wind), dt);
  const bool collide = CalcCollision && CollisionTree;
  // Handlers (a particle's end, a custom collision, a sub-emitter's new
  // particle) may free this emitter: the step ends with it.
  const TVELiveness::TWatch alive = FLiveness.Watch();
  TVEParticleEmitter* const sub = spawn ? SubEmitter : nullptr;
  const TVELiveness::TWatch subAlive = sub ? sub->Liveness().Watch() : TVELiveness::TWatch();
  // Walks backwards so Delete(i) shifts only particles already processed.
  for (std::int32_t i = FContainer->Count() - 1; i >= 0; --i) {
    FContainer->Prefetch(i - static_cast<std::int32_t>(kParticlePrefetchAhead));
    TVEParticle& p = *FContainer->Particle(i);
    p.LifeTime -= dt;
    if (p.LifeTime <= 0) {
      // The handler sees the particle before it is deleted; when the handler freed the emitter,
      // the step ends.
      if (!FLiveness.Fire(OnDeleteParticle, p)) return;
      FContainer->Delete(i);
      continue;
    }
    FAppearance->Apply(p);
    if (CalcAirResistance && Length(p.Velocity) != 0 && p.AirResistance != 0) {
      const TGLVectorf3 v = p.Velocity;
      // Example: speed 4, dt 0.1, resistance 2 give 4 - 0.8 = 3.2.
      const TGLVectorf3 slowed = VSub(v, VScale(v, dt * p.AirResistance));
      p.Velocity = {NoSignFlip(v.x, slowed.x), NoSignFlip(v.y, slowed.y), NoSignFlip(v.z, slowed.z)};
    }
    p.Velocity = VAdd(p.Velocity, step);
    p.LastPosition = p.Position;
    if (collide) {
      MoveParticle(p, timer);
      if (!alive.Alive()) return;
    } else {
      p.Position = VAdd(p.Position, VScale(p.Velocity, dt));
    }
    p.Rotation += dt * p.RotationVelo;
    if (spawn) {
      const TGLVectorf3 saved = sub->StartPosition;
      // Sub-particles are spread evenly along this frame's move: with subDue 4 and a move of 2
      // units, at 0.5, 1.0 and 1.5 from LastPosition, and the last exactly at Position.
      const TGLVectorf3 d = VScale(VSub(p.Position, p.LastPosition), 1.0f / static_cast<float>(subDue));
      sub->StartPosition = p.LastPosition;
      for (std::int32_t k = 0; k < subDue; ++k) {
        sub->StartPosition = k + 1 == subDue ? p.Position : VAdd(sub->StartPosition, d);
        if (!sub->NewParticle()) break;
      }
      // The sub-emitter's own start position is put back, but only while it still exists.
      if (subAlive.Alive()) sub->StartPosition = saved;
      if (!alive.Alive()) return;
      // A sub-emitter freed or unlinked meanwhile spawns no more.
      spawn = subAlive.Alive() && SubEmitter == sub;
    }
  }
}

void TVEParticleEmitter::Update(TVERenderInfo& info, const TVEPerfTimer& timer, const TVEPointView* camera) {
  // Disabled emitters neither move, emit nor sort.
  if (!Enabled) return;
  const TVELiveness::TWatch alive = FLiveness.Watch();
  Process(timer);
  if (!alive.Alive()) return;
  if (FAutoEmission) Emit(timer);
  if (!alive.Alive()) return;
  FContainer->Sort(camera, info);
  // More than one texture in the material turns on the second texture set.
  FContainer->MultiTexture = Material && Material->Count() > 1;
  // Only mode 1 writes the vertex buffer; the container's split and life settings are copied first
  // because ForEachQuad reads them.
  if (FContainer->RenderMode == 1) {
    FContainer->TextureSplitX = std::max(TextureSplitX, 1);
    FContainer->TextureSplitY = std::max(TextureSplitY, 1);
    FContainer->UseFixedIndex = UseFixedIndex;
    FContainer->TextureIndex = TextureIndex;
    FContainer->StartLifeTime = StartLifeTime;
    FContainer->WriteVBO(info, static_cast<float>(timer.GetDeltaTime()));
  }
}

void TVEParticleEmitter::Render(TVERenderInfo& info, bool lit, bool skipMaterial, TVEShaderLib* shaderLib) {
  // Skipped when hidden, empty, or drawn in the other lighting pass.
  if (!Visible || FContainer->Count() == 0) return;
  if (MaterialIsLit() != lit) return;
  std::int32_t textureCount = 0;
  TVEShader* shader = nullptr;
  if (Material) {
    shader = Material->BindRenderShader(false, lit ? 4 : 2, shaderLib);
    if (shader) {
      info.ActiveShader = shader;
      // Only the unlit pass binds the deferred data to the shader.
      if (!lit) info.BindDeferredData(*shader, info.CameraTwoSideRendering);
      if (Material->ShaderProperty) Material->ShaderProperty->Bind(shader);
      // Half the buffer width when the camera renders both sides.
      shader->SetUniform1f("bufferSizeFactorX", info.CameraTwoSideRendering ? 0.5f : 1.0f);
      shader->SetUniform3f("cameraPosition", info.CameraPosition);
      const TGLMatrixf4& m = info.CameraMatrix;
      shader->SetUniform3f("cameraDirection", {-m[2], -m[6], -m[10]});
    }
    textureCount = Material->Count();
    // Skipping the material leaves textureCount at 0, which makes the container pull quads towards
    // the camera.
    if (!skipMaterial) Material->Bind(shaderLib, false, info.UsedTexUnits, false);
    else textureCount = 0;
  }
  // Stored back as drawn: a split below 1 means 1.
  TextureSplitX = std::max(TextureSplitX, 1);
  TextureSplitY = std::max(TextureSplitY, 1);
  TVEParticleContainer& c = *FContainer;
  c.UseFixedIndex = UseFixedIndex;
  c.TextureIndex = TextureIndex;
  c.TextureSplitX = TextureSplitX;
  c.TextureSplitY = TextureSplitY;
  c.StartLifeTime = StartLifeTime;
  // Set here too, so a draw without an Update in between still matches the material.
  c.MultiTexture = Material && Material->Count() > 1;
  c.Render(info, textureCount, Material && Material->Count() > 0);
  if (Material) {
    if (!skipMaterial) Material->Unbind(shaderLib, false, info.UsedTexUnits, false);
    if (shader) shader->Unbind();
  }
  // Cleared even when no shader was bound.
  info.ActiveShader = nullptr;
}

void TVEParticleEmitter::Assign(const TVEParticleEmitter& other) {
  // Copies appearance, motion and emission settings only; the texture split and index, container
  // settings, visibility, enabled state, name and sub-emitter are left as they are. Emission
  // timing restarts.
  if (&other == this) return;
  FAppearance->Assign(*other.FAppearance);
  StartPosition = other.StartPosition;
  StartVelocity = other.StartVelocity;
  StartRotation = other.StartRotation;
  StartLifeTime = other.StartLifeTime;
  OverlayColor = other.OverlayColor;
  PositionSpread = other.PositionSpread;
  VelocitySpread = other.VelocitySpread;
  RotationSpread = other.RotationSpread;
  LifeTimeSpread = other.LifeTimeSpread;
  SizeSpread = other.SizeSpread;
  SetAutoEmission(other.FAutoEmission);
  EmissionsPerSec = other.EmissionsPerSec;
  EmissionSpread = other.EmissionSpread;
  CalcCollision = other.CalcCollision;
  CollisionTree = other.CollisionTree;
  CalcAirResistance = other.CalcAirResistance;
  AirResistance = other.AirResistance;
  Gravity = other.Gravity;
  Wind = other.Wind;
  Material = other.Material;
  LastEmissionTime = -1;
}

void TVEParticleEmitter::LoadFromStream(TStream& stream, TVEMaterialLib* materials) {
  const std::uint8_t version = H::ReadVersion(stream);
  if (version < 1 || version > 6) H::RaiseVersionError();
  std::string text;
  // Older streams have no name: the owning effect supplies a new one, and without an effect the
  // current name stays.
  if (version >= 6) {
    ReadCheckedAnsiString(stream, text);
    SetName(text);
  } else if (FEffect) {
    SetName(FEffect->NewEmitterName());
  }
  FContainer->LoadFromStream(stream);
  FAppearance->LoadFromStream(stream);
  StartPosition = H::ReadVec3(stream);
  StartVelocity = H::ReadVec3(stream);
  StartRotation = H::ReadSingle(stream);
  StartLifeTime = H::ReadSingle(stream);
  PositionSpread = H::ReadVec3(stream);
  VelocitySpread = H::ReadVec3(stream);
  RotationSpread = H::ReadSingle(stream);
  LifeTimeSpread = H::ReadSingle(stream);
  if (version >= 3) SizeSpread = H::ReadSingle(stream);
  Visible = H::ReadByte(stream) != 0;
  Enabled = H::ReadByte(stream) != 0;
  FAutoEmission = H::ReadByte(stream) != 0;
  EmissionsPerSec = H::ReadSingle(stream);
  EmissionSpread = H::ReadSingle(stream);
  CalcCollision = H::ReadByte(stream) != 0;
  CalcAirResistance = H::ReadByte(stream) != 0;
  if (version >= 2) AirResistance = H::ReadSingle(stream);
  Gravity = H::ReadVec3(stream);
  Wind = H::ReadVec3(stream);
  ReadCheckedAnsiString(stream, text);
  // The material is found by name; an empty name or no library leaves none.
  Material = text.empty() || !materials ? nullptr : materials->GetItemN(text);
  if (version >= 5) {
    TextureSplitX = H::ReadInteger(stream);
    TextureSplitY = H::ReadInteger(stream);
    UseFixedIndex = H::ReadByte(stream) != 0;
    TextureIndex = H::ReadInteger(stream);
  }
  // Only the sub-emitter's name is read; this method does not set the SubEmitter pointer.
  if (version >= 4)
    ReadCheckedAnsiString(stream, SubEmitterName);
  else
    SubEmitterName.clear();
}

void TVEParticleEmitter::SaveToStream(TStream& stream) const {
  // Always saves version 6 with every field; the material and sub-emitter are saved by name, empty
  // when there is none.
  H::WriteVersion(stream, 6);
  H::WriteAnsiString(stream, Name());
  FContainer->SaveToStream(stream);
  FAppearance->SaveToStream(stream);
  H::WriteVec3(stream, StartPosition);
  H::WriteVec3(stream, StartVelocity);
  H::WriteSingle(stream, StartRotation);
  H::WriteSingle(stream, StartLifeTime);
  H::WriteVec3(stream, PositionSpread);
  H::WriteVec3(stream, VelocitySpread);
  H::WriteSingle(stream, RotationSpread);
  H::WriteSingle(stream, LifeTimeSpread);
  H::WriteSingle(stream, SizeSpread);
  H::WriteByte(stream, Visible ? 1 : 0);
  H::WriteByte(stream, Enabled ? 1 : 0);
  H::WriteByte(stream, FAutoEmission ? 1 : 0);
  H::WriteSingle(stream, EmissionsPerSec);
  H::WriteSingle(stream, EmissionSpread);
  H::WriteByte(stream, CalcCollision ? 1 : 0);
  H::WriteByte(stream, CalcAirResistance ? 1 : 0);
  H::WriteSingle(stream, AirResistance);
  H::WriteVec3(stream, Gravity);
  H::WriteVec3(stream, Wind);
  H::WriteAnsiString(stream, Material ? Material->Name() : std::string());
  H::WriteInteger(stream, TextureSplitX);
  H::WriteInteger(stream, TextureSplitY);
  H::WriteByte(stream, UseFixedIndex ? 1 : 0);
  H::WriteInteger(stream, TextureIndex);
  H::WriteAnsiString(stream, SubEmitter ? SubEmitter->Name() : std::string());
}

// --- custom emitter ------------------------------------------------------------------------------

void TVECustomParticleEmitter::MoveParticle(TVEParticle& particle, const TVEPerfTimer& timer) {
  // The handler is copied into a local before the call, so a handler that reassigns
  // OnProcessCollision does not destroy the function running it; with none set the base collision
  // move runs.
  if (const auto handler = OnProcessCollision) handler(particle, timer);
  else TVEParticleEmitter::MoveParticle(particle, timer);
}

void TVECustomParticleEmitter::Process(const TVEPerfTimer& timer) {
  // Same pattern: a set OnProcessPhysics replaces the whole base step, with its liveness checks.
  if (const auto handler = OnProcessPhysics) handler(*this, timer);
  else TVEParticleEmitter::Process(timer);
}

void TVECustomParticleEmitter::Emit(const TVEPerfTimer& timer) {
  // Same pattern: a set OnProcessEmission replaces DueParticles and NewParticle entirely.
  if (const auto handler = OnProcessEmission) handler(*this, timer);
  else TVEParticleEmitter::Emit(timer);
}

}  // namespace vesk
