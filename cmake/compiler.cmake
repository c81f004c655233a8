# Flags for everything in the project: the library, its tests and its tools.

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

# Loops that gain from vectors are written with them; -O3 would mostly add size.
string(REPLACE "-O3" "-O2" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")

add_compile_options(-Wall -Wextra -Wshadow -Wno-missing-field-initializers)
if(KPIX_WERROR)
  add_compile_options(-Werror)
endif()

# Pictures that pass through single-precision arithmetic must be the same on every processor.
add_compile_options(-ffp-contract=off)
add_compile_definitions(_FILE_OFFSET_BITS=64 HWY_COMPILE_ONLY_STATIC)

# The processor and, in Release, hardening that a distribution's own flags also give. They go in front of
# CFLAGS and CXXFLAGS (and, in library.cmake, of LDFLAGS), so that whatever the caller passes has the last
# word. On x86-64 the caller's flags name the processor, the baseline unless they say otherwise, and
# cmake/targets.cmake builds the hot code again for later ones. x86-64-v2 and v3 lack AES and CLMUL, which
# Highway would otherwise want for its SSE4 and AVX2 targets. Below SSSE3 Highway gives 128-bit vectors in
# plain C++ (EMU128), which its 1.0 releases take to be broken with g++ before 12.3 and replace with one lane
# (SCALAR) that the kernels cannot use; the tests run each kernel on the baseline build, so a fault of the
# compiler there shows.
set(front_flags "")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  add_compile_definitions(HWY_DISABLE_PCLMUL_AES HWY_BROKEN_EMU128=0)
  # clang takes many minutes over some of those plain C++ vectors under the sanitizers, so the sanitized and
  # fuzzing builds start at x86-64-v2; the release build's suites hold the baseline build to the same tests.
  if(KPIX_SANITIZE OR KPIX_FUZZ)
    set(front_flags "-march=x86-64-v2")
  endif()
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm" AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(front_flags "-mthumb -march=armv7-a -mfpu=neon")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    string(APPEND front_flags " -mfp16-format=ieee -Wno-psabi")
  endif()
endif()
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  string(APPEND front_flags " -fstack-protector-strong")
endif()
foreach(language C CXX)
  set(flags "${front_flags}")
  # A fortify level that the caller chooses replaces ours: a second definition with another value would be
  # a warning in every file, and an error with -Werror.
  if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT CMAKE_${language}_FLAGS MATCHES "_FORTIFY_SOURCE")
    string(APPEND flags " -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2")
  endif()
  set(CMAKE_${language}_FLAGS "${flags} ${CMAKE_${language}_FLAGS}")
endforeach()

# The decoders' lookup tables are computed by the compiler.
add_compile_options($<$<COMPILE_LANG_AND_ID:CXX,GNU>:-fconstexpr-ops-limit=268435456>
                    $<$<COMPILE_LANG_AND_ID:CXX,Clang>:-fconstexpr-steps=268435456>)

if(KPIX_SANITIZE)
  add_compile_options(-fsanitize=${KPIX_SANITIZE} -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${KPIX_SANITIZE})
  add_compile_definitions(_GLIBCXX_ASSERTIONS KPIX_CHECKS)
endif()
