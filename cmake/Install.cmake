# What `cmake --install` puts where (GNUInstallDirs), the CMake package that
# find_package(ScreenDeck CONFIG) reads, and the Debian package (cpack -G DEB).
include(CMakePackageConfigHelpers)

set(SD_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/ScreenDeck)
set(SD_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/screendeck)

install(TARGETS screendeck-host vidframe-station screendeck-cameras RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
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

set(CPACK_PACKAGE_NAME screendeck)
set(CPACK_PACKAGE_VENDOR "ScreenDeck")
set(CPACK_PACKAGE_CONTACT "ScreenDeck developers <screendeck@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Pad module of a CCTV client: remote control of monitor stations")
set(CPACK_PACKAGE_DESCRIPTION
    "The ScreenDeck module, the platform libraries it talks to with their headers and CMake package, screendeck-host (command shell, demo, scenario harness), vidframe-station (a monitor station), examples.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_STRIP_FILES ON)
# The dependencies on Debian's libraries come from the binaries themselves;
# the package's own libraries are found where the build put them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
include(CPack)
