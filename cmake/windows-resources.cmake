# juggle.exe's resources, compiled by windres (the toolchain file's RC
# compiler): the game's icon, its version information and its manifest.
# Everything is made from the one source of each fact: the icon from
# data/juggle.svg, the version from project(), the copyright from LICENSE.

enable_language(RC)
find_program(RSVG_CONVERT rsvg-convert)
find_program(ICOTOOL icotool)
if(NOT RSVG_CONVERT OR NOT ICOTOOL)
  message(FATAL_ERROR "rsvg-convert and icotool make the exe's icon: script/setup windows installs them (librsvg2-bin, icoutils)")
endif()

# The sizes Windows asks for: the title bar and lists (16, 24), the desktop
# and Alt+Tab (32, 48), and large icons on scaled screens (256, kept as PNG
# inside the .ico as Windows expects at that size).
set(JUGGLE_EXE_ICON_SIZES 16 24 32 48)
set(JUGGLE_EXE_ICON_PNG_SIZE 256)
set(icon_svg ${PROJECT_SOURCE_DIR}/data/juggle.svg)
set(icon_dir ${PROJECT_BINARY_DIR}/exe-icon)
set(JUGGLE_ICO ${icon_dir}/juggle.ico)
set(icon_pngs)
set(icotool_args)
foreach(size IN LISTS JUGGLE_EXE_ICON_SIZES JUGGLE_EXE_ICON_PNG_SIZE)
  set(png ${icon_dir}/${size}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_dir}
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${icon_svg}
    DEPENDS ${icon_svg}
    VERBATIM)
  list(APPEND icon_pngs ${png})
  if(size EQUAL JUGGLE_EXE_ICON_PNG_SIZE)
    list(APPEND icotool_args --raw=${png})
  else()
    list(APPEND icotool_args ${png})
  endif()
endforeach()
add_custom_command(OUTPUT ${JUGGLE_ICO}
  COMMAND ${ICOTOOL} --create --output=${JUGGLE_ICO} ${icotool_args}
  DEPENDS ${icon_pngs}
  VERBATIM)

# The copyright line as LICENSE states it.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE JUGGLE_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
set(JUGGLE_MANIFEST ${PROJECT_BINARY_DIR}/juggle.exe.manifest)
configure_file(data/windows/juggle.exe.manifest.in ${JUGGLE_MANIFEST} @ONLY)
set(resources ${PROJECT_BINARY_DIR}/juggle.rc)
configure_file(data/windows/juggle.rc.in ${resources} @ONLY)
# windres reads the icon and the manifest; CMake does not see them in the .rc.
set_source_files_properties(${resources} PROPERTIES OBJECT_DEPENDS "${JUGGLE_ICO};${JUGGLE_MANIFEST}")
target_sources(juggle PRIVATE ${resources})
