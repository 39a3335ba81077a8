// Model files (RIFF "MDLX"/"PV20"): the reading pass with geometry, and the
// measuring pass, which must not move the input.
#include "content/model/model_file_handler.h"
#include "content/model/model_stream.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace content;
  const std::string bytes(vxfuzz::AsText(data, size));
  TNullLogContext log;
  {
    TModelFileHandler handler(log.Proxy(), std::make_unique<TMemoryModelStream>(bytes));
    TCompleteModelData model;
    if (handler.ReadMaterials(model.Textures, model.Materials, &model)) model.GenerateSummary();
  }
  {
    TModelFileHandler handler(log.Proxy(), std::make_unique<TMemoryModelStream>(bytes));
    float minScale = 0, maxScale = 0;
    handler.ReadScale(minScale, maxScale);
  }
  return 0;
}
