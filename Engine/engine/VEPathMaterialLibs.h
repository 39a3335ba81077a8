#pragma once
// The path variants of the material and material-shader libraries live with
// their base classes (VEMaterial.h, VEMaterialShader.h).
#include "Engine/renderer/VEMaterial.h"
#include "Engine/renderer/VEMaterialShader.h"
