# Compiler settings shared by every target of the project.
add_library(qx_warnings INTERFACE)
target_compile_options(qx_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Wformat=2
  $<$<BOOL:${QX_WERROR}>:-Werror>)

if(QX_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(QX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(WIN32)
  # Self-contained DLLs and programs: no MinGW runtime DLLs to ship or to find under Wine.
  # A plain static link takes from the runtime archives only what is used; forcing the whole
  # thread archive in would also drag in its own English version resource.
  #
  # Except on 32-bit x86, which unwinds by DWARF tables that each module registers with the
  # libgcc it carries: an exception thrown in one DLL and caught in another (the framework's
  # FileException, mesquon::Error) would end the process. There the libraries and programs
  # share the run-time's libgcc DLL (and the thread DLL it needs), shipped beside them
  # (QX_RUNTIME_DLLS); the modules that load from any folder stay whole (qx_standalone).
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    add_link_options(-static-libstdc++ -shared-libgcc)
    set(QX_RUNTIME_DLLS)
    foreach(dll libgcc_s_dw2-1.dll libwinpthread-1.dll)
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll} OUTPUT_VARIABLE found
                      OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
        message(FATAL_ERROR "the run-time DLL ${dll} of ${CMAKE_CXX_COMPILER} was not found")
      endif()
      list(APPEND QX_RUNTIME_DLLS ${found})
    endforeach()
  else()
    add_link_options(-static)
  endif()
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
endif()

# qx_standalone(<target>): the module imports no run-time DLL, so that it loads from any folder.
function(qx_standalone target)
  if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()

# qx_shared_library(NAME ...) makes a shared library without the "lib" prefix on Windows,
# so that the DLL carries the module's own name.
function(qx_shared_library name)
  add_library(${name} SHARED ${ARGN})
  target_link_libraries(${name} PRIVATE qx_warnings)
  if(WIN32)
    set_target_properties(${name} PROPERTIES PREFIX "" IMPORT_PREFIX "lib")
  endif()
endfunction()

# qx_module_definition(<target> <file.def>): on Windows the definition file is the module's
# export list, with fixed ordinals and undecorated names. 32-bit x86 names a __stdcall function
# Name@N; the linker binds the file's plain names to those functions, and the exports keep the
# names the file gives.
function(qx_module_definition target def)
  if(WIN32)
    target_sources(${target} PRIVATE ${def})
    target_link_options(${target} PRIVATE -Wl,--enable-stdcall-fixup)
  endif()
endfunction()
