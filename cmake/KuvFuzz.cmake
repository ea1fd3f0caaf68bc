# Fuzz build (scripts/fuzz): clang with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build folder of its own. Every library is
# compiled with coverage and the sanitizers; only tests/fuzz links the fuzzer's
# main. The normal build leaves tests/fuzz out.
option(KUV_FUZZ "Build the libFuzzer targets of tests/fuzz (clang only)" OFF)
if(KUV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KUV_FUZZ needs clang (-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)")
  endif()
  if(KUV_SANITIZE)
    message(FATAL_ERROR "KUV_FUZZ brings its own sanitizers; leave KUV_SANITIZE empty")
  endif()
  set(KUV_FUZZ_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(-fsanitize=fuzzer-no-link ${KUV_FUZZ_FLAGS})
  add_link_options(${KUV_FUZZ_FLAGS})
endif()
