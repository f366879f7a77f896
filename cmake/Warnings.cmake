add_library(skv_options INTERFACE)
# The game's 16.16 and single-precision results must be the same bits on every
# compiler and optimisation level: no contraction into fused multiply-add, no fast-math.
target_compile_options(skv_options INTERFACE -Wall -Wextra -ffp-contract=off -fno-fast-math)
if(SKARVOLD_WERROR)
  target_compile_options(skv_options INTERFACE -Werror)
endif()
if(SKARVOLD_SANITIZE)
  # -O1 as the sanitizers' own guides advise: the tests run the whole game many times
  # over, and unoptimised code (every std::min a call) made them several times slower.
  target_compile_options(skv_options INTERFACE -O1 -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  # GCC's value-range warnings lose their ranges in the sanitizers' instrumented code and
  # then see writes of any length; the release and cross builds keep these warnings.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(skv_options INTERFACE -Wno-stringop-overflow -Wno-array-bounds -Wno-format-truncation
                                                 -Wno-maybe-uninitialized)
  endif()
  target_link_options(skv_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
if(SKARVOLD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "The fuzz build needs clang (libFuzzer)")
  endif()
  target_compile_options(skv_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(skv_options INTERFACE -fsanitize=address,undefined)
endif()
target_compile_definitions(skv_options INTERFACE $<$<PLATFORM_ID:Windows>:NOMINMAX WIN32_LEAN_AND_MEAN _USE_MATH_DEFINES>)
# The standard streams in binary mode on Windows too: what the programs print is the
# same bytes everywhere, lines ending in "\n".
if(WIN32)
  target_sources(skv_options INTERFACE ${CMAKE_CURRENT_LIST_DIR}/binary_streams.c)
endif()
# GCC 12 warns of overlapping copies inside std::string's operator+ once inlined at -O2
# (GCC bug 105651, fixed in 13): every optimised GCC 12 build can see it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(skv_options INTERFACE -Wno-restrict)
endif()
