# Installation: the programs, their man pages, the default configuration with
# the shipped opening book, and xboard's engine-list entry. VENDRAKE_INSTALL_GAMES puts the programs in games/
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
# The configuration the engine finds beside the installed share/vendrake/ (strong
# mode, the shipped book beside it). The book is made here when the build has none yet.
install(FILES share/vendrake.ini DESTINATION ${CMAKE_INSTALL_DATADIR}/vendrake)
if(NOT CMAKE_CROSSCOMPILING)
  include(${CMAKE_CURRENT_LIST_DIR}/default_book.cmake)
  install(CODE "
    execute_process(COMMAND \"${CMAKE_COMMAND}\" --build \"${CMAKE_BINARY_DIR}\" --target default_book RESULT_VARIABLE status)
    if(status)
      message(FATAL_ERROR \"the shipped opening book could not be made\")
    endif()
  ")
  install(FILES ${VENDRAKE_DEFAULT_BOOK} DESTINATION ${CMAKE_INSTALL_DATADIR}/vendrake)
endif()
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
