#pragma once
// The method tables of every module the start-up registers: the engine
// modules' and those of the script library that publish one (the threading
// modules bind by hand).
#include "Engine/script/ScriptEngine/QelDiagnostics.h"
#include "Engine/script/ScriptEngine/QelIncCollections.h"
#include "Engine/script/ScriptEngine/QelIncConsole.h"
#include "Engine/script/ScriptEngine/QelIncConvert.h"
#include "Engine/script/ScriptEngine/QelIncDateTime.h"
#include "Engine/script/ScriptEngine/QelIncEnvironment.h"
#include "Engine/script/ScriptEngine/QelIncExceptions.h"
#include "Engine/script/ScriptEngine/QelIncInfo.h"
#include "Engine/script/ScriptEngine/QelIncMath.h"
#include "Engine/script/ScriptEngine/QelIncMultiCast.h"
#include "Engine/script/ScriptEngine/QelIncStreams.h"
#include "Engine/script/ScriptEngine/QelIncStringBuilder.h"
#include "Engine/script/ScriptEngine/QelIncStrings.h"
#include "Engine/script/ScriptEngine/QelIncSystemRecords.h"
#include "Engine/script/ScriptEngine/QelIncTextReader.h"
#include "Engine/script/ScriptEngine/QelJson.h"
#include "Engine/script/ScriptEngine/QelLibFrame.h"
#include "Engine/script/ScriptEngine/QelRegEx.h"
#include "Engine/script/ScriptEngine/QelSystemUnit.h"
#include "Engine/script/VeskScriptApiCollision.h"
#include "Engine/script/VeskScriptApiContext.h"
#include "Engine/script/VeskScriptApiGame.h"
#include "Engine/script/VeskScriptApiGui.h"
#include "Engine/script/VeskScriptApiLevel.h"
#include "Engine/script/VeskScriptApiPhysics.h"
#include "Engine/script/VeskScriptApiRenderer.h"
#include "Engine/script/VeskScriptApiSound.h"
#include "Engine/script/VeskScriptApiTypes.h"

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
