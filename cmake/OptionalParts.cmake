# The parts a build can do without: each is left out, with one configure
# message that names what is missing, when its packages are not installed
# (scripts/setup.sh PROFILE installs them). A normal variable of the option's
# name shadows the cached one, so a later install brings the part back at the
# next configure.

# sd_leave_out(option part why): turns option off for this configure.
macro(sd_leave_out option part why)
    message(STATUS "${part} left out: ${why}")
    set(${option} OFF)
endmacro()

if(SD_BUILD_TESTS)
    find_package(GTest QUIET)
    find_package(Boost QUIET COMPONENTS filesystem)
    if(NOT GTest_FOUND OR NOT TARGET GTest::gmock)
        sd_leave_out(SD_BUILD_TESTS "Tests" "GoogleTest and GoogleMock not found (scripts/setup.sh test)")
    elseif(NOT TARGET Boost::filesystem)
        sd_leave_out(SD_BUILD_TESTS "Tests" "Boost.Filesystem not found (scripts/setup.sh test)")
    endif()
endif()

if(SD_BUILD_BENCH)
    find_package(RapidJSON QUIET)
    if(NOT RapidJSON_FOUND)
        sd_leave_out(SD_BUILD_BENCH "Benchmarks" "RapidJSON not found (scripts/setup.sh bench)")
    endif()
endif()

# Video: the stations' players (GST_PLAYER) and the simulated cameras with
# their program (GST_RTSP_SERVER). Without it a station plays no video and
# says so; the rest is built and tested the same.
if(SD_BUILD_VIDEO)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(GST_PLAYER QUIET IMPORTED_TARGET gstreamer-1.0 gstreamer-app-1.0
        gstreamer-rtsp-1.0 gstreamer-sdp-1.0)
    pkg_check_modules(GST_RTSP_SERVER QUIET IMPORTED_TARGET gstreamer-rtsp-server-1.0
        gstreamer-video-1.0 gstreamer-1.0)
    if(NOT GST_PLAYER_FOUND OR NOT GST_RTSP_SERVER_FOUND)
        sd_leave_out(SD_BUILD_VIDEO "Video"
            "GStreamer's development packages not found (scripts/setup.sh demo)")
    endif()
endif()

if(SD_BUILD_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    sd_leave_out(SD_BUILD_FUZZ "Fuzz targets" "they need clang's libFuzzer (CXX=clang++)")
endif()

# The browser tests drive Debian's chromium with playwright-core from
# tests/browser/node_modules; the pages' unit tests need node alone.
find_program(NODE_EXECUTABLE node)
set(SD_BROWSER_TESTS OFF)
if(SD_BUILD_TESTS)
    if(NOT NODE_EXECUTABLE)
        message(STATUS "JavaScript and browser tests left out: node not found (scripts/setup.sh test)")
    elseif(NOT EXISTS /usr/bin/chromium)
        message(STATUS "Browser tests left out: /usr/bin/chromium not found (scripts/setup.sh test)")
    elseif(NOT EXISTS ${PROJECT_SOURCE_DIR}/tests/browser/node_modules/playwright-core)
        message(STATUS "Browser tests left out: playwright-core not installed (scripts/setup.sh test)")
    else()
        set(SD_BROWSER_TESTS ON)
    endif()
endif()
