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

# The processor baseline and, in Release, hardening that a distribution's own flags also give. They go in
# front of CFLAGS and CXXFLAGS (and, in library.cmake, of LDFLAGS), so that whatever the caller passes has the
# last word: a distribution builds for its own baseline, which the vector code follows through Highway's
# static target.
set(front_flags "")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  set(front_flags "-march=x86-64-v2")
  add_compile_definitions(HWY_DISABLE_PCLMUL_AES)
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

# Highway's vector types for x86-64 need SSE4, which a lower baseline from CXXFLAGS would take away; say so
# here rather than through the errors of every vector kernel.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  include(CheckCXXSourceCompiles)
  unset(KPIX_HAS_SSE4 CACHE)
  check_cxx_source_compiles("#if !defined(__SSE4_2__)\n#error\n#endif\nint main() {}" KPIX_HAS_SSE4)
  if(NOT KPIX_HAS_SSE4)
    message(FATAL_ERROR "The vector code needs x86-64-v2 (SSE4.2) or above, which CXXFLAGS have turned off")
  endif()
endif()

# The decoders' lookup tables are computed by the compiler.
add_compile_options($<$<COMPILE_LANG_AND_ID:CXX,GNU>:-fconstexpr-ops-limit=268435456>
                    $<$<COMPILE_LANG_AND_ID:CXX,Clang>:-fconstexpr-steps=268435456>)

if(KPIX_SANITIZE)
  add_compile_options(-fsanitize=${KPIX_SANITIZE} -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${KPIX_SANITIZE})
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
endif()
