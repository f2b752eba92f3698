# What `cmake --install` puts beside the libraries for hosts that build against them: the
# CMake package (MesquonConfig.cmake, its version file and the exported targets) and the
# pkg-config file mesquon.pc. The pc file finds its prefix from its own place, so the installed
# tree can be moved.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(MESQUON_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Mesquon)

install(EXPORT MesquonTargets NAMESPACE Mesquon:: DESTINATION ${MESQUON_PACKAGE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/MesquonConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/MesquonConfig.cmake INSTALL_DESTINATION ${MESQUON_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/MesquonConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/MesquonConfig.cmake ${PROJECT_BINARY_DIR}/package/MesquonConfigVersion.cmake
  DESTINATION ${MESQUON_PACKAGE_DIR})

# From <libdir>/pkgconfig back up to the prefix.
string(REGEX REPLACE "[^/]+" ".." MESQUON_PC_UP "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
if(WIN32)
  # MinGW links the import libraries libMesquon.dll.a and libqxfw.dll.a.
  set(MESQUON_PC_LIBS "-lMesquon -lqxfw -loleaut32 -ladvapi32")
else()
  set(MESQUON_PC_LIBS "-lmesquon -lqxfw")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/mesquon.pc.in ${PROJECT_BINARY_DIR}/package/mesquon.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/mesquon.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
