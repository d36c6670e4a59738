# Install rules: the shared library with its SONAME, the public header, the
# tessary program, its man page, a CMake package (find_package(tessary)
# gives tessary::tessary) and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS tessary EXPORT tessaryTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/tessary.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(TARGET tessary_cli)
  install(TARGETS tessary_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/cli/tessary.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(TESSARY_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tessary)
install(EXPORT tessaryTargets NAMESPACE tessary:: DESTINATION ${TESSARY_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tessaryConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tessaryConfig.cmake INSTALL_DESTINATION ${TESSARY_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tessaryConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tessaryConfig.cmake ${PROJECT_BINARY_DIR}/tessaryConfigVersion.cmake
  DESTINATION ${TESSARY_CMAKE_DIR})

# The .pc file finds the prefix from its own place, so the tree may be
# installed with `cmake --install --prefix` anywhere.
set(TESSARY_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH TESSARY_PC_TO_PREFIX /prefix/${TESSARY_PC_DIR} /prefix)
string(REGEX REPLACE "/$" "" TESSARY_PC_TO_PREFIX "${TESSARY_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/tessary.pc.in ${PROJECT_BINARY_DIR}/tessary.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tessary.pc DESTINATION ${TESSARY_PC_DIR})
