# The net built into the program: VENDRAKE_NET (data/vendrake.nnue unless set), turned
# into a source of vd_eval; without the file the program has no built-in net.
set(VENDRAKE_NET ${CMAKE_SOURCE_DIR}/data/vendrake.nnue CACHE FILEPATH "Net file built into the program")
set(net_source ${CMAKE_BINARY_DIR}/nnue_builtin.cpp)
set(net_depends ${CMAKE_SOURCE_DIR}/cmake/embed-net.cmake)
if(EXISTS ${VENDRAKE_NET})
  list(APPEND net_depends ${VENDRAKE_NET})
endif()
add_custom_command(OUTPUT ${net_source}
  COMMAND ${CMAKE_COMMAND} -DNET=${VENDRAKE_NET} -DOUT=${net_source} -P ${CMAKE_SOURCE_DIR}/cmake/embed-net.cmake
  DEPENDS ${net_depends}
  COMMENT "Building the net ${VENDRAKE_NET} into the program")
target_sources(vd_eval PRIVATE ${net_source})
