# Hot code built for more than one processor (platform/targets.hpp chooses the build that runs).
#
# On x86-64 the library is built for the processors that the caller's flags name, the baseline unless they
# say otherwise, and the files that a folder names with kpix_hot_sources() are built again for each level in
# KPIX_TARGETS. Each of those builds is linked into one object that keeps its symbols to itself, so that no
# inline function, template or table of one build can stand in for another's: all are made local but for the
# entries of its roads, which take the build's name in front. 32-bit ARM has one build, for NEON.

# Only the levels above the one that the caller's flags give are built again: below them the baseline build
# serves.
set(KPIX_TARGETS "")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64" AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  include(CheckCXXSourceCompiles)
  set(level_test "#if !(@features@)\n#error\n#endif\nint main() {}")
  unset(KPIX_BASELINE_HAS_V2 CACHE)
  unset(KPIX_BASELINE_HAS_V3 CACHE)
  string(REPLACE @features@ "defined(__SSE4_2__) && defined(__POPCNT__)" test "${level_test}")
  check_cxx_source_compiles("${test}" KPIX_BASELINE_HAS_V2)
  string(REPLACE @features@ "defined(__AVX2__) && defined(__BMI2__) && defined(__FMA__)" test "${level_test}")
  check_cxx_source_compiles("${test}" KPIX_BASELINE_HAS_V3)
  if(NOT KPIX_BASELINE_HAS_V2)
    list(APPEND KPIX_TARGETS v2)
  endif()
  if(NOT KPIX_BASELINE_HAS_V3)
    list(APPEND KPIX_TARGETS v3)
  endif()
endif()

if(KPIX_TARGETS)
  target_compile_definitions(kpix_objects PUBLIC KPIX_TARGETS)
  # lld cannot dissolve section groups in a relocatable link, as GNU ld can.
  find_program(KPIX_GNU_LD NAMES ld.bfd ld REQUIRED)
endif()
# The baseline build of the hot code is an object library of its own too, so that it lies apart from the rest
# of the library: on a processor that takes a later build, the code that a thumbnail runs then fills fewer
# pages.
add_library(kpix_hot_baseline OBJECT)
set_target_properties(kpix_hot_baseline PROPERTIES ${kpix_object_properties})
target_compile_options(kpix_hot_baseline PRIVATE ${kpix_object_options})
target_link_libraries(kpix_hot_baseline PRIVATE kpix_objects)
target_sources(kpix PRIVATE $<TARGET_OBJECTS:kpix_hot_baseline>)
target_sources(kpix_static PRIVATE $<TARGET_OBJECTS:kpix_hot_baseline>)

foreach(target IN LISTS KPIX_TARGETS)
  string(TOUPPER ${target} name)
  target_compile_definitions(kpix_objects PUBLIC KPIX_TARGET_${name})
  add_library(kpix_hot_${target} OBJECT)
  set_target_properties(kpix_hot_${target} PROPERTIES ${kpix_object_properties})
  # Unique symbols would be shared with the baseline build's, and could not be made local.
  target_compile_options(kpix_hot_${target} PRIVATE
    ${kpix_object_options} -march=x86-64-${target} $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
  # For the include folders and definitions; an object library takes no objects from another.
  target_link_libraries(kpix_hot_${target} PRIVATE kpix_objects)

  set(object ${CMAKE_CURRENT_BINARY_DIR}/kpix_${target}.o)
  add_custom_command(OUTPUT ${object}
    COMMAND ${CMAKE_COMMAND} "-DOBJECTS=$<JOIN:$<TARGET_OBJECTS:kpix_hot_${target}>,|>" -DOUTPUT=${object}
            -DPREFIX=kpix_${target}_ -DLINKER=${KPIX_GNU_LD} -DNM=${CMAKE_NM} -DOBJCOPY=${CMAKE_OBJCOPY}
            -P ${CMAKE_CURRENT_LIST_DIR}/isolate_target.cmake
    DEPENDS kpix_hot_${target} $<TARGET_OBJECTS:kpix_hot_${target}> ${CMAKE_CURRENT_LIST_DIR}/isolate_target.cmake
    COMMENT "Linking the ${target} build of the hot code" VERBATIM)
  target_sources(kpix PRIVATE ${object})
  target_sources(kpix_static PRIVATE ${object})
endforeach()

# kpix_hot_sources([UP_TO LEVEL] FILE...): adds files of the current folder to the baseline build of the hot
# code and to each later build, or to those up to LEVEL where a newer build measured slower. A road whose files
# a build lacks is entered there through the newest build below that has them.
function(kpix_hot_sources)
  cmake_parse_arguments(PARSE_ARGV 0 hot "" UP_TO "")
  target_sources(kpix_hot_baseline PRIVATE ${hot_UNPARSED_ARGUMENTS})
  foreach(target IN LISTS KPIX_TARGETS)
    if(hot_UP_TO AND target STRGREATER hot_UP_TO)
      continue()
    endif()
    target_sources(kpix_hot_${target} PRIVATE ${hot_UNPARSED_ARGUMENTS})
  endforeach()
endfunction()
