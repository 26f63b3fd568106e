# Installing the desktop game like any other desktop program, and packaging it.
#
#   cmake --install BUILD [--prefix /usr]   puts, below the prefix:
#     bin/vemraball                                     the game (rule beside the target)
#     share/applications/vemraball.desktop              the menu entry
#     share/icons/hicolor/NxN/apps/vemraball.png        the icon, N = 256 128 64 48 32 16
#     share/metainfo/io.github.vemraball.VemraBall.metainfo.xml   the AppStream data
#     share/doc/vemraball/README.md                     how to play
#   cpack -G DEB (in BUILD)                  builds vemraball_<version>_<arch>.deb for /usr.
#
# Only a build of the desktop game (VEMRA_BUILD_SDL) installs anything: the tools and the
# tests are not installed.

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

  install(FILES ${PROJECT_SOURCE_DIR}/packaging/vemraball.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/io.github.vemraball.VemraBall.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(DIRECTORY ${VEMRA_ICON_DIR}/
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor
          FILES_MATCHING PATTERN "vemraball.png")
  install(FILES ${PROJECT_SOURCE_DIR}/README.md
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vemraball)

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
  set(CPACK_SOURCE_GENERATOR TGZ)
  set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/build-.*/")
  include(CPack)
endif()
