# The library's targets. Each folder adds its files with kpix_sources().

add_library(kpix_objects OBJECT)
set(kpix_object_properties
  POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
# Public headers reach each other as "kpix/NAME.h", the same in this tree as installed: kpix_sources() links
# each one into include/kpix of the build folder.
set(KPIX_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
target_include_directories(kpix_objects PUBLIC ${PROJECT_SOURCE_DIR} ${KPIX_INCLUDE_DIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/kpix_version.h.in ${KPIX_INCLUDE_DIR}/kpix/kpix_version.h @ONLY)
set_property(GLOBAL APPEND PROPERTY KPIX_PUBLIC_HEADERS ${KPIX_INCLUDE_DIR}/kpix/kpix_version.h)
set(kpix_object_options
  -fno-exceptions -fno-rtti -fno-semantic-interposition -ffunction-sections -fdata-sections
  $<$<BOOL:${KPIX_FUZZ}>:-fsanitize=fuzzer-no-link>)
set_target_properties(kpix_objects PROPERTIES ${kpix_object_properties})
target_compile_options(kpix_objects PRIVATE ${kpix_object_options})

# Highway is used as headers only: its library would add milliseconds to every load.
find_path(HWY_INCLUDE_DIR hwy/highway.h REQUIRED)
target_include_directories(kpix_objects SYSTEM PUBLIC ${HWY_INCLUDE_DIR})

add_library(kpix SHARED)
target_link_libraries(kpix PRIVATE kpix_objects)
target_include_directories(kpix INTERFACE $<BUILD_INTERFACE:${KPIX_INCLUDE_DIR}>)
set_target_properties(kpix PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
target_link_options(kpix PRIVATE
  LINKER:-Bsymbolic,--gc-sections,--as-needed LINKER:--version-script=${CMAKE_CURRENT_LIST_DIR}/exports.map)
# The functions that a thumbnail runs lie together in front of the rest of the code, so that they fill few
# pages: scripts/order-code lists them.
target_link_options(kpix PRIVATE LINKER:-T,${CMAKE_CURRENT_LIST_DIR}/thumbnail_code.ld)
set_property(TARGET kpix APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/thumbnail_code.ld)
# Read-only relocations, bound at load, and a stack that does not execute: in front of LDFLAGS, which thus
# have the last word.
set(CMAKE_SHARED_LINKER_FLAGS "-Wl,-z,relro,-z,now,-z,noexecstack ${CMAKE_SHARED_LINKER_FLAGS}")
if(NOT KPIX_SANITIZE AND NOT KPIX_FUZZ)
  target_link_options(kpix PRIVATE LINKER:--no-undefined)
endif()

# The same code as libkpix.a, which is installed for static links, and for the tests and fuzz targets, which
# reach inside it and stand in for malloc.
add_library(kpix_static STATIC)
target_link_libraries(kpix_static PUBLIC kpix_objects)
set_target_properties(kpix_static PROPERTIES OUTPUT_NAME kpix)

include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)

# Adds files of the current folder to the library. A ".h" file is a public header: it is installed as
# kpix/NAME.h, so its name is unique in the library, and it must compile alone as C and as C++. Internal
# headers end in ".hpp" and are not listed. A folder that sets KPIX_FOR_SIZE has its files compiled for size
# in release builds.
function(kpix_sources)
  foreach(file IN LISTS ARGN)
    if(file MATCHES "\\.h$")
      set(header ${CMAKE_CURRENT_SOURCE_DIR}/${file})
      cmake_path(GET header FILENAME name)
      get_property(headers GLOBAL PROPERTY KPIX_PUBLIC_HEADERS)
      if(headers MATCHES "/${name}(;|$)")
        message(FATAL_ERROR "Two public headers are named ${name}")
      endif()
      set_property(GLOBAL APPEND PROPERTY KPIX_PUBLIC_HEADERS ${header})
      file(CREATE_LINK ${header} ${KPIX_INCLUDE_DIR}/kpix/${name} SYMBOLIC)
    else()
      target_sources(kpix_objects PRIVATE ${file})
      if(KPIX_FOR_SIZE)
        set_source_files_properties(${file} TARGET_DIRECTORY kpix_objects PROPERTIES COMPILE_OPTIONS $<$<CONFIG:Release>:-Os>)
      endif()
    endif()
  endforeach()
endfunction()

# Enters every folder below the current one that has a CMakeLists.txt.
function(kpix_subfolders)
  file(GLOB lists CONFIGURE_DEPENDS */CMakeLists.txt)
  foreach(list IN LISTS lists)
    cmake_path(GET list PARENT_PATH folder)
    add_subdirectory(${folder})
  endforeach()
endfunction()
