#pragma once
#include "content/model/log_context.h"
#include "content/model/model_data.h"

namespace content {

// Composes every part's Transform from the file's scene graph (SCEN, AMAP, TRAN
// tables). False, with a log line, when a table entry points outside its table;
// the parts' transforms are then left as they were.
bool BuildSceneGraph(TModelData& model, TLogContext& log);

}  // namespace content
