# Installation: the header, the versioned shared library, the tool, the license text, a CMake
# package (find_package(brelvik) gives brelvik::brelvik and brelvik_LICENSE) and a pkg-config
# file (License: MIT). Every installed path
# that refers to another is relative, so the tree works wherever it is installed or moved.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# "../lib" and the like: how to get from one installed folder to another, whatever the prefix.
function(brelvik_relative_path var from to)
  file(RELATIVE_PATH path "/prefix/${from}" "/prefix/${to}")
  string(REGEX REPLACE "/$" "" path "${path}")
  if(path STREQUAL "")
    set(path ".")
  endif()
  set(${var} "${path}" PARENT_SCOPE)
endfunction()

brelvik_relative_path(BRELVIK_BIN_TO_LIB "${CMAKE_INSTALL_BINDIR}" "${CMAKE_INSTALL_LIBDIR}")
set_target_properties(brelvik_tool PROPERTIES INSTALL_RPATH "$ORIGIN/${BRELVIK_BIN_TO_LIB}")

install(TARGETS brelvik EXPORT brelvikTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/brelvik.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(TARGETS brelvik_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(BRELVIK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/brelvik)
install(EXPORT brelvikTargets NAMESPACE brelvik:: DESTINATION ${BRELVIK_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/brelvikConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/brelvikConfig.cmake INSTALL_DESTINATION ${BRELVIK_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_DOCDIR)
# Before 1.0 a minor version may change the interface.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/brelvikConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/brelvikConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/brelvikConfigVersion.cmake
        DESTINATION ${BRELVIK_CMAKE_DIR})

set(BRELVIK_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
brelvik_relative_path(BRELVIK_PC_TO_PREFIX "${BRELVIK_PC_DIR}" "")
configure_file(${CMAKE_CURRENT_LIST_DIR}/brelvik.pc.in ${CMAKE_CURRENT_BINARY_DIR}/brelvik.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/brelvik.pc DESTINATION ${BRELVIK_PC_DIR})
