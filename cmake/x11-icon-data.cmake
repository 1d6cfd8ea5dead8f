# Run by cmake -P from cmake/x11-icon.cmake: the icon's sizes (SIZES, comma
# separated), rendered and read back as raw RGBA (DIR/SIZE.rgba), written as
# C++ arrays: to OUTPUT in _NET_WM_ICON's layout (each size's width and
# height, then its pixels as 0xAARRGGBB, row by row), and the size XPM_SIZE
# to XPM_OUTPUT as an XPM with every colour exact, a pixel at least half
# opaque shown whole.

# Two characters a pixel from these: 4096 colours, more than any size holds.
set(xpm_chars "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-")
set(xpm_clear "  ")

# The raw RGBA of one size as hex digits, checked for its length.
function(read_rgba size out)
  file(READ ${DIR}/${size}.rgba hex HEX)
  string(LENGTH "${hex}" length)
  math(EXPR expected "${size} * ${size} * 8")
  if(NOT length EQUAL expected)
    message(FATAL_ERROR "${DIR}/${size}.rgba holds ${length} hex digits, not ${expected}")
  endif()
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

string(REPLACE "," ";" SIZES "${SIZES}")
set(body "")
foreach(size IN LISTS SIZES)
  read_rgba(${size} hex)
  # Red, green, blue, alpha in; alpha first out. Eight pixels a line.
  string(REGEX REPLACE "(..)(..)(..)(..)" "0x\\4\\1\\2\\3," pixels "${hex}")
  string(REGEX REPLACE "((0x........,){8})" "\\1\n" pixels "${pixels}")
  string(APPEND body "${size}, ${size},\n${pixels}\n")
endforeach()
file(WRITE ${OUTPUT} "// Made from data/juggle.svg at build time by cmake/x11-icon-data.cmake.
static const unsigned long window_icons[] = {
${body}};
")

read_rgba(${XPM_SIZE} hex)
string(REGEX MATCHALL "........" pixels "${hex}")
set(colours "")
set(rows "")
set(row "")
set(column 0)
foreach(pixel IN LISTS pixels)
  string(SUBSTRING "${pixel}" 6 2 alpha)
  if(alpha STRLESS "80")
    string(APPEND row "${xpm_clear}")
  else()
    string(SUBSTRING "${pixel}" 0 6 rgb)
    list(FIND colours "${rgb}" index)
    if(index EQUAL -1)
      list(LENGTH colours index)
      list(APPEND colours "${rgb}")
    endif()
    math(EXPR high "${index} / 64")
    math(EXPR low "${index} % 64")
    string(SUBSTRING "${xpm_chars}" ${high} 1 c1)
    string(SUBSTRING "${xpm_chars}" ${low} 1 c2)
    string(APPEND row "${c1}${c2}")
  endif()
  math(EXPR column "${column} + 1")
  if(column EQUAL XPM_SIZE)
    string(APPEND rows "\"${row}\",\n")
    set(row "")
    set(column 0)
  endif()
endforeach()
list(LENGTH colours count)
math(EXPR count_with_clear "${count} + 1")
set(table "\"${xpm_clear} c None\",\n")
set(index 0)
foreach(rgb IN LISTS colours)
  math(EXPR high "${index} / 64")
  math(EXPR low "${index} % 64")
  string(SUBSTRING "${xpm_chars}" ${high} 1 c1)
  string(SUBSTRING "${xpm_chars}" ${low} 1 c2)
  string(APPEND table "\"${c1}${c2} c #${rgb}\",\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${XPM_OUTPUT} "/* XPM */
/* Made from data/juggle.svg at build time by cmake/x11-icon-data.cmake. */
static const char *juggle_icon[] = {
\"${XPM_SIZE} ${XPM_SIZE} ${count_with_clear} 2\",
${table}${rows}};
")
