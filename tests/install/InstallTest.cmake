# Run by the install_and_outside_host test; see CMakeLists.txt beside it.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)

function(step what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}${err}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY ${WORK})
step("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

if(WINDOWS)
  set(installed ${BINDIR}/Mesquon.dll ${BINDIR}/qxfw.dll ${BINDIR}/mesquon.exe
    ${LIBDIR}/libMesquon.dll.a ${LIBDIR}/libqxfw.dll.a)
else()
  set(installed ${LIBDIR}/libmesquon.so ${LIBDIR}/libqxfw.so ${BINDIR}/mesquon)
endif()
list(APPEND installed
  ${INCLUDEDIR}/mesquon/QXMDFAccess.h ${INCLUDEDIR}/mesquon/QXMDFStatus.h
  ${INCLUDEDIR}/qxfw/Export.h ${INCLUDEDIR}/qxfw/Ole.h ${INCLUDEDIR}/qxfw/OleTypes.h ${INCLUDEDIR}/qxfw/WString.h
  ${LIBDIR}/cmake/Mesquon/MesquonConfig.cmake ${LIBDIR}/cmake/Mesquon/MesquonConfigVersion.cmake
  ${LIBDIR}/cmake/Mesquon/MesquonTargets.cmake ${LIBDIR}/pkgconfig/mesquon.pc)
foreach(f ${installed})
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "cmake --install did not install ${f}")
  endif()
endforeach()
if(CROSS)
  return()
endif()

# The installed tool runs from the installed tree alone and writes the file the hosts read.
step("installed mesquon write" ${prefix}/${BINDIR}/mesquon write ${EXAMPLE} ${WORK}/demo.mdf)
set(expected "read ok: status 0, 4 signals, first n_Engine")

# 1. find_package(Mesquon) and the imported target Mesquon::Mesquon.
step("configuring the host project" ${CMAKE_COMMAND} -S ${HOST_SOURCE} -B ${WORK}/cmake-host
  -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release)
step("building the host project" ${CMAKE_COMMAND} --build ${WORK}/cmake-host)
step("the host built with find_package" ${WORK}/cmake-host/host ${WORK}/demo.mdf)
if(NOT step_output MATCHES "${expected}")
  message(FATAL_ERROR "the host built with find_package printed: ${step_output}")
endif()

# 2. pkg-config and mesquon.pc; the installed tree is found through the pc file alone.
if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config is needed for this test (scripts/setup installs it)")
endif()
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
step("pkg-config --modversion" ${PKG_CONFIG} --modversion mesquon)
string(STRIP "${step_output}" version)
step("pkg-config --cflags --libs" ${PKG_CONFIG} --cflags --libs mesquon)
string(STRIP "${step_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
step("compiling the host with pkg-config flags" ${CXX} -std=c++20 ${HOST_SOURCE}/host.cpp ${flags} -o ${WORK}/pc-host)
set(ENV{LD_LIBRARY_PATH} ${prefix}/${LIBDIR})
step("the host built with pkg-config" ${WORK}/pc-host ${WORK}/demo.mdf)
if(NOT step_output MATCHES "${expected}")
  message(FATAL_ERROR "the host built with pkg-config printed: ${step_output}")
endif()
message(STATUS "mesquon.pc version ${version}; both hosts read the file")
