# Installs the build tree into a fresh prefix and checks it from outside:
# the files are there, the library has its SONAME, the program and the .pc
# file give the project version, the program's RUNPATH is its prefix's
# library directory, the man page renders, a small C program builds
# against the installed tree both through the CMake package and through
# pkg-config, and runs, and the Python module (with PYTHON set) imports
# from the prefix through PYTHONPATH and loads the prefix's library.
#
# cmake -DBUILD_DIR=.. -DSOURCE_DIR=.. -DWORK=.. -DVERSION=x.y.z
#       -DC_COMPILER=cc -DC_FLAGS=".." -DGENERATOR=Ninja [-DPYTHON=python3] -P check_install.cmake

include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

function(expect_file path)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

string(REGEX MATCH "^[0-9]+" major ${VERSION})
file(GLOB libdirs LIST_DIRECTORIES true ${prefix}/lib ${prefix}/lib64 ${prefix}/lib/*-linux-gnu)
set(libdir "")
foreach(d ${libdirs})
  if(EXISTS ${d}/libtessary.so.${VERSION})
    set(libdir ${d})
  endif()
endforeach()
if(libdir STREQUAL "")
  message(FATAL_ERROR "libtessary.so.${VERSION} is not installed under ${prefix}")
endif()
expect_file(${libdir}/libtessary.so)
expect_file(${libdir}/libtessary.so.${major})
expect_file(${libdir}/cmake/tessary/tessaryConfig.cmake)
expect_file(${libdir}/cmake/tessary/tessaryConfigVersion.cmake)
expect_file(${libdir}/pkgconfig/tessary.pc)
expect_file(${prefix}/include/tessary.h)
expect_file(${prefix}/bin/tessary)
expect_file(${prefix}/share/man/man1/tessary.1)

run(readelf -d ${libdir}/libtessary.so.${VERSION})
if(NOT out MATCHES "\\(SONAME\\)[^\n]*\\[libtessary\\.so\\.${major}\\]")
  message(FATAL_ERROR "no SONAME libtessary.so.${major}:\n${out}")
endif()

run(${prefix}/bin/tessary --version)
if(NOT out STREQUAL "tessary ${VERSION}\n")
  message(FATAL_ERROR "tessary --version says '${out}', the project is ${VERSION}")
endif()

file(RELATIVE_PATH bin_to_lib ${prefix}/bin ${libdir})
run(readelf -d ${prefix}/bin/tessary)
if(NOT out MATCHES "\\(RUNPATH\\)[^\n]*\\[\\$ORIGIN/${bin_to_lib}\\]")
  message(FATAL_ERROR "the program's RUNPATH is not \$ORIGIN/${bin_to_lib}:\n${out}")
endif()

file(READ ${prefix}/share/man/man1/tessary.1 man)
if(NOT man MATCHES "\\.TH TESSARY 1 \"[^\"]*\" \"tessary ${VERSION}\"")
  message(FATAL_ERROR "the man page does not carry version ${VERSION}")
endif()
find_program(MAN man)
if(MAN)
  set(ENV{MANPATH} ${prefix}/share/man)
  set(ENV{MANWIDTH} 80)
  run(${MAN} tessary)
  if(NOT out MATCHES "compare two PDF files page by page")
    message(FATAL_ERROR "man tessary does not show the page:\n${out}")
  endif()
endif()

set(a ${SOURCE_DIR}/examples/before.pdf)
set(b ${SOURCE_DIR}/examples/after.pdf)
function(check_consumer exe how)
  run(${exe} ${a} ${b})
  if(NOT out MATCHES "^\\{\"identical\":false,\"pages_compared\":4,")
    message(FATAL_ERROR "the ${how} consumer printed: ${out}")
  endif()
endfunction()

# Through the CMake package.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/consumer -B ${WORK}/cmake-consumer -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${C_FLAGS}"
    -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK}/cmake-consumer)
check_consumer(${WORK}/cmake-consumer/consumer "CMake package")

# Through pkg-config.
find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
  run(${PKG_CONFIG} --modversion tessary)
  if(NOT out STREQUAL "${VERSION}\n")
    message(FATAL_ERROR "pkg-config --modversion tessary says '${out}'")
  endif()
  run(${PKG_CONFIG} --cflags --libs tessary)
  string(STRIP "${out}" pc_flags)
  separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
  separate_arguments(extra UNIX_COMMAND "${C_FLAGS}")
  run(${C_COMPILER} ${extra} ${SOURCE_DIR}/tests/install/consumer/consumer.c ${pc_flags}
      -Wl,-rpath,${libdir} -o ${WORK}/pc-consumer)
  check_consumer(${WORK}/pc-consumer "pkg-config")
else()
  message(STATUS "skipped: pkg-config not installed")
endif()

# The Python module, from a prefix that is not the system's: the directory
# named in PYTHONPATH, the library found through the module's link.
if(PYTHON)
  file(GLOB pydirs LIST_DIRECTORIES true ${prefix}/lib/python3*/site-packages)
  list(LENGTH pydirs n)
  if(NOT n EQUAL 1)
    message(FATAL_ERROR "the Python module is not in one ${prefix}/lib/python3.X/site-packages: ${pydirs}")
  endif()
  expect_file(${pydirs}/tessary/py.typed)
  set(code "import sys, tessary\nr = tessary.compare(sys.argv[1], sys.argv[2])\nprint(r['pages_compared'], tessary._lib._name)\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=TESSARY_LIBRARY --unset=LD_LIBRARY_PATH
      PYTHONPATH=${pydirs} ${PYTHON} -c "${code}" ${a} ${b}
    WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "4 ${pydirs}/tessary/libtessary.so\n")
    message(FATAL_ERROR "the installed Python module (${rc}): ${out}${err}")
  endif()
  file(REAL_PATH ${pydirs}/tessary/libtessary.so real)
  file(REAL_PATH ${libdir}/libtessary.so.${VERSION} want)
  if(NOT real STREQUAL want)
    message(FATAL_ERROR "the module's library is ${real}, not the installed ${want}")
  endif()
endif()
# The system prefixes' Python directories, as their interpreters read them
# on Debian; DESTDIR stages them, the link stays relative.
foreach(case "local;/usr/local;usr/local/lib/python3.*/dist-packages" "usr;/usr;usr/lib/python3/dist-packages")
  list(GET case 0 name)
  list(GET case 1 system_prefix)
  list(GET case 2 pattern)
  set(dest ${WORK}/destdir-${name})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${dest}
      ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${system_prefix}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "DESTDIR install into ${system_prefix} (${rc}): ${out}${err}")
  endif()
  file(GLOB pydir LIST_DIRECTORIES true ${dest}/${pattern})
  if(NOT EXISTS "${pydir}/tessary/__init__.py")
    message(FATAL_ERROR "the Python module is not in ${dest}/${pattern}")
  endif()
  file(GLOB_RECURSE staged ${dest}/*/libtessary.so.${VERSION})
  file(REAL_PATH ${pydir}/tessary/libtessary.so real)
  if(NOT real STREQUAL staged)
    message(FATAL_ERROR "the module's link in ${pydir} leads to ${real}, not ${staged}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
