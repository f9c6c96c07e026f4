# What `cmake --install` puts where (GNUInstallDirs) and the CMake package that
# find_package(ScreenDeck CONFIG) reads. Component runtime: what runs the
# programs; dev: what builds against the libraries.
include(CMakePackageConfigHelpers)

set(SD_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/ScreenDeck)
set(SD_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/screendeck)

install(TARGETS ${SD_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT runtime)
install(DIRECTORY examples/ DESTINATION ${SD_INSTALL_DATADIR}/examples COMPONENT runtime)
# The browser console's pages, scripts and styles.
install(DIRECTORY web/ DESTINATION ${SD_INSTALL_DATADIR}/web COMPONENT runtime
        PATTERN node_modules EXCLUDE)

install(EXPORT ScreenDeckTargets NAMESPACE ScreenDeck:: DESTINATION ${SD_INSTALL_CMAKEDIR}
        COMPONENT dev)
configure_package_config_file(cmake/ScreenDeckConfig.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/ScreenDeckConfig.cmake
                              INSTALL_DESTINATION ${SD_INSTALL_CMAKEDIR})
# Before 1.0 a minor version may change the interfaces.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/ScreenDeckConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ScreenDeckConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/ScreenDeckConfigVersion.cmake
        DESTINATION ${SD_INSTALL_CMAKEDIR} COMPONENT dev)
