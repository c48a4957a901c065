# SPDX-License-Identifier: GPL-3.0-or-later
# AddressSanitizer and UndefinedBehaviorSanitizer for every target of the build.
# The programs decode pictures with setjmp/longjmp error exits, convert with iconv and read raw
# bytes from files: an overrun or an undefined shift there shows in a sanitizer run long before it
# shows in a classroom.
option(ENABLE_SANITIZERS "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

function(enable_sanitizers)
  if(NOT (CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    message(FATAL_ERROR "ENABLE_SANITIZERS needs GCC or Clang")
  endif()
  # Every finding stops the test that met it, so that CTest reports it as a failure.
  set(flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  # -O1, as the sanitizers' own documentation advises: usable speed, exact stack traces, and a
  # shorter compile than -O2. Line tables (-g1) are all the reports need.
  add_compile_options(${flags} -O1 -g1)
  add_link_options(${flags})
endfunction()

if(ENABLE_SANITIZERS)
  enable_sanitizers()
endif()

# ThreadSanitizer for the tests of the pieces that run on worker threads (the preview worker and
# the picture-library sheets' pool); it cannot be combined with AddressSanitizer, so it is a build
# of its own.
option(ENABLE_THREAD_SANITIZER "Build with ThreadSanitizer" OFF)
if(ENABLE_THREAD_SANITIZER)
  if(ENABLE_SANITIZERS)
    message(FATAL_ERROR "ENABLE_THREAD_SANITIZER and ENABLE_SANITIZERS exclude each other")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -O1 -g1)
  add_link_options(-fsanitize=thread)
endif()

# The fuzz targets (fuzz/): clang's libFuzzer with both sanitizers, every library instrumented for
# its coverage. A build of its own, like the two above.
option(BUILD_FUZZERS "Build the libFuzzer targets of fuzz/ (clang only)" OFF)
if(BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "BUILD_FUZZERS needs clang (CMAKE_CXX_COMPILER=clang++-14)")
  endif()
  if(ENABLE_SANITIZERS OR ENABLE_THREAD_SANITIZER)
    message(FATAL_ERROR "BUILD_FUZZERS brings its own sanitizers")
  endif()
  set(fuzz_flags -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  add_compile_options(${fuzz_flags} -O1 -g1)
  add_link_options(-fsanitize=address,undefined)
endif()
