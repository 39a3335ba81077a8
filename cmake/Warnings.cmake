# Project-wide warning set; applied per target through vx_target_defaults().
option(VX_UNITY_LIBS "Compile the libraries as unity builds" OFF)
function(vx_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  # GCC 12 at -O2 reports overlaps inside libstdc++'s string copies that cannot
  # happen, and takes the destroying operator delete of component objects for
  # a mismatch with the global operator new that allocated them.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-Wno-restrict -Wno-mismatched-new-delete>)
  endif()
  get_target_property(type ${target} TYPE)
  if(VX_UNITY_LIBS AND type MATCHES "LIBRARY$")
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()
