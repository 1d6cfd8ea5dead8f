# Run by cmake -P from cmake/x11-icon.cmake: the icon's sizes (SIZES, comma
# separated), rendered and read back as raw RGBA (DIR/SIZE.rgba), written to
# OUTPUT as one C++ array in _NET_WM_ICON's layout: each size's width and height, then its pixels as
# 0xAARRGGBB, row by row.
string(REPLACE "," ";" SIZES "${SIZES}")
set(body "")
foreach(size IN LISTS SIZES)
  file(READ ${DIR}/${size}.rgba hex HEX)
  string(LENGTH "${hex}" length)
  math(EXPR expected "${size} * ${size} * 8")
  if(NOT length EQUAL expected)
    message(FATAL_ERROR "${DIR}/${size}.rgba holds ${length} hex digits, not ${expected}")
  endif()
  # Red, green, blue, alpha in; alpha first out. Eight pixels a line.
  string(REGEX REPLACE "(..)(..)(..)(..)" "0x\\4\\1\\2\\3," pixels "${hex}")
  string(REGEX REPLACE "((0x........,){8})" "\\1\n" pixels "${pixels}")
  string(APPEND body "${size}, ${size},\n${pixels}\n")
endforeach()
file(WRITE ${OUTPUT} "// Made from data/juggle.svg at build time by cmake/x11-icon-data.cmake.
static const unsigned long window_icons[] = {
${body}};
")
