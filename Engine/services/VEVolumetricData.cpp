/*
 * Grids hold cells x fastest, then y, then z, in two parallel arrays. Float accumulators receive
 * Increase. Byte build values are derived from them by BuildData, and RenderToTexture uploads
 * those as a 3D texture. Only the floats and the build settings are saved; loading recomputes the
 * bytes. The light data pairs a colour grid and a same-sized normal grid with one attribute byte
 * per cell.
 */
#include "Engine/services/VEVolumetricData.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/shading/VETextureData.h"

namespace vesk {

namespace {
constexpr std::uint8_t kVersion = 1;
constexpr int kRGBAContent = 6;
// 8-bit RGBA has no entry of its own in the texture's internal formats; half
// floats hold every byte value exactly after normalising.
constexpr int kRGBAHalfInternal = 5;

// Zero for any non-positive side, -1 past INT32_MAX. E.g. 2048 × 2048 × 1024 gives 2^32 and
// answers -1.
std::int64_t CellCount(std::int32_t w, std::int32_t h, std::int32_t d) {
  if (w <= 0 || h <= 0 || d <= 0) return 0;
  const std::int64_t wh = static_cast<std::int64_t>(w) * h;
  // More cells than any stream could hold: never equals a stored count.
  if (wh > INT32_MAX || wh * d > INT32_MAX) return -1;
  return wh * d;
}

std::uint8_t AddToByte(float value, std::uint8_t current) {
  // Scaled to 0..255 and rounded to nearest before the current byte is added. E.g. 0.6 gives 153,
  // and onto a current 200 the sum 353 clamps to 255.
  double v = std::nearbyint(static_cast<double>(value) * 255.0) + current;
  if (!(v >= 0)) v = 0;  // NaN as well
  if (v > 255) v = 255;
  return static_cast<std::uint8_t>(v);
}
}  // namespace

void TVEVolumetricData::Clear() {
  FBuild.clear();
  FData.clear();
  FWidth = FHeight = FDepth = 0;
}

void TVEVolumetricData::Initialize(std::int32_t w, std::int32_t h, std::int32_t d) {
  Clear();
  const std::int64_t n = CellCount(w, h, d);
  if (n < 0) throw ERangeError("Volumetric grid too large");
  FWidth = std::max(w, 0);
  FHeight = std::max(h, 0);
  FDepth = std::max(d, 0);
  FBuild.assign(static_cast<std::size_t>(n), TGLVectorb4{});
  FData.assign(static_cast<std::size_t>(n), TGLVectorf4{});
}

bool TVEVolumetricData::IsValid(std::int32_t x, std::int32_t y, std::int32_t z) const {
  return x >= 0 && x < FWidth && y >= 0 && y < FHeight && z >= 0 && z < FDepth;
}

std::int64_t TVEVolumetricData::IndexToArray(std::int32_t x, std::int32_t y, std::int32_t z) const {
  // x varies fastest: in a 4 × 3 × 2 grid, cell (1, 2, 1) is 1·12 + 2·4 + 1 = 21.
  return static_cast<std::int64_t>(z) * FWidth * FHeight + static_cast<std::int64_t>(y) * FWidth + x;
}

TGLVectori3 TVEVolumetricData::ArrayToIndex(std::int64_t index) const {
  const std::int64_t plane = static_cast<std::int64_t>(FWidth) * FHeight;
  // An empty plane would divide by zero, so (0, 0, 0) is answered instead.
  if (plane == 0) return {};
  // Index 21 in a 4 × 3 plane: z = 21 / 12 = 1, remainder 9, then y = 9 / 4 = 2 and x = 9 − 8 = 1.
  const std::int64_t z = index / plane, r = index % plane;
  const std::int64_t y = r / FWidth;
  return {static_cast<std::int32_t>(r - y * FWidth), static_cast<std::int32_t>(y), static_cast<std::int32_t>(z)};
}

void TVEVolumetricData::CheckRange(std::int32_t x, std::int32_t y, std::int32_t z) const {
  if (IsValid(x, y, z)) return;
  char text[160];
  std::snprintf(text, sizeof text, "Index out of range! Max size: (%d x %d x %d), but got (%d x %d x %d)", FWidth,
                FHeight, FDepth, x, y, z);
  throw ERangeError(text);
}

TGLVectorf4 TVEVolumetricData::GetData(std::int32_t x, std::int32_t y, std::int32_t z) const {
  CheckRange(x, y, z);
  return FData[static_cast<std::size_t>(IndexToArray(x, y, z))];
}

void TVEVolumetricData::SetData(std::int32_t x, std::int32_t y, std::int32_t z, const TGLVectorf4& value) {
  CheckRange(x, y, z);
  FData[static_cast<std::size_t>(IndexToArray(x, y, z))] = value;
}

void TVEVolumetricData::Increase(const TVEVolumetricData& other) {
  // Only a smaller grid is refused; a larger one adds its first Length() cells, whatever its
  // sides.
  if (other.FData.size() < FData.size())
    throw ERangeError("Index out of range! The added grid has " + std::to_string(other.FData.size()) +
                      " cells, this one " + std::to_string(FData.size()));
  for (std::size_t i = 0; i < FData.size(); ++i) {
    TGLVectorf4& c = FData[i];
    const TGLVectorf4& o = other.FData[i];
    c.x += o.x;
    c.y += o.y;
    c.z += o.z;
    c.w += o.w;
  }
}

void TVEVolumetricData::Increase(std::int32_t x, std::int32_t y, std::int32_t z, const TGLVectorf3& value) {
  // The weight 1 counts the sample, so BuildData with withWeight divides back to the mean.
  Increase(x, y, z, TGLVectorf4{value.x, value.y, value.z, 1});
}

void TVEVolumetricData::Increase(std::int32_t x, std::int32_t y, std::int32_t z, const TGLVectorf4& value) {
  CheckRange(x, y, z);
  TGLVectorf4& c = FData[static_cast<std::size_t>(IndexToArray(x, y, z))];
  c.x += value.x;
  c.y += value.y;
  c.z += value.z;
  c.w += value.w;
}

void TVEVolumetricData::MakeZero(bool build, bool data) {
  // Initialize, Clear and LoadFromStream size both arrays together, so an empty build array means
  // no cells.
  if (FBuild.empty()) return;
  if (build) std::fill(FBuild.begin(), FBuild.end(), TGLVectorb4{});
  if (data) std::fill(FData.begin(), FData.end(), TGLVectorf4{});
}

void TVEVolumetricData::BuildData(bool withWeight, float offset, float scale) {
  // Stored so that SaveToStream writes them and LoadFromStream rebuilds the same bytes.
  FBuildWithWeight = withWeight;
  FBuildOffset = offset;
  FBuildScale = scale;
  const std::size_t n = std::min(FBuild.size(), FData.size());
  for (std::size_t i = 0; i < n; ++i) {
    const TGLVectorf4& c = FData[i];
    // A zero, negative or NaN weight skips the cell and leaves its bytes as they were; alpha is
    // never written here.
    const float w = withWeight ? c.w : 1.0f;
    if (!(w > 0)) continue;
    TGLVectorb4& b = FBuild[i];
    // E.g. x 3 over weight 4, offset 0, scale 1: 0.75 × 255 = 191.25 rounds to 191, added to a
    // zeroed byte.
    b.x = AddToByte((c.x / w + offset) * scale, b.x);
    b.y = AddToByte((c.y / w + offset) * scale, b.y);
    b.z = AddToByte((c.z / w + offset) * scale, b.z);
  }
}

std::uint32_t TVEVolumetricData::GetBuildValue(std::int32_t x, std::int32_t y, std::int32_t z) const {
  CheckRange(x, y, z);
  const TGLVectorb4& b = FBuild[static_cast<std::size_t>(IndexToArray(x, y, z))];
  return static_cast<std::uint32_t>(b.x) | static_cast<std::uint32_t>(b.y) << 8 |
         static_cast<std::uint32_t>(b.z) << 16 | static_cast<std::uint32_t>(b.w) << 24;
}

bool TVEVolumetricData::RenderToTexture(TVETextureData& texture) const {
  // Build bytes go up as RGBA content into a half-float internal format; an empty grid passes no
  // data.
  const bool ok = texture.UpdateTexture(FWidth, FHeight, FDepth, kRGBAHalfInternal, kRGBAContent, 0,
                                        FBuild.empty() ? nullptr : FBuild.data());
  // The 3D binding is reset whether or not the upload succeeded.
  glBindTexture(GL_TEXTURE_3D, 0);
  return ok;
}

TGLVectorf3 TVEVolumetricData::GetSize3f() const {
  return {static_cast<float>(FWidth), static_cast<float>(FHeight), static_cast<float>(FDepth)};
}

std::int64_t TVEVolumetricData::GetDimension(int i) const {
  switch (i) {
    case 0: return FWidth;
    case 1: return FHeight;
    case 2: return FDepth;
    case 3: return Length();
    default: return 0;
  }
}

void TVEVolumetricData::SaveToStream(TStream& stream) const {
  TVEStreamHelper::WriteVersion(stream, kVersion);
  // The build bytes are not written; the loader recomputes them from the settings saved after the
  // sides.
  TVEStreamHelper::WriteInteger(stream, static_cast<std::int32_t>(FData.size()));
  if (!FData.empty()) stream.WriteBuffer(FData.data(), static_cast<std::int64_t>(FData.size() * sizeof(TGLVectorf4)));
  TVEStreamHelper::WriteInteger(stream, FWidth);
  TVEStreamHelper::WriteInteger(stream, FHeight);
  TVEStreamHelper::WriteInteger(stream, FDepth);
  TVEStreamHelper::WriteByte(stream, FBuildWithWeight ? 1 : 0);
  TVEStreamHelper::WriteSingle(stream, FBuildOffset);
  TVEStreamHelper::WriteSingle(stream, FBuildScale);
}

void TVEVolumetricData::LoadFromStream(TStream& stream) {
  if (TVEStreamHelper::ReadVersion(stream) != kVersion) TVEStreamHelper::RaiseVersionError();
  const std::int32_t n = TVEStreamHelper::ReadInteger(stream);
  if (n < 0) throw EReadError("Volumetric grid with a negative cell count");
  // Computed in 64 bits so the byte total of a large count cannot overflow.
  const std::int64_t bytes = static_cast<std::int64_t>(n) * static_cast<std::int64_t>(sizeof(TGLVectorf4));
  std::int64_t left = stream.BytesLeft();
  // A stream with no BytesLeft falls back to size minus position; if that is negative too, the
  // check is skipped.
  if (left < 0) left = stream.GetSize() - stream.GetPosition();
  if (left >= 0 && bytes > left) throw EReadError("Volumetric grid cells beyond the end of the stream");
  std::vector<TGLVectorf4> data;
  // A stream that cannot tell what is left grows the array with what arrives.
  constexpr std::int32_t kChunk = 65536;
  // The array grows 65536 cells at a time, only with data actually read, rather than by one
  // allocation sized by the stored count.
  for (std::int32_t done = 0; done < n;) {
    const std::int32_t count = std::min(kChunk, n - done);
    data.resize(static_cast<std::size_t>(done) + static_cast<std::size_t>(count));
    stream.ReadBuffer(data.data() + done, static_cast<std::int64_t>(count) * sizeof(TGLVectorf4));
    done += count;
  }
  const std::int32_t w = TVEStreamHelper::ReadInteger(stream);
  const std::int32_t h = TVEStreamHelper::ReadInteger(stream);
  const std::int32_t d = TVEStreamHelper::ReadInteger(stream);
  const bool withWeight = TVEStreamHelper::ReadByte(stream) != 0;
  const float offset = TVEStreamHelper::ReadSingle(stream);
  const float scale = TVEStreamHelper::ReadSingle(stream);
  if (w < 0 || h < 0 || d < 0) throw EReadError("Volumetric grid with a negative size");
  // Every check comes after the last read and before any field is assigned, so a refused grid
  // keeps its old contents.
  if (CellCount(w, h, d) != n) throw EReadError("Volumetric grid whose cell count differs from its size");
  FData = std::move(data);
  // Zeroed because BuildData adds onto the existing bytes.
  FBuild.assign(FData.size(), TGLVectorb4{});
  FWidth = w;
  FHeight = h;
  FDepth = d;
  BuildData(withWeight, offset, scale);
}

TVEVolumetricLightData::TVEVolumetricLightData()
    : FColor(std::make_unique<TVEVolumetricData>()), FNormal(std::make_unique<TVEVolumetricData>()) {}

TVEVolumetricLightData::~TVEVolumetricLightData() { VEForgetHostObject(this); }

void TVEVolumetricLightData::Clear() {
  FColor->Clear();
  FNormal->Clear();
}

void TVEVolumetricLightData::Initialize(std::int32_t w, std::int32_t h, std::int32_t d) {
  FColor->Initialize(w, h, d);
  FNormal->Initialize(w, h, d);
  // Sized from the colour grid so the attributes match its cell count.
  FAttributes.assign(static_cast<std::size_t>(FColor->Length()), 0);
  // Each step is 2 divided by the side, a cell's width over a span of length 2. E.g. 8 cells give
  // 0.25; a non-positive side gives 0.
  FCellStep = {w > 0 ? 2.0f / static_cast<float>(w) : 0.0f, h > 0 ? 2.0f / static_cast<float>(h) : 0.0f,
               d > 0 ? 2.0f / static_cast<float>(d) : 0.0f};
}

void TVEVolumetricLightData::CheckAttrSize() {
  // Any mismatch resizes the array and zeroes every attribute, not only the new ones.
  if (static_cast<std::int64_t>(FAttributes.size()) != FColor->Length())
    FAttributes.assign(static_cast<std::size_t>(FColor->Length()), 0);
}

void TVEVolumetricLightData::Increase(std::int32_t x, std::int32_t y, std::int32_t z, const TGLVectorf3& normal,
                                      const TGLVectorf3& color) {
  FColor->Increase(x, y, z, color);
  // The normal also gets weight 1, so both grids count samples alike.
  FNormal->Increase(x, y, z, normal);
}

void TVEVolumetricLightData::Increase(const TVEVolumetricLightData& other) {
  FColor->Increase(*other.FColor);
  FNormal->Increase(*other.FNormal);
}

void TVEVolumetricLightData::SaveToStream(TStream& stream) const {
  TVEStreamHelper::WriteVersion(stream, kVersion);
  FColor->SaveToStream(stream);
  FNormal->SaveToStream(stream);
}

void TVEVolumetricLightData::LoadFromStream(TStream& stream) {
  if (TVEStreamHelper::ReadVersion(stream) != kVersion) TVEStreamHelper::RaiseVersionError();
  // Both grids load into new objects and replace the old ones only after both loads succeed, so a
  // throw leaves the old pair.
  auto color = std::make_unique<TVEVolumetricData>();
  auto normal = std::make_unique<TVEVolumetricData>();
  color->LoadFromStream(stream);
  normal->LoadFromStream(stream);
  FColor = std::move(color);
  FNormal = std::move(normal);
}

}  // namespace vesk
