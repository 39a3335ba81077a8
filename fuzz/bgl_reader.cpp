// BGL scenery files and the model files embedded in them.
#include "content/model/bgl_reader.h"
#include "content/model/model_stream.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace content;
  TNullLogContext log;
  TBGLFileHandler handler(log.Proxy(), std::make_unique<TMemoryModelStream>(std::string(vxfuzz::AsText(data, size))));
  TBglModelList models;
  handler.ReadModels(models);
  for (const auto& model : models) model->GenerateSummary();
  return 0;
}
