#pragma once
// The path variants of the material and material-shader libraries live with
// their base classes (VEMaterial.h, VEMaterialShader.h).
#include "Engine/vbo/VEMaterial.h"
#include "Engine/vbo/VEMaterialShader.h"
