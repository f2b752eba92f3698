# Where `cmake --install` puts the modules and tools. On Windows every DLL and program goes to
# <bindir>, beside the framework's qxfw.dll; on Linux the modules go to <libdir> beside
# libqxfw.so (found through $ORIGIN) and the tools to <bindir>, finding <libdir> from there, so
# the installed tree works wherever it is moved.
include(GNUInstallDirs)

# The run-time DLLs of a 32-bit Windows build (QxCommon.cmake) lie beside the programs in the
# build tree and are installed beside the DLLs.
if(QX_RUNTIME_DLLS)
  file(COPY ${QX_RUNTIME_DLLS} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  install(FILES ${QX_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# qx_deliverable(<target>): the target is one of those that `cmake --install` installs; the
# target `deliverables` builds them all, without the test programs.
function(qx_deliverable target)
  set_property(GLOBAL APPEND PROPERTY QX_DELIVERABLES ${target})
endfunction()

function(qx_install_module target)
  qx_deliverable(${target})
  install(TARGETS ${target}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  if(NOT WIN32)
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  endif()
endfunction()

function(qx_install_tool target)
  qx_deliverable(${target})
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(NOT WIN32)
    file(RELATIVE_PATH libs_from_bin /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${libs_from_bin}")
  endif()
endfunction()
