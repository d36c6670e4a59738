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

# The program finds the library of its own prefix, wherever that prefix is:
# its RUNPATH is relative to the program's own place.  (It links the static
# core today; the RUNPATH keeps that true if it ever links the shared one.)
if(TARGET tessary_cli)
  file(RELATIVE_PATH TESSARY_BIN_TO_LIB /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(tessary_cli PROPERTIES INSTALL_RPATH "$ORIGIN/${TESSARY_BIN_TO_LIB}")
endif()

# The Python module: the tessary/ package copied under the prefix, with a
# relative link libtessary.so -> the installed library, which the module
# tries first.  Where under the prefix is decided when installing, since
# `cmake --install --prefix` may name another prefix than the configured
# one: TESSARY_PYTHON_DIR if set, else the directory that prefix's Python
# reads on Debian (see cmake/python_install.cmake.in).
find_program(TESSARY_INSTALL_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT TESSARY_INSTALL_PYTHON)
  find_program(TESSARY_INSTALL_PYTHON NAMES python3)
endif()
set(TESSARY_PYTHON_DIR "" CACHE STRING
  "Where the Python module goes, relative to the prefix (or absolute); empty: chosen from the prefix")
# Without an interpreter there is no directory to name (it carries the
# version), and the module is left out; configuring again once python3 is
# installed finds it.
set(TESSARY_PYTHON_VERSION "")
if(TESSARY_INSTALL_PYTHON)
  execute_process(COMMAND ${TESSARY_INSTALL_PYTHON} -c "import sys; print('%d.%d' % sys.version_info[:2])"
    OUTPUT_VARIABLE TESSARY_PYTHON_VERSION OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    set(TESSARY_PYTHON_VERSION "")
  endif()
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/python_install.cmake.in ${PROJECT_BINARY_DIR}/python_install.cmake @ONLY)
install(SCRIPT ${PROJECT_BINARY_DIR}/python_install.cmake)

# `make deb`: one Debian package of everything above, installed under /usr
# (the build directory is configured with CMAKE_INSTALL_PREFIX=/usr, so the
# library goes to the multiarch directory).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessary)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "Compares two PDF files page by page without rendering: a shared library with a C interface, the tessary program, its Python module, the header, pkg-config file and CMake package.")
set(CPACK_PACKAGE_CONTACT "tessary developers <tessary@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3, python3-distributed")
find_program(TESSARY_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TESSARY_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # Without dpkg-dev: what any build of the C++ library links.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
# CPack adds the postinst and postrm that run ldconfig itself, since the
# package holds a shared library.
set(CPACK_STRIP_FILES ON)
include(CPack)
