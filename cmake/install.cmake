# Installation in the GNU directories and the Debian package.
#
#   cmake --install build [--prefix DIR] [--strip]
#   cpack --config build/CPackConfig.cmake -B build   (morvelt_<version>_<arch>.deb)
#
# Programs in bin (the robot as "morvelt"; the build directory keeps
# MORVELT for the tests), the language files and their sources in
# share/morvelt, the example station in share/doc/morvelt/examples, the
# manual pages.  The robot finds share/morvelt from its own directory, so an
# installation works under any prefix.

# The documentation directory is named after the package, not the project.
set(CMAKE_INSTALL_DOCDIR "share/doc/morvelt" CACHE PATH "Documentation (share/doc/morvelt)")
include(GNUInstallDirs)

set(MORVELT_DATA_DIR "${CMAKE_INSTALL_DATADIR}/morvelt")
# The data directory as the robot reaches it from the directory it runs from.
file(RELATIVE_PATH MORVELT_DATA_FROM_BIN "${CMAKE_INSTALL_FULL_BINDIR}"
     "${CMAKE_INSTALL_FULL_DATADIR}/morvelt")
target_compile_definitions(mv_lang PUBLIC MORVELT_DATA_FROM_BIN="${MORVELT_DATA_FROM_BIN}")

# Programs.
install(TARGETS MORVELT mvtlng msgview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(NOT WIN32)
  # Lower case, as every other command of the system.
  install(CODE "
    set(bindir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    if(IS_ABSOLUTE \"${CMAKE_INSTALL_BINDIR}\")
      set(bindir \"\$ENV{DESTDIR}${CMAKE_INSTALL_BINDIR}\")
    endif()
    file(RENAME \"\${bindir}/MORVELT\" \"\${bindir}/morvelt\")
    message(STATUS \"Renamed: \${bindir}/morvelt\")")
endif()

# Language files: the English one is the default the robot finds; both
# languages with their sources in their own directories.
install(FILES ${CMAKE_BINARY_DIR}/MORVELT.LNG DESTINATION ${MORVELT_DATA_DIR})
install(FILES ${CMAKE_BINARY_DIR}/MORVELT.LNG lang/english/MORVELT.SRC
        DESTINATION ${MORVELT_DATA_DIR}/english)
install(FILES ${CMAKE_BINARY_DIR}/russian/MORVELT.LNG lang/russian/MORVELT.SRC
        DESTINATION ${MORVELT_DATA_DIR}/russian)

# The example station, with its scheduler examples.
# Its message directories are installed empty.
install(DIRECTORY example/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        PATTERN ".keep" EXCLUDE)

if(WIN32)
  return()
endif()

# Manual pages, compressed as Debian wants them when gzip is there.
set(MORVELT_MAN_PAGES man1/morvelt.1 man1/mvtlng.1 man1/msgview.1 man5/morvelt.ctl.5)
find_program(MORVELT_GZIP gzip)
set(man_outputs)
foreach(page IN LISTS MORVELT_MAN_PAGES)
  get_filename_component(section_dir ${page} DIRECTORY)
  if(MORVELT_GZIP)
    set(out ${CMAKE_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/man/${page} ${CMAKE_BINARY_DIR}/man/${page}
      COMMAND ${MORVELT_GZIP} -9nf ${CMAKE_BINARY_DIR}/man/${page}
      DEPENDS ${CMAKE_SOURCE_DIR}/man/${page}
      COMMENT "Compressing the manual page ${page}")
  else()
    set(out ${CMAKE_SOURCE_DIR}/man/${page})
  endif()
  list(APPEND man_outputs ${out})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/${section_dir})
endforeach()
add_custom_target(manpages ALL DEPENDS ${man_outputs})

# The manual pages lint clean and the scheduler examples verify (each test
# skips when its tool is missing).
if(MORVELT_TESTS AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME ManualPages.LintClean
    COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/lint-man.sh ${CMAKE_SOURCE_DIR}/man)
  add_test(NAME SchedulerExamples.SystemdUnitsVerify
    COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/verify-units.sh ${CMAKE_SOURCE_DIR}/example
            $<TARGET_FILE:MORVELT> ${CMAKE_SOURCE_DIR}/man)
  set_tests_properties(ManualPages.LintClean SchedulerExamples.SystemdUnitsVerify
    PROPERTIES SKIP_RETURN_CODE 77)
endif()

# The Debian package.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(MORVELT_GZIP)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/changelog
            ${CMAKE_BINARY_DIR}/packaging/changelog
    COMMAND ${MORVELT_GZIP} -9nf ${CMAKE_BINARY_DIR}/packaging/changelog
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
    COMMENT "Compressing the changelog")
  add_custom_target(changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(MORVELT_MAINTAINER "Morvelt developers <morvelt@fidonet.example.org>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvelt)
set(CPACK_PACKAGE_VERSION ${MORVELT_VERSION})
set(CPACK_PACKAGE_VENDOR "Morvelt developers")
set(CPACK_PACKAGE_CONTACT ${MORVELT_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "birthday robot for FidoNet-technology stations")
set(CPACK_PACKAGE_DESCRIPTION
"Morvelt keeps a plain-text base of people with their birth dates and network
addresses and, started by cron or a systemd timer, posts the list of
everybody, the list of this month's birthdays and greeting cards into the
message areas of a FidoNet-technology station, and adds people to the base
from netmail requests.

It writes *.MSG, Squish and JAM message bases and plain text files itself;
a tosser such as crashmail sends the messages on. Debian's crashmail works
with *.MSG areas; it knows no Squish, and its amd64 build cannot read JAM
areas back (see morvelt(1)). Texts are in the DOS Cyrillic code page CP866,
with English and Russian program texts.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MORVELT_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# For *.MSG areas only: Debian's amd64 crashmail loses mail in JAM areas.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "crashmail")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
