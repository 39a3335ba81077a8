if(VX_SANITIZE)
  set(_vx_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${_vx_san})
  add_link_options(${_vx_san})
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
