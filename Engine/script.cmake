# Script virtual machine: base types, lists, script heap and memory manager,
# value cells and the stack, program images. No Qt.
add_library(vesk_script
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelBaseTypes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelLinkedList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelScriptHeap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelMemoryManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelTexts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelRunType.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelPEData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelRunOperation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelRunTimeClasses.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelClassRegistry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelDebugData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelExecution.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelOpCodeImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelNativePlacement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelNativeCalls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelNativeSignatures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelOpsObjects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelRunAccess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelUnitManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelSymbols.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelTryBlock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelFiber.cpp ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelFiberNatives.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelMonitor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelThreadingNatives.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelHostReceiver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelMainThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelInvokationManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelScriptThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelMethodPointer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelRunTime.cpp
)
target_link_libraries(vesk_script PUBLIC vesk_foundation PRIVATE platform ffi ${CMAKE_DL_LIBS})
vx_target_defaults(vesk_script)
# The render context installs the main-thread dispatcher in the script machine.
target_link_libraries(vesk_context PUBLIC vesk_script)

# The script library modules: their binding tables, interface texts and
# registration. On the machine, so that the machine stays small.
add_library(vesk_script_lib
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelLibFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelIncExceptions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelSystemUnit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelScriptLibrary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelIncStrings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelIncMath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelIncConvert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelIncDateTime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelIncEnvironment.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelIncConsole.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelIncInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelIncSystemRecords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelIncMultiCast.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelJson.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelIncStringBuilder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelScriptFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelIncStreams.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelIncTextReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelIncCollections.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelRegEx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/ScriptEngine/QelDiagnostics.cpp
)
target_link_libraries(vesk_script_lib PUBLIC vesk_script)
target_link_libraries(vesk_script_lib PRIVATE platform)
# Regular expressions over PCRE2's 16-bit library (script strings are UTF-16).
target_link_libraries(vesk_script_lib PRIVATE pcre2-16)
vx_target_defaults(vesk_script_lib)
