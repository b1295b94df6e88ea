# Installing: the door and ranode, the kit as a library with its headers and a CMake package
# (find_package(kivo) gives kivo::kivo, kivo::host and kivo::sim), and a sample node.

include(CMakePackageConfigHelpers)

set(KIVO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kivo)
set(KIVO_SAMPLE_NODE_DIR ${CMAKE_BINARY_DIR}/sample-node)

set_target_properties(kivo_text PROPERTIES EXPORT_NAME text)
set_target_properties(kivo_platform PROPERTIES EXPORT_NAME platform)
set_target_properties(kivo PROPERTIES EXPORT_NAME kivo)
set_target_properties(kivo_platform_host PROPERTIES EXPORT_NAME host)
set_target_properties(kivo_platform_sim PROPERTIES EXPORT_NAME sim)

install(TARGETS vexlum ranode kivo-watch kivo-replay kivo-run RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(KIVO_EXPORTED_TARGETS kivo_text kivo_platform kivo kivo_platform_host kivo_platform_sim)
# A door's own project builds with the kit's language level without setting one itself.
foreach(target IN LISTS KIVO_EXPORTED_TARGETS)
  target_compile_features(${target} PUBLIC cxx_std_20)
endforeach()
install(TARGETS ${KIVO_EXPORTED_TARGETS} EXPORT kivoTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The kit's headers under include/kivo/ beside the doors' umbrellas <kivo/kivo.h> and
# <kivo/sim.h>, every include in them <kivo/...> (cmake/install_headers.cmake).
install(CODE "set(KIVO_SOURCE_DIR \"${CMAKE_CURRENT_SOURCE_DIR}\")
set(KIVO_HEADER_DESTINATION \"${CMAKE_INSTALL_INCLUDEDIR}/kivo\")
include(\"${CMAKE_CURRENT_SOURCE_DIR}/cmake/install_headers.cmake\")")
# The guide to writing a door, with the example door it walks through, and the reference of
# every setting, file, exit code and log line (the README points sysops to both).
install(FILES docs/door-guide.md docs/reference.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY examples/notes_door DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        PATTERN "build*" EXCLUDE)
install(EXPORT kivoTargets NAMESPACE kivo:: DESTINATION ${KIVO_CMAKE_DIR})
configure_package_config_file(cmake/kivoConfig.cmake.in ${CMAKE_BINARY_DIR}/kivoConfig.cmake
                              INSTALL_DESTINATION ${KIVO_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/kivoConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/kivoConfig.cmake ${CMAKE_BINARY_DIR}/kivoConfigVersion.cmake
        DESTINATION ${KIVO_CMAKE_DIR})

# The sample node, made by the ranode just built, with the gauge's background art beside it.
set(KIVO_BACKGROUND_ART ${CMAKE_CURRENT_SOURCE_DIR}/share/art/drm-inq1.ans)
add_custom_command(
  OUTPUT ${KIVO_SAMPLE_NODE_DIR}/EXITINFO.BBS
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${KIVO_SAMPLE_NODE_DIR}
  COMMAND ranode make ${KIVO_SAMPLE_NODE_DIR} --log RA.LOG
  COMMAND ${CMAKE_COMMAND} -E copy ${KIVO_BACKGROUND_ART} ${KIVO_SAMPLE_NODE_DIR}/VEX_LUM.ANS
  DEPENDS ranode ${KIVO_BACKGROUND_ART}
  COMMENT "Making the sample node")
add_custom_target(sample_node ALL DEPENDS ${KIVO_SAMPLE_NODE_DIR}/EXITINFO.BBS)
install(DIRECTORY ${KIVO_SAMPLE_NODE_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kivo/sample-node)
install(FILES share/art/drm-inq1.ans share/art/LICENSE.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kivo/art)

# A sanitized kit needs its runtime in every program linked against it.
if(KIVO_SANITIZE)
  target_link_options(kivo_text INTERFACE -fsanitize=address,undefined)
endif()
