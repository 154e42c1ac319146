# The opening book shipped with the installation and the Windows zip (the format
# is the same on both systems): the first VENDRAKE_BOOK_DEPTH plies of the master
# games in data/, made by the engine's mkbook. Built on demand, not by every build:
# `cmake --build BUILD --target default_book` (make install and make windows-zip do it).
set(VENDRAKE_BOOK_DEPTH 12 CACHE STRING "Plies of each master game in the shipped book")
set(VENDRAKE_DEFAULT_BOOK ${CMAKE_BINARY_DIR}/share/book.bin)
set(games ${CMAKE_SOURCE_DIR}/data/master-games.pgn.xz)
add_custom_command(OUTPUT ${VENDRAKE_DEFAULT_BOOK}
  COMMAND ${CMAKE_COMMAND} -DENGINE=$<TARGET_FILE:vendrake> -DGAMES=${games} -DBOOK=${VENDRAKE_DEFAULT_BOOK}
          -DDEPTH=${VENDRAKE_BOOK_DEPTH} -P ${CMAKE_SOURCE_DIR}/cmake/make_book.cmake
  DEPENDS ${games} ${CMAKE_SOURCE_DIR}/cmake/make_book.cmake
  COMMENT "Making the shipped opening book from the master games (${VENDRAKE_BOOK_DEPTH} plies)")
# Made once per build directory: a later build of the engine does not redo it (remove the file to remake it).
add_custom_target(default_book DEPENDS ${VENDRAKE_DEFAULT_BOOK})
add_dependencies(default_book vendrake)
