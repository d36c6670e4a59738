# Builds the Debian package with `make deb` into a fresh directory, checks
# what it holds and installs it into a throwaway root (dpkg --root as root,
# else dpkg -x: the system is left as it was), then uses it from there: the
# program runs and finds its library by its RUNPATH, C programs build
# through the package's pkg-config file and its CMake package and run, the
# Python module loads the package's library through its link, and the man
# page renders; dpkg -r then removes it all.  Prints "skipped: ..." when a
# tool the package needs is missing.
#
# cmake -DSOURCE_DIR=.. -DWORK=.. -DVERSION=x.y.z -DC_COMPILER=cc -DPYTHON=python3 -P check_deb.cmake

include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

foreach(tool dpkg-deb cpack make ninja)
  find_program(found_${tool} ${tool})
  if(NOT found_${tool})
    message("skipped: ${tool} not installed")
    return()
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
set(build ${WORK}/build)
set(root ${WORK}/root)
# The C++ build must not see the flags of the tree running this test.
unset(ENV{CFLAGS})
unset(ENV{CXXFLAGS})
unset(ENV{LDFLAGS})
run(${found_make} -C ${SOURCE_DIR} deb DEB_BUILD=${build})
file(GLOB debs ${build}/*.deb)
list(LENGTH debs n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "make deb made ${n} packages in ${build}: ${debs}")
endif()
set(deb ${debs})
get_filename_component(deb_name ${deb} NAME)
if(NOT deb_name MATCHES "^tessary_${VERSION}_[a-z0-9]+\\.deb$")
  message(FATAL_ERROR "the package is named ${deb_name}")
endif()

run(${found_dpkg-deb} --field ${deb} Package Version Depends)
if(NOT out MATCHES "Package: tessary\n" OR NOT out MATCHES "Version: ${VERSION}\n"
   OR NOT out MATCHES "Depends: [^\n]*libc6" OR NOT out MATCHES "Depends: [^\n]*libstdc\\+\\+6")
  message(FATAL_ERROR "the package's fields:\n${out}")
endif()

# Everything under /usr, the library in the multiarch directory (or lib).
run(${found_dpkg-deb} --contents ${deb})
set(contents "${out}")
if(NOT contents MATCHES " \\./usr/lib/([a-z0-9_]+-linux-gnu[a-z0-9_]*/)?libtessary\\.so\\.${VERSION}\n")
  message(FATAL_ERROR "no libtessary.so.${VERSION} under /usr/lib:\n${contents}")
endif()
set(libdir usr/lib/${CMAKE_MATCH_1})
string(REGEX REPLACE "/$" "" libdir ${libdir})
string(REGEX MATCHALL " \\./[^\n]*" paths "${contents}")
foreach(p ${paths})
  if(NOT p MATCHES "^ \\./(usr/.*)?$")
    message(FATAL_ERROR "the package installs outside /usr: ${p}")
  endif()
endforeach()

run(${found_dpkg-deb} --control ${deb} ${WORK}/control)
file(READ ${WORK}/control/postinst postinst)
if(NOT postinst MATCHES "ldconfig")
  message(FATAL_ERROR "the package's postinst does not run ldconfig:\n${postinst}")
endif()

# As root, dpkg installs it for real, into a root of its own (its own
# database; the maintainer scripts run outside a chroot, with an ldconfig
# that only notes its calls); otherwise it is unpacked.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
find_program(found_dpkg dpkg)
if(uid STREQUAL "0" AND found_dpkg)
  set(dpkg_installs TRUE)
  file(MAKE_DIRECTORY ${root}/var/lib/dpkg/updates ${root}/var/lib/dpkg/info ${WORK}/stub)
  file(TOUCH ${root}/var/lib/dpkg/status)
  file(WRITE ${WORK}/stub/ldconfig "#!/bin/sh\necho called >> ${WORK}/ldconfig.log\n")
  file(CHMOD ${WORK}/stub/ldconfig PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(dpkg_root ${CMAKE_COMMAND} -E env PATH=${WORK}/stub:$ENV{PATH}
      ${found_dpkg} --root=${root} --log=/dev/null --force-script-chrootless)
  # The root holds no libc6 to depend on.
  run(${dpkg_root} --force-depends -i ${deb})
  file(STRINGS ${WORK}/ldconfig.log calls)
  if(NOT calls STREQUAL "called")
    message(FATAL_ERROR "installing ran ldconfig ${calls} times, not once")
  endif()
else()
  set(dpkg_installs FALSE)
  run(${found_dpkg-deb} -x ${deb} ${root})
endif()
string(REGEX MATCH "^[0-9]+" major ${VERSION})
foreach(f ${libdir}/libtessary.so ${libdir}/libtessary.so.${major} ${libdir}/pkgconfig/tessary.pc
          ${libdir}/cmake/tessary/tessaryConfig.cmake usr/include/tessary.h usr/bin/tessary
          usr/share/man/man1/tessary.1 usr/lib/python3/dist-packages/tessary/__init__.py
          usr/lib/python3/dist-packages/tessary/py.typed)
  if(NOT EXISTS ${root}/${f})
    message(FATAL_ERROR "not in the package: /${f}")
  endif()
endforeach()

# The program, with nothing telling it where the library is.
unset(ENV{LD_LIBRARY_PATH})
run(${root}/usr/bin/tessary --version)
if(NOT out STREQUAL "tessary ${VERSION}\n")
  message(FATAL_ERROR "tessary --version says '${out}'")
endif()
run(readelf -d ${root}/usr/bin/tessary)
if(NOT out MATCHES "\\(RUNPATH\\)[^\n]*\\[\\$ORIGIN/\\.\\./${libdir}\\]" AND NOT out MATCHES "\\(RUNPATH\\)[^\n]*\\[\\$ORIGIN/\\.\\./lib/")
  message(FATAL_ERROR "the program's RUNPATH is not its own prefix's library directory:\n${out}")
endif()

set(a ${SOURCE_DIR}/examples/before.pdf)
set(b ${SOURCE_DIR}/examples/after.pdf)

# A C program through the package's pkg-config file, whose prefix follows
# the file to wherever the package was unpacked.
find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} ${root}/${libdir}/pkgconfig)
  run(${PKG_CONFIG} --cflags --libs tessary)
  string(STRIP "${out}" pc_flags)
  if(NOT pc_flags MATCHES "-I${root}/[^ ]*include" OR NOT pc_flags MATCHES "-L${root}/")
    message(FATAL_ERROR "pkg-config does not point into the unpacked package: ${pc_flags}")
  endif()
  separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
  run(${C_COMPILER} ${SOURCE_DIR}/tests/install/consumer/consumer.c ${pc_flags} -o ${WORK}/pc-consumer)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${root}/${libdir} ${WORK}/pc-consumer ${a} ${b}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "^\\{\"identical\":false,\"pages_compared\":4,")
    message(FATAL_ERROR "the pkg-config consumer (${rc}): ${out}${err}")
  endif()
else()
  message(STATUS "skipped: pkg-config not installed")
endif()

# A CMake project through the package's CMake package.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/consumer -B ${WORK}/cmake-consumer
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_PREFIX_PATH=${root}/usr)
run(${CMAKE_COMMAND} --build ${WORK}/cmake-consumer)
execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${root}/${libdir} ${WORK}/cmake-consumer/consumer ${a} ${b}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^\\{\"identical\":false,\"pages_compared\":4,")
  message(FATAL_ERROR "the CMake package consumer (${rc}): ${out}${err}")
endif()

# The Python module finds the package's own library through its link.
if(PYTHON)
  set(code "import sys, tessary\nr = tessary.compare(sys.argv[1], sys.argv[2])\nprint(r['pages_compared'], tessary._lib._name)\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=TESSARY_LIBRARY
      PYTHONPATH=${root}/usr/lib/python3/dist-packages ${PYTHON} -c "${code}" ${a} ${b}
    WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "4 ${root}/usr/lib/python3/dist-packages/tessary/libtessary.so\n")
    message(FATAL_ERROR "the package's Python module (${rc}): ${out}${err}")
  endif()
  file(READ_SYMLINK ${root}/usr/lib/python3/dist-packages/tessary/libtessary.so link)
  if(IS_ABSOLUTE "${link}")
    message(FATAL_ERROR "the module's link to the library is absolute: ${link}")
  endif()
endif()

find_program(MAN man)
if(MAN)
  set(ENV{MANWIDTH} 80)
  run(${MAN} -l ${root}/usr/share/man/man1/tessary.1)
  if(NOT out MATCHES "compare two PDF files page by page")
    message(FATAL_ERROR "man -l does not show the page:\n${out}")
  endif()
else()
  message(STATUS "skipped: man not installed")
endif()

# Removed again, the package leaves nothing of its own behind.
if(dpkg_installs)
  run(${dpkg_root} -r tessary)
  file(GLOB_RECURSE left ${root}/usr/*)
  if(left)
    message(FATAL_ERROR "dpkg -r left: ${left}")
  endif()
  file(STRINGS ${WORK}/ldconfig.log calls)
  list(LENGTH calls n)
  if(NOT n EQUAL 2)
    message(FATAL_ERROR "removing did not run ldconfig")
  endif()
endif()
file(REMOVE_RECURSE ${WORK})
