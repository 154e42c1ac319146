# Installation: the programs, their man pages, an example configuration and
# xboard's engine-list entry. VENDRAKE_INSTALL_GAMES puts the programs in games/
# as Debian does for games.
include(GNUInstallDirs)
option(VENDRAKE_INSTALL_GAMES "Install the programs in games/ instead of bin/" OFF)
if(VENDRAKE_INSTALL_GAMES)
  set(VENDRAKE_INSTALL_BINDIR games)
else()
  set(VENDRAKE_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
endif()

install(TARGETS vendrake vendrake-tbgen RUNTIME DESTINATION ${VENDRAKE_INSTALL_BINDIR})
install(FILES man/vendrake.6 man/vendrake-tbgen.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES share/vendrake.ini DESTINATION ${CMAKE_INSTALL_DATADIR}/vendrake)
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The entry names the installed program by its full path, so it is written when
# the prefix is known: `cmake --install --prefix` may differ from the configured one.
# Its template's first line is the version line xboard requires of every engine plugin file.
set(VENDRAKE_ENG ${CMAKE_BINARY_DIR}/vendrake.eng)
install(CODE "
  set(bindir \"${VENDRAKE_INSTALL_BINDIR}\")
  if(NOT IS_ABSOLUTE \"\${bindir}\")
    set(bindir \"\${CMAKE_INSTALL_PREFIX}/\${bindir}\")
  endif()
  configure_file(\"${CMAKE_SOURCE_DIR}/share/vendrake.eng.in\" \"${VENDRAKE_ENG}\" @ONLY)
")
install(FILES ${VENDRAKE_ENG} DESTINATION ${CMAKE_INSTALL_DATADIR}/games/plugins/xboard)

# Removes what the last installation from this build directory wrote.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
          -P ${CMAKE_SOURCE_DIR}/cmake/uninstall.cmake
  COMMENT "Removing the installed files")
