// The rewriting passes on a model the reader accepted: saving without edits
// copies the file byte for byte, and every pass that succeeds writes a file
// the reader accepts again.
#include "content/model/model_file_handler.h"
#include "content/model/model_stream.h"
#include "fuzz_support.h"

namespace {

using namespace content;

// Holds the lists read from one model; ok records whether ReadMaterials accepted it.
struct Read {
  TTextureList textures;
  TMaterialList materials;
  bool ok = false;
};

Read ReadModel(const std::string& bytes) {
  TNullLogContext log;
  Read read;
  TModelFileHandler handler(log.Proxy(), std::make_unique<TMemoryModelStream>(bytes));
  // No model data is passed, so this reads only the texture and material lists.
  read.ok = handler.ReadMaterials(read.textures, read.materials, nullptr);
  return read;
}

// The output of a pass; nullopt when the pass failed.
std::optional<std::string> Rewrite(const std::string& bytes, const std::function<bool(TModelFileHandler&)>& pass) {
  TNullLogContext log;
  auto out = std::make_unique<TMemoryModelStream>();
  // The raw pointer is taken before the output stream moves into the handler; it stays valid
  // because the handler lives until the function returns.
  const TMemoryModelStream* output = out.get();
  TModelFileHandler handler(log.Proxy(), std::make_unique<TMemoryModelStream>(bytes), std::move(out));
  if (!pass(handler)) return std::nullopt;
  return output->Bytes();
}

// A pass that failed (nullopt) is not an error; only a written file that the reader refuses fails,
// with the pass's text as the message.
void ExpectReadable(const std::optional<std::string>& written, const char* pass) {
  if (written && !ReadModel(*written).ok) vxfuzz::Fail(pass);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(vxfuzz::AsText(data, size));
  const Read read = ReadModel(bytes);
  if (!read.ok) return 0;

  // Writing back the same materials that were read must reproduce the input exactly, byte for
  // byte.
  const auto unedited = Rewrite(bytes, [&](TModelFileHandler& h) { return h.WriteMaterials(read.materials); });
  vxfuzz::Check(unedited.has_value(), "saving a readable model without edits failed");
  vxfuzz::Check(*unedited == bytes, "saving without edits changed the file");

  // Adding the texture list may change the bytes, so this save only has to be readable.
  ExpectReadable(Rewrite(bytes, [&](TModelFileHandler& h) { return h.WriteMaterials(read.materials, read.textures); }),
                 "the texture-list save wrote a file the reader refuses");
  ExpectReadable(Rewrite(bytes, [&](TModelFileHandler& h) { return h.OptimizeMaterialUsage(read.materials); }),
                 "the material optimisation wrote a file the reader refuses");
  // Every input gets the same fixed scale arguments.
  ExpectReadable(Rewrite(bytes, [](TModelFileHandler& h) { return h.WriteScale(0.0f, 1.0f, 1.0f, 0.0f, 1.0f, true); }),
                 "the scale pass wrote a file the reader refuses");
  return 0;
}
