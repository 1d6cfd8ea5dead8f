# The X11 window's icons, made from data/juggle.svg on every build so that
# they cannot drift from it: every size as one array for _NET_WM_ICON
# (window_icons.h), and one size as an XPM for the WM_HINTS pixmap that
# older window managers show (juggle_icon.xpm). rsvg-convert renders each
# size, ImageMagick's convert reads its pixels back; CMake writes both, as
# ImageMagick's own XPM merges near colours.

find_program(RSVG_CONVERT rsvg-convert)
find_program(IMAGEMAGICK_CONVERT convert)
if(NOT RSVG_CONVERT OR NOT IMAGEMAGICK_CONVERT)
  message(FATAL_ERROR "rsvg-convert and convert make the window's icons: script/setup build installs them (librsvg2-bin, imagemagick)")
endif()

# What docks, task bars and Alt+Tab ask for, from a 16-pixel title bar to a
# large icon on a scaled screen.
set(JUGGLE_WINDOW_ICON_SIZES 16 24 32 48 64 128 256)
# The one size older managers get: their icon boxes are about this large.
set(JUGGLE_WINDOW_XPM_SIZE 48)
set(window_icon_svg ${PROJECT_SOURCE_DIR}/data/juggle.svg)
set(window_icon_dir ${PROJECT_BINARY_DIR}/window-icon)
set(window_icon_rgba)
foreach(size IN LISTS JUGGLE_WINDOW_ICON_SIZES)
  set(png ${window_icon_dir}/${size}.png)
  set(rgba ${window_icon_dir}/${size}.rgba)
  add_custom_command(OUTPUT ${png} ${rgba}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${window_icon_dir}
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${window_icon_svg}
    COMMAND ${IMAGEMAGICK_CONVERT} ${png} -depth 8 RGBA:${rgba}
    DEPENDS ${window_icon_svg}
    VERBATIM)
  list(APPEND window_icon_rgba ${rgba})
endforeach()

set(window_icons_h ${window_icon_dir}/window_icons.h)
set(window_icon_xpm ${window_icon_dir}/juggle_icon.xpm)
# A list would split into several arguments on the command line.
string(JOIN "," window_icon_sizes ${JUGGLE_WINDOW_ICON_SIZES})
add_custom_command(OUTPUT ${window_icons_h} ${window_icon_xpm}
  COMMAND ${CMAKE_COMMAND} -DSIZES=${window_icon_sizes} -DDIR=${window_icon_dir}
    -DOUTPUT=${window_icons_h} -DXPM_SIZE=${JUGGLE_WINDOW_XPM_SIZE}
    -DXPM_OUTPUT=${window_icon_xpm} -P ${PROJECT_SOURCE_DIR}/cmake/x11-icon-data.cmake
  DEPENDS ${window_icon_rgba} ${PROJECT_SOURCE_DIR}/cmake/x11-icon-data.cmake
  VERBATIM)

target_sources(juggle_platform PRIVATE src/identity_x11.cpp ${window_icons_h} ${window_icon_xpm})
target_include_directories(juggle_platform PRIVATE ${window_icon_dir})
# The class the menu entry names as StartupWMClass.
target_compile_definitions(juggle_platform PRIVATE JUGGLE_APP_ID="${JUGGLE_APP_ID}")
