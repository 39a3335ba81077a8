# Project-wide warning set; applied per target through vx_target_defaults().
function(vx_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()
