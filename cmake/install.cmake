# The installed tree: the library, its headers below include/kpix, a pkg-config file and a CMake package.
include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set(include_dir ${CMAKE_INSTALL_INCLUDEDIR}/kpix)
set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/kpix)

install(TARGETS kpix EXPORT kpix INCLUDES DESTINATION ${include_dir} ${include_dir}/front)

get_property(headers GLOBAL PROPERTY KPIX_PUBLIC_HEADERS)
foreach(header IN LISTS headers)
  cmake_path(GET header PARENT_PATH folder)
  install(FILES ${header} DESTINATION ${include_dir}/${folder})
endforeach()

install(EXPORT kpix FILE kpixConfig.cmake NAMESPACE kpix:: DESTINATION ${package_dir})
write_basic_package_version_file(kpixConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kpixConfigVersion.cmake DESTINATION ${package_dir})

# Paths are relative to the file's own folder, so that "cmake --install --prefix" and moving the tree work.
file(RELATIVE_PATH include_from_pkgconfig ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_FULL_INCLUDEDIR}/kpix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/kpix.pc.in kpix.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kpix.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
