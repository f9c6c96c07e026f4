# Man pages of the programs (SD_PROGRAMS), made from their --help by help2man,
# so a page never says other than the program. Left out, with a message, where
# help2man is missing or the programs are built with sanitizers (their runs at
# build time would report on the build, not on the page).
find_program(SD_HELP2MAN help2man)
if(NOT SD_HELP2MAN)
    message(STATUS "Man pages: off (help2man not found; scripts/setup.sh package installs it)")
    return()
endif()
if(SD_SANITIZE)
    message(STATUS "Man pages: off in a sanitizer build")
    return()
endif()

set(sd_summary_screendeck-host "run ScreenDeck pads against monitor stations")
set(sd_summary_vidframe-station "a monitor station that pads reach through pins")
set(sd_summary_screendeck-cameras "simulated cameras serving a test picture over RTSP")
set(sd_man_pages)
foreach(program ${SD_PROGRAMS})
    set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1.gz)
    add_custom_command(
        OUTPUT ${page}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
        COMMAND ${SD_HELP2MAN} --no-info --no-discard-stderr --section=1
                --source=ScreenDeck "--name=${sd_summary_${program}}"
                --output=${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1 $<TARGET_FILE:${program}>
        COMMAND gzip -n -9 -f ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1
        DEPENDS ${program}
        COMMENT "Man page of ${program}"
        VERBATIM)
    list(APPEND sd_man_pages ${page})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${sd_man_pages})
install(FILES ${sd_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
