# Every install rule of the project, and the Debian package of the game.
#
#   cmake --install BUILD [--prefix /usr]   puts, below the prefix, for the desktop game
#   (component "game", built with VEMRA_BUILD_SDL):
#     bin/vemraball                                     the game
#     share/applications/vemraball.desktop              the menu entry
#     share/icons/hicolor/NxN/apps/vemraball.png        the icon, N = 256 128 64 48 32 16
#     share/metainfo/io.github.vemraball.VemraBall.metainfo.xml   the AppStream data
#     share/man/man6/vemraball.6.gz                     its manual page
#     share/doc/vemraball/README.md, copyright          how to play; the licence
#   and for the score server (component "scores", built with VEMRA_BUILD_SCORES):
#     bin/vemraball-scores, bin/vemraball-verify        the server and, beside it where the
#                                                       server looks, its verifier
#     share/man/man8/vemraball-scores.8.gz              its manual page
#     lib/systemd/system/vemraball-scores.service       its systemd unit (VEMRA_SYSTEMD_UNIT_DIR)
#     share/vemraball/site/                             the web build, from VEMRA_SCORES_SITE
#                                                       when it has been built there
#   `cmake --install BUILD --component game` (or scores) installs one of them.
#   cpack -G DEB (in BUILD)                  builds vemraball_<version>_<arch>.deb for /usr,
#                                            the game alone.
#
# The tools and the tests are not installed.

# The manual pages, compressed as Debian installs them (without a time stamp, so that a
# build gives the same bytes every time); plain where there is no gzip.
find_program(VEMRA_GZIP gzip)
function(vemra_man_page page section component)
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${page}.${section})
  if(VEMRA_GZIP)
    set(output ${CMAKE_BINARY_DIR}/man/${page}.${section}.gz)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${VEMRA_GZIP} -9nc ${source} > ${output}
      DEPENDS ${source}
      COMMENT "Compressing the manual page ${page}(${section})")
    add_custom_target(man_${page} ALL DEPENDS ${output})
  else()
    set(output ${source})
  endif()
  install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endfunction()

if(TARGET vemraball)
  # The icon is painted at build time by the asset generator's code, at every size.
  set(VEMRA_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
  set(_vemra_icon_files)
  foreach(size 256 128 64 48 32 16)
    list(APPEND _vemra_icon_files ${VEMRA_ICON_DIR}/${size}x${size}/apps/vemraball.png)
  endforeach()
  add_custom_command(
    OUTPUT ${_vemra_icon_files}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${VEMRA_ICON_DIR}
    COMMAND $<TARGET_FILE:vemra-icons> ${VEMRA_ICON_DIR}
    DEPENDS vemra-icons
    COMMENT "Painting the program's icons"
    VERBATIM)
  add_custom_target(vemra_icons ALL DEPENDS ${_vemra_icon_files})
  # Building the game builds its icons too, so that an install after
  # `cmake --build BUILD --target vemraball` finds them.
  add_dependencies(vemraball vemra_icons)

  install(TARGETS vemraball RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/vemraball.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/io.github.vemraball.VemraBall.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)
  install(DIRECTORY ${VEMRA_ICON_DIR}/
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor COMPONENT game
          FILES_MATCHING PATTERN "vemraball.png")
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vemraball COMPONENT game)
  vemra_man_page(vemraball 6 game)

  # --- the Debian package --------------------------------------------------------
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME vemraball)
  set(CPACK_PACKAGE_VENDOR "Vemra Ball developers")
  set(CPACK_PACKAGE_CONTACT "Vemra Ball developers")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Keep the electric ball alive against four coils")
  set(CPACK_PACKAGE_DESCRIPTION
      "An electric ball sits in a round arena. Its turret fires bolts at four coils that\n\
arm, blink faster and faster and discharge; orbs are pulled into the ball. The pace\n\
rises until the ball's energy is gone. Your score is the time you survived.\n\
.\n\
Every pixel is drawn by the game's own software 3D renderer on a 240 x 320 portrait\n\
screen, scaled up crisply in a desktop window.")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  # A release package is stripped; a sanitizer build keeps the symbols its reports need.
  if(NOT VEMRA_SANITIZE)
    set(CPACK_STRIP_FILES ON)
  endif()
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The libraries the binary links (SDL2, the C++ runtime) become the dependencies.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
  # The package holds the game; the server is installed on its own (component scores).
  set(CPACK_COMPONENTS_ALL game)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_SOURCE_GENERATOR TGZ)
  set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/build-.*/")
  include(CPack)
endif()

if(TARGET vemraball-scores)
  install(TARGETS vemraball-scores RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT scores)
  # The server starts the verifier it finds beside its own file.
  if(TARGET vemraball-verify)
    install(TARGETS vemraball-verify RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
            COMPONENT scores)
  endif()
  vemra_man_page(vemraball-scores 8 scores)

  set(VEMRA_SCORES_SITE ${PROJECT_SOURCE_DIR}/build/web/site CACHE PATH
      "The web build the server serves (scripts/web.sh build writes it); installed when it exists")
  set(VEMRA_SYSTEMD_UNIT_DIR lib/systemd/system CACHE STRING
      "Where the server's systemd unit goes, below the prefix")
  set(VEMRA_SCORES_SITE_DIR ${CMAKE_INSTALL_FULL_DATADIR}/vemraball/site)
  install(DIRECTORY ${VEMRA_SCORES_SITE}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vemraball/site
          COMPONENT scores OPTIONAL)
  # The unit names the installed files by their full paths.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/vemraball-scores.service.in
                 ${CMAKE_BINARY_DIR}/packaging/vemraball-scores.service @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/vemraball-scores.service
          DESTINATION ${VEMRA_SYSTEMD_UNIT_DIR} COMPONENT scores)
endif()
