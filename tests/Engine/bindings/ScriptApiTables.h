#pragma once
// The method tables of every module the start-up registers: the engine
// modules' and those of the script library that publish one (the threading
// modules bind by hand).
#include "Engine/scriptlib/QelDiagnostics.h"
#include "Engine/scriptlib/QelIncCollections.h"
#include "Engine/scriptlib/QelIncConsole.h"
#include "Engine/scriptlib/QelIncConvert.h"
#include "Engine/scriptlib/QelIncDateTime.h"
#include "Engine/scriptlib/QelIncEnvironment.h"
#include "Engine/scriptlib/QelIncExceptions.h"
#include "Engine/scriptlib/QelIncInfo.h"
#include "Engine/scriptlib/QelIncMath.h"
#include "Engine/scriptlib/QelIncMultiCast.h"
#include "Engine/scriptlib/QelIncStreams.h"
#include "Engine/scriptlib/QelIncStringBuilder.h"
#include "Engine/scriptlib/QelIncStrings.h"
#include "Engine/scriptlib/QelIncSystemRecords.h"
#include "Engine/scriptlib/QelIncTextReader.h"
#include "Engine/scriptlib/QelJson.h"
#include "Engine/scriptlib/QelLibFrame.h"
#include "Engine/scriptlib/QelRegEx.h"
#include "Engine/scriptlib/QelSystemUnit.h"
#include "Engine/bindings/VeskScriptApiCollision.h"
#include "Engine/bindings/VeskScriptApiContext.h"
#include "Engine/bindings/VeskScriptApiGame.h"
#include "Engine/bindings/VeskScriptApiGui.h"
#include "Engine/bindings/VeskScriptApiLevel.h"
#include "Engine/bindings/VeskScriptApiPhysics.h"
#include "Engine/bindings/VeskScriptApiRenderer.h"
#include "Engine/bindings/VeskScriptApiSound.h"
#include "Engine/bindings/VeskScriptApiTypes.h"

namespace vesk::test {

// The engine modules' tables, every one of them.
inline const TQelModuleTable* const kEngineTables[] = {
    &veskScriptApiTypes::Table,         &veskScriptApiTypes::NavigationTable,
    &veskScriptApiTypes::ComponentTable, &veskScriptApiRenderer::PassTable,
    &veskScriptApiRenderer::ShaderTable, &veskScriptApiRenderer::TextureTable,
    &veskScriptApiRenderer::GeometryTable, &veskScriptApiRenderer::LightTable,
    &veskScriptApiRenderer::EffectTable, &veskScriptApiRenderer::ClassTable,
    &veskScriptApiSound::Table,         &veskScriptApiLevel::MapTable,
    &veskScriptApiLevel::AnimationTable, &veskScriptApiLevel::ObjectsTable,
    &veskScriptApiLevel::WorldObjectsTable, &veskScriptApiCollision::Table,
    &veskScriptApiContext::Table,       &veskScriptApiGame::Table,
    &veskScriptApiPhysics::Table,       &veskScriptApiGui::Table,
};

// The library modules that publish their table.
inline const TQelModuleTable* const kLibraryTables[] = {
    &uQelIncDateTime::Table,   &uQelIncInfo::Table,        &uQelIncConsole::Table,
    &uQelIncConvert::Table,    &uQelIncMath::Table,        &uQelIncStrings::Table,
    &uQelIncExceptions::Table, &uQelIncScriptExceptions::Table, &uQelIncGuid::Table,
    &uQelIncMultiCast::Table,  &uQelIncEnvironment::Table, &uQelIncStreams::Table,
    &uQelIncCollections::Table, &uQelIncSystemJson::Table, &uQelIncStringBuilder::Table,
    &uQelIncTextReader::Table, &uQelIncRegEx::Table,       &uQelSystemUnit::Table,
    &uQelIncDiagnosticsDebug::Table,
};

}  // namespace vesk::test
