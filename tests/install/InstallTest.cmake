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

set(resource_modules Ambrowe Tarnquill Sorvell Ostravin)
set(error_modules Dovrelle Pellisk)
if(WINDOWS)
  set(installed ${BINDIR}/Mesquon.dll ${BINDIR}/qxfw.dll ${BINDIR}/mesquon.exe ${BINDIR}/qxres.exe
    ${BINDIR}/qxregsvr.exe ${LIBDIR}/libMesquon.dll.a ${LIBDIR}/libqxfw.dll.a)
  foreach(m ${resource_modules} ${error_modules})
    list(APPEND installed ${BINDIR}/${m}.dll)
  endforeach()
  # 32-bit x86: the run-time DLLs that the libraries and programs share.
  foreach(dll ${RUNTIME_DLLS})
    list(APPEND installed ${BINDIR}/${dll})
  endforeach()
else()
  set(installed ${LIBDIR}/libmesquon.so ${LIBDIR}/libqxfw.so ${BINDIR}/mesquon ${BINDIR}/qxres ${BINDIR}/qxregsvr)
  foreach(m ${resource_modules} ${error_modules})
    list(APPEND installed ${LIBDIR}/lib${m}.so)
  endforeach()
endif()
foreach(h Catalog Conversion Error Export Mdf MdfFile MdfWriter QXMDFAccess QXMDFStatus Samples Span)
  list(APPEND installed ${INCLUDEDIR}/mesquon/${h}.h)
endforeach()
list(APPEND installed
  ${INCLUDEDIR}/qxfw/Export.h ${INCLUDEDIR}/qxfw/Ole.h ${INCLUDEDIR}/qxfw/OleTypes.h ${INCLUDEDIR}/qxfw/WString.h
  ${LIBDIR}/cmake/Mesquon/MesquonConfig.cmake ${LIBDIR}/cmake/Mesquon/MesquonConfigVersion.cmake
  ${LIBDIR}/cmake/Mesquon/MesquonTargets.cmake ${LIBDIR}/pkgconfig/mesquon.pc)
foreach(f ${installed})
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "cmake --install did not install ${f}")
  endif()
endforeach()
# A program built against the installed tree runs from there: on Windows beside the DLLs.
set(exe "")
set(static_runtime "")
if(WINDOWS)
  set(exe .exe)
  set(static_runtime -static)
endif()
function(run_host what program)
  if(WINDOWS)
    get_filename_component(name ${program} NAME)
    file(COPY ${program} DESTINATION ${prefix}/${BINDIR})
    set(program ${prefix}/${BINDIR}/${name})
  endif()
  step("${what}" ${EMULATOR} ${program} ${WORK}/demo.mdf)
  if(NOT step_output MATCHES "read ok: status 0, 4 signals, first n_Engine\n.*core: [0-9]+ groups, [1-9][0-9]* values")
    message(FATAL_ERROR "${what} printed: ${step_output}")
  endif()
  if(WINDOWS)
    file(REMOVE ${program})
  endif()
endfunction()

# The installed tools run from the installed tree alone: mesquon writes the file the hosts
# read, qxres opens each installed resource module and lists what it holds, qxregsvr registers
# and unregisters each error-string module (on Linux in a registry folder of this test's own).
step("installed mesquon write" ${EMULATOR} ${prefix}/${BINDIR}/mesquon${exe} write ${EXAMPLE} ${WORK}/demo.mdf)
foreach(m ${resource_modules})
  if(WINDOWS)
    set(module ${prefix}/${BINDIR}/${m}.dll)
  else()
    set(module ${prefix}/${LIBDIR}/lib${m}.so)
  endif()
  step("installed qxres list of ${m}" ${EMULATOR} ${prefix}/${BINDIR}/qxres${exe} ${module} list)
  if(NOT step_output MATCHES "RT_STRING")
    message(FATAL_ERROR "qxres list of the installed ${m} printed: ${step_output}")
  endif()
endforeach()
set(ENV{QX_REGISTRY_ROOT} ${WORK}/registry)
foreach(m ${error_modules})
  if(WINDOWS)
    set(module ${prefix}/${BINDIR}/${m}.dll)
  else()
    set(module ${prefix}/${LIBDIR}/lib${m}.so)
  endif()
  step("installed qxregsvr of ${m}" ${EMULATOR} ${prefix}/${BINDIR}/qxregsvr${exe} ${module})
  if(NOT step_output MATCHES "DllRegisterServer in .* succeeded")
    message(FATAL_ERROR "qxregsvr of the installed ${m} printed: ${step_output}")
  endif()
  step("installed qxregsvr /u of ${m}" ${EMULATOR} ${prefix}/${BINDIR}/qxregsvr${exe} /u ${module})
endforeach()

# An outside host loads every installed module by its full path. On Windows each module sits in
# a folder of its own: the error-string modules and Ostravin import no DLL of ours and load
# into a host that has nothing of ours beside it; the others find the framework's qxfw.dll as
# deployed beside the host. regsvr32 then registers and unregisters both error-string modules
# from their own folders. On Linux the installed modules find libqxfw.so beside them.
set(loader_flags "")
if(WINDOWS)
  set(loader_flags -static)
endif()
step("building the loading host" ${CXX} -std=c++17 -Wall -Wextra -Werror ${LOADER_SOURCE}
  ${loader_flags} -o ${WORK}/loader${exe})
unset(ENV{LD_LIBRARY_PATH})
if(WINDOWS)
  set(standalone ${error_modules} Ostravin)
  set(with_runtime Ambrowe Tarnquill Sorvell Mesquon)
  foreach(dir bare host)
    file(MAKE_DIRECTORY ${WORK}/${dir})
    file(COPY ${WORK}/loader${exe} DESTINATION ${WORK}/${dir})
  endforeach()
  file(COPY ${prefix}/${BINDIR}/qxfw.dll DESTINATION ${WORK}/host)
  foreach(dll ${RUNTIME_DLLS})
    file(COPY ${prefix}/${BINDIR}/${dll} DESTINATION ${WORK}/host)
  endforeach()
  foreach(m ${standalone} ${with_runtime})
    file(MAKE_DIRECTORY ${WORK}/only-${m})
    file(COPY ${prefix}/${BINDIR}/${m}.dll DESTINATION ${WORK}/only-${m})
    set(path_${m} "Z:${WORK}/only-${m}/${m}.dll")
    string(REPLACE "/" "\\" path_${m} "${path_${m}}")
  endforeach()
  set(bare_args)
  foreach(m ${standalone})
    list(APPEND bare_args ${path_${m}})
  endforeach()
  set(host_args ${bare_args})
  foreach(m ${with_runtime})
    list(APPEND host_args ${path_${m}})
  endforeach()
  step("loading the standalone modules into a host with nothing of ours beside it"
    ${EMULATOR} ${WORK}/bare/loader${exe} ${bare_args})
  step("loading every module into a host with qxfw.dll beside it" ${EMULATOR} ${WORK}/host/loader${exe} ${host_args})
  # The registration names the module where it lies; unregistration takes the name away.
  set(registered_key "HKLM\\Software\\Trelvix\\ErrorModule")
  # The registry view of the modules' own bitness: where Wine also runs 32-bit programs, `reg`
  # is the 32-bit one and would look in the 32-bit view.
  set(registry_view /reg:${POINTER_BITS})
  foreach(m ${error_modules})
    string(REPLACE "\\" "\\\\" module_pattern "only-${m}\\${m}.dll")
    step("regsvr32 ${m}" ${EMULATOR} regsvr32 /s ${path_${m}})
    step("reading the registration of ${m}" ${EMULATOR} reg query ${registered_key} /s ${registry_view})
    if(NOT step_output MATCHES "${module_pattern}")
      message(FATAL_ERROR "regsvr32 did not register ${m}: ${step_output}")
    endif()
    step("regsvr32 /u ${m}" ${EMULATOR} regsvr32 /s /u ${path_${m}})
    execute_process(COMMAND ${EMULATOR} reg query ${registered_key} /s ${registry_view} WORKING_DIRECTORY ${WORK}
      OUTPUT_VARIABLE left ERROR_VARIABLE left)
    if(left MATCHES "${module_pattern}")
      message(FATAL_ERROR "regsvr32 /u left ${m} registered: ${left}")
    endif()
  endforeach()
else()
  set(modules)
  foreach(m ${resource_modules} ${error_modules})
    list(APPEND modules ${prefix}/${LIBDIR}/lib${m}.so)
  endforeach()
  step("loading every installed module" ${WORK}/loader ${modules} ${prefix}/${LIBDIR}/libmesquon.so)
endif()

# Hosts at both language levels, through both ways of finding the installed tree.
if(CROSS)
  # The toolchain confines package searches to the target's root; name the package directly.
  set(host_config -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DMesquon_DIR=${prefix}/${LIBDIR}/cmake/Mesquon
    -DCMAKE_EXE_LINKER_FLAGS=${static_runtime})
else()
  set(host_config -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix})
endif()
if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config is needed for this test (scripts/setup installs it)")
endif()
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
step("pkg-config --modversion" ${PKG_CONFIG} --modversion mesquon)
string(STRIP "${step_output}" version)
step("pkg-config --cflags --libs" ${PKG_CONFIG} --cflags --libs mesquon)
string(STRIP "${step_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
set(pc_runtime "")
if(WINDOWS)
  # A plain -static would refuse the DLL import libraries that -l finds; the C++ run-time goes
  # in statically, the thread library's DLL beside the program.
  set(pc_runtime -static-libgcc -static-libstdc++)
  step("finding the thread library DLL" ${CXX} -print-file-name=libwinpthread-1.dll)
  string(STRIP "${step_output}" winpthread)
  set(winpthread_copy ${prefix}/${BINDIR}/libwinpthread-1.dll)
  file(COPY ${winpthread} DESTINATION ${prefix}/${BINDIR})
endif()
set(ENV{LD_LIBRARY_PATH} ${prefix}/${LIBDIR})
foreach(std 17 20)
  # 1. find_package(Mesquon) and the imported target Mesquon::Mesquon.
  step("configuring the C++${std} host project" ${CMAKE_COMMAND} -S ${HOST_SOURCE} -B ${WORK}/cmake-host-${std}
    -DCMAKE_BUILD_TYPE=Release -DHOST_CXX_STANDARD=${std} ${host_config})
  step("building the C++${std} host project" ${CMAKE_COMMAND} --build ${WORK}/cmake-host-${std})
  run_host("the C++${std} host built with find_package" ${WORK}/cmake-host-${std}/host${exe})
  # 2. pkg-config and mesquon.pc; the installed tree is found through the pc file alone.
  step("compiling the C++${std} host with pkg-config flags"
    ${CXX} -std=c++${std} -Wall -Wextra -pedantic -Werror ${HOST_SOURCE}/host.cpp ${flags} ${pc_runtime}
    -o ${WORK}/pc-host-${std}${exe})
  run_host("the C++${std} host built with pkg-config" ${WORK}/pc-host-${std}${exe})
endforeach()
message(STATUS "mesquon.pc version ${version}; hosts at C++17 and C++20 read the file")

# The installed Python package imports from the installed tree alone (its module finds the
# libraries through its run path, not LD_LIBRARY_PATH) and reads the file.
if(PYTHON AND PYTHON_DIR)
  unset(ENV{LD_LIBRARY_PATH})
  unset(ENV{PYTHONPATH})
  # Lines, not semicolons: a semicolon would split the argument.
  set(code "import sys\nsys.path.insert(0, r'${prefix}/${PYTHON_DIR}')\nimport mesquon\n"
           "assert mesquon.__file__.startswith(r'${prefix}'), mesquon.__file__\n"
           "f = mesquon.open(r'${WORK}/demo.mdf')\n"
           "assert f.groups and all(len(c.raw()) == g.records for g in f.groups for c in g.channels if c.decodable)\n"
           "print(len(f.groups))\n")
  string(CONCAT code ${code})
  step("the installed Python package" ${PYTHON} -c "${code}")
  string(STRIP "${step_output}" groups)
  message(STATUS "the installed Python package read ${groups} group(s)")
endif()
