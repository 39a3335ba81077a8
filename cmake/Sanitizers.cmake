if(VX_SANITIZE)
  set(_vx_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${_vx_san})
  add_link_options(${_vx_san})
endif()

# ThreadSanitizer cannot share a build with AddressSanitizer: it gets a build
# tree of its own (scripts/test.sh builds only the thread tests there).
option(VX_TSAN "Build with ThreadSanitizer" OFF)
if(VX_TSAN)
  if(VX_SANITIZE)
    message(FATAL_ERROR "VX_TSAN and VX_SANITIZE need separate build trees")
  endif()
  set(_vx_tsan -fsanitize=thread -fno-omit-frame-pointer)
  add_compile_options(${_vx_tsan})
  add_link_options(${_vx_tsan})
endif()

# libFuzzer build (clang only): every library is instrumented for coverage, the
# fuzz targets alone link the fuzzer's main. scripts/fuzz.sh configures it.
option(VX_FUZZ "Build the libFuzzer targets in fuzz/ (clang)" OFF)
if(VX_FUZZ)
  set(_vx_fuzz -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined)
  add_compile_options(${_vx_fuzz})
  add_link_options(-fsanitize=address,undefined)
endif()
