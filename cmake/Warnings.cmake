# Project-wide warning set; applied per target through vx_target_defaults().
option(VX_UNITY_LIBS "Compile the libraries as unity builds" OFF)
function(vx_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  get_target_property(type ${target} TYPE)
  if(VX_UNITY_LIBS AND type MATCHES "LIBRARY$")
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()
