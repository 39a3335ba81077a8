// MD3 files. Any input loads or leaves the part empty; a loaded part holds
// only indices inside its tables, and every operation on it (frames far
// outside the file, tangents, transforms, rows, extents, segments) stays
// inside its decoded vertices.
#include <cmath>
#include <cstring>
#include <memory>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/engine/models/VEMD3Model.h"
#include "Engine/vbo/VEVBO.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesk;
  BuildMD3NormalTable();
  TVEMD3ModelSettings settings;
  TVEMD3Model part(&settings);
  // The part takes ownership of the stream it reads.
  part.LoadFromStream(std::make_unique<TMemoryStream>(std::string(vxfuzz::AsText(data, size))));
  if (part.IsEmpty()) {
    vxfuzz::Check(part.Surfaces.empty() && part.Tags.empty() && part.TagLinks.empty(), "an empty part holds data");
    return 0;
  }
  const auto frames = static_cast<std::size_t>(part.DecodedFrames());
  vxfuzz::Check(part.EndFrame == part.DecodedFrames() - 1, "the end frame is not the last decoded one");
  // Tags are stored per frame: 4 decoded frames with 3 tag links need exactly 12 tags.
  vxfuzz::Check(part.Tags.size() == frames * part.TagLinks.size(), "tags do not fill every frame");
  for (const TVEMD3Mesh& mesh : part.Surfaces) {
    const auto vertices = static_cast<std::size_t>(mesh.Header.VertexCount);
    // Vertex positions repeat for each frame while texture coordinates are shared: 10 vertices
    // over 4 frames give 40 vertices but only 10 texture coordinates.
    vxfuzz::Check(mesh.Vertices.size() == frames * vertices && mesh.TexCoords.size() == vertices,
                  "a surface without every vertex of every frame");
    for (const TVEMD3Triangle& t : mesh.Triangles)
      for (const std::int32_t index : t.Index)
        vxfuzz::Check(index >= 0 && static_cast<std::size_t>(index) < vertices, "a triangle index outside its surface");
  }
  TVEMD3Model linked(&settings);
  // strnlen stops at 64 bytes, so a name with no terminating zero is not read past that length;
  // every tag is linked to the same empty part.
  for (const TVEMD3Tag& tag : part.Tags) part.LinkTag(std::string_view(tag.Name, strnlen(tag.Name, 64)), &linked);
  // The frame asked for is three past the last decoded one.
  part.CalculateTangents(part.DecodedFrames() + 3);
  part.FlipWinding();
  part.Transform(TMatrix4::Scale({2, 2, 2}));
  // Rows are written into the settings' back buffer, so it needs texture coordinate, normal and
  // vertex elements before WriteFrameRows runs.
  TVEVBO& vbo = *settings.BackBuffer;
  vbo.AddElementType(TVEVBOElementKind::TexCoord, TVEVBOElementFormat::TexCoord4f, TVEVBODataType::Float, 4);
  vbo.AddElementType(TVEVBOElementKind::Normal, TVEVBOElementFormat::Vertex3f, TVEVBODataType::Float, 3);
  vbo.AddElementType(TVEVBOElementKind::Vertex, TVEVBOElementFormat::Vertex3f, TVEVBODataType::Float, 3);
  // Frame states an animation table may ask for, inside and outside the file.
  const std::int32_t states[][2] = {{0, part.EndFrame}, {-5, 1 << 30}, {part.EndFrame + 7, -1}};
  // The states cover a normal range, a range starting before frame 0 and ending far past the file,
  // and a range that starts past the end and ends below its start.
  for (const auto& state : states) {
    part.StartFrame = part.NextFrame = state[0];
    part.EndFrame = state[1];
    // Only the third state starts above 0, so it alone loops and the other two run without
    // looping.
    part.Loop = state[0] > 0;
    part.FramesPerSecond = 30;
    // Half a second at 30 frames per second moves 15 frames from the start.
    part.Update(0.5);
    vbo.InitUpdate();
    part.WriteFrameRows();
    std::size_t triangles = 0;
    for (const TVEMD3Mesh& mesh : part.Surfaces) triangles += mesh.Triangles.size();
    // Three rows per triangle over all surfaces: surfaces with 5 and 7 triangles must give 36
    // rows.
    vxfuzz::Check(static_cast<std::size_t>(part.RowCount) == 3 * triangles, "rows missing for a triangle");
    TGLVectorf3 extent;
    part.GetExtent(TMatrix4::Identity(), extent);
    TVEMD3Hit hit;
    // The segment runs along z through the origin; the extent and the hit are only required to
    // stay within the decoded vertices.
    part.IntersectSegment({0, 0, 1000}, {0, 0, -1000}, hit);
  }
  return 0;
}
