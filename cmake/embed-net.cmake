# Turns a net file into a C++ source defining NnueBuiltinBytes and NnueBuiltinSize.
# cmake -DNET=file -DOUT=source -P embed-net.cmake; a missing NET gives an empty net.
if(EXISTS "${NET}")
  file(READ "${NET}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
else()
  set(size 0)
  set(bytes "0")
endif()
file(WRITE "${OUT}.tmp" "// Generated from ${NET} by cmake/embed-net.cmake.\n#include <cstddef>\n"
  "extern const unsigned char NnueBuiltinBytes[];\nextern const std::size_t NnueBuiltinSize;\n"
  "alignas(64) const unsigned char NnueBuiltinBytes[] = {\n${bytes}\n};\nconst std::size_t NnueBuiltinSize = ${size};\n")
file(RENAME "${OUT}.tmp" "${OUT}")
