# The Debian packages (cpack -G DEB): screendeck, the programs with their
# services, default configuration and documentation; screendeck-dev, the
# headers, development links and CMake package.
set(sd_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(sd_docdir ${CMAKE_INSTALL_DATADIR}/doc)

# Services and the configuration they start from: /etc and /lib/systemd are
# absolute, as the system looks for them there whatever the prefix, so only
# the package installs them, never `cmake --install --prefix DIR`.
install(FILES ${sd_packaging}/systemd/screendeck-host@.service
              ${sd_packaging}/systemd/vidframe-station@.service
        DESTINATION /lib/systemd/system COMPONENT service EXCLUDE_FROM_ALL)
install(FILES ${sd_packaging}/etc/host-default.toml ${sd_packaging}/etc/startup-default.txt
        DESTINATION /etc/screendeck COMPONENT service EXCLUDE_FROM_ALL)
# A station's options may hold its token: readable by the services' group only.
install(FILES ${sd_packaging}/etc/station-default.conf DESTINATION /etc/screendeck
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ COMPONENT service EXCLUDE_FROM_ALL)

# Each package's copyright and changelog, as Debian wants them.
configure_file(${sd_packaging}/debian/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
                   COMMAND gzip -n -9 -c ${CMAKE_CURRENT_BINARY_DIR}/changelog >
                           ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
                   DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog)
add_custom_target(package_changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
foreach(component runtime dev)
    set(package screendeck)
    if(component STREQUAL "dev")
        set(package screendeck-dev)
    endif()
    install(FILES ${sd_packaging}/debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
            DESTINATION ${sd_docdir}/${package} COMPONENT ${component})
endforeach()
install(FILES docs/deploy.md DESTINATION ${sd_docdir}/screendeck COMPONENT runtime)
# The examples are installed once, for the demo; the documentation points there.
file(CREATE_LINK ../../screendeck/examples ${CMAKE_CURRENT_BINARY_DIR}/doc-examples SYMBOLIC)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/doc-examples DESTINATION ${sd_docdir}/screendeck
        RENAME examples COMPONENT runtime)

set(CPACK_PACKAGE_NAME screendeck)
set(CPACK_PACKAGE_VENDOR "ScreenDeck")
set(CPACK_PACKAGE_CONTACT "ScreenDeck developers <screendeck@site.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
# One package per group: the services and /etc files go with the programs.
set(CPACK_COMPONENTS_ALL runtime service dev)
set(CPACK_COMPONENT_RUNTIME_GROUP runtime)
set(CPACK_COMPONENT_SERVICE_GROUP runtime)
set(CPACK_COMPONENT_DEV_GROUP dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# The dependencies on Debian's libraries come from the binaries themselves;
# the package's own libraries are found where the build put them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME screendeck)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
   "Pad module of a CCTV client: remote control of monitor stations
ScreenDeck turns a pad window into a remote control for monitor stations:
pick a station, see its grid of video positions mirrored, change the
layout, apply patterns, run tours, drag cameras onto positions and control
playback. This package holds the module and its platform libraries,
screendeck-host (pads, web console, control port), vidframe-station (a
monitor station with its wall page and video), screendeck-cameras
(simulated cameras), their systemd services and a default configuration.")
# What the programs load at run time and no binary links: the stations'
# video elements (base, good; ugly for the cameras' H.264 encoder, libav for
# cameras that need a decoder), the pictures' fonts, and adduser for the
# system user the services run as.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS
    "adduser, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-ugly, gstreamer1.0-libav, gstreamer1.0-x, fonts-dejavu-core")
# Programs built against the libraries depend on this package through shlibs.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
    ${sd_packaging}/debian/postinst ${sd_packaging}/debian/prerm ${sd_packaging}/debian/postrm
    ${sd_packaging}/debian/triggers ${sd_packaging}/debian/conffiles)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_DEV_PACKAGE_NAME screendeck-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "screendeck (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEV_DESCRIPTION
   "Pad module of a CCTV client: development files
The headers of the ScreenDeck module and its platform libraries, their
development links and the CMake package that find_package(ScreenDeck
CONFIG) reads.")
set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS OFF)
include(CPack)
