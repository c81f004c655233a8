# The installed tree: the shared and the static library, the headers in include/kpix, a pkg-config file and a
# CMake package. A caller needs only the include folder on its path, and writes #include <kpix/kpix.h>.
include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/kpix)

install(TARGETS kpix EXPORT kpix INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS kpix_static ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

get_property(headers GLOBAL PROPERTY KPIX_PUBLIC_HEADERS)
install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kpix)

install(EXPORT kpix FILE kpixConfig.cmake NAMESPACE kpix:: DESTINATION ${package_dir})
write_basic_package_version_file(kpixConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kpixConfigVersion.cmake DESTINATION ${package_dir})

# What a static link needs besides libkpix.a: the C++ runtime and the libraries behind HEVC and VP9.
set(pc_requires_private vpx)
set(pc_libs_private -lstdc++ -lm)
if(KPIX_DEVICE_HDEC)
  list(APPEND pc_libs_private -lhdec)
else()
  list(APPEND pc_requires_private libde265)
endif()
if(ANDROID)
  list(APPEND pc_libs_private -llog)
endif()
list(JOIN pc_requires_private " " pc_requires_private)
list(JOIN pc_libs_private " " pc_libs_private)
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE ${CMAKE_INSTALL_${kind}})
    set(pc_${kind} ${CMAKE_INSTALL_${kind}})
  else()
    set(pc_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
string(REPLACE "\${prefix}" "\${exec_prefix}" pc_LIBDIR ${pc_LIBDIR})

# "cmake --install --prefix" may choose another prefix than the one configured, so the file gets its prefix
# when it is installed. A staged install (DESTDIR) keeps the final one.
set(pc_prefix "@CMAKE_INSTALL_PREFIX@")
configure_file(${CMAKE_CURRENT_LIST_DIR}/kpix.pc.in kpix.pc.in @ONLY)
install(CODE "configure_file(${PROJECT_BINARY_DIR}/kpix.pc.in ${PROJECT_BINARY_DIR}/kpix.pc @ONLY)")
install(FILES ${PROJECT_BINARY_DIR}/kpix.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
