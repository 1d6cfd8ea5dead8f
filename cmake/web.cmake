# The browser build of the game: one self-contained page.
#
# script/web-shell puts the page's own scripts (data/web/*.js) inline in
# the page template data/juggle.html; emcc writes juggle.html from it with
# the WebAssembly inside its script (SINGLE_FILE); script/web-page then
# fills in the icon, the Content-Security-Policy and the licence and
# notices, and writes juggle-<version>.html beside it.

find_package(Python3 REQUIRED COMPONENTS Interpreter)

# rest() gives the page back to the browser with emscripten_sleep, which
# needs ASYNCIFY. Only the functions that are on the stack when it sleeps
# are instrumented, which keeps the page small (320 KB instead of 530) and
# the frame fast; a missing one would stop the game with "unreachable" at
# its first rest. The optimiser folds some of them into their callers, and
# binaryen then warns that it cannot find them: harmless, and the list
# stays right at every optimisation level.
set(JUGGLE_ASYNCIFY_ONLY
  main __original_main __main_argc_argv
  rest rest_callback web_timer_rest _web_sleep)
list(JOIN JUGGLE_ASYNCIFY_ONLY "\",\"" asyncify_only)

file(GLOB JUGGLE_PAGE_SCRIPTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/web/*.js)
set(JUGGLE_SHELL ${PROJECT_BINARY_DIR}/juggle-shell.html)
add_custom_command(OUTPUT ${JUGGLE_SHELL}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/script/web-shell
    ${PROJECT_SOURCE_DIR}/data/juggle.html ${JUGGLE_SHELL}
  DEPENDS ${PROJECT_SOURCE_DIR}/script/web-shell ${PROJECT_SOURCE_DIR}/data/juggle.html
    ${JUGGLE_PAGE_SCRIPTS}
  VERBATIM)
add_custom_target(juggle_shell DEPENDS ${JUGGLE_SHELL})
add_dependencies(juggle juggle_shell)

set_target_properties(juggle PROPERTIES SUFFIX .html)
target_link_options(juggle PRIVATE
  -sASYNCIFY
  "-sASYNCIFY_ONLY=[\"${asyncify_only}\"]"
  -sSINGLE_FILE
  -sENVIRONMENT=web
  # main returns when the player presses ESC: run atexit handlers and tell
  # the page (Module.onExit).
  -sEXIT_RUNTIME
  # No eval or new Function: the page's policy forbids them.
  -sDYNAMIC_EXECUTION=0
  # All game state is static: the memory never needs to grow.
  -sINITIAL_MEMORY=16MB
  -sALLOW_MEMORY_GROWTH=0
  # 3.1.6's HTML minifier crashes on this page.
  -sMINIFY_HTML=0
  -sFILESYSTEM=0
  --shell-file ${JUGGLE_SHELL})
set_property(TARGET juggle APPEND PROPERTY LINK_DEPENDS ${JUGGLE_SHELL})
# wasm-ld names each archive member it takes (--trace: emcc drops -Map);
# the link's standard output, that list, goes to the link map for
# tests/notices_test.sh.
target_link_options(juggle PRIVATE -Wl,--trace)
set_property(TARGET juggle PROPERTY CXX_LINKER_LAUNCHER ${CMAKE_CXX_LINKER_LAUNCHER}
  sh -c "exec \"$@\" >${JUGGLE_LINK_MAP}" sh)

# The notices of what the page is built with (data/third-party.txt), with
# their texts from Emscripten's and Allegro's sources.
set(JUGGLE_NOTICES ${PROJECT_BINARY_DIR}/third-party-notices.txt)
add_custom_command(OUTPUT ${JUGGLE_NOTICES}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/script/notices --output ${JUGGLE_NOTICES} web
  DEPENDS ${PROJECT_SOURCE_DIR}/script/notices ${PROJECT_SOURCE_DIR}/data/third-party.txt
  VERBATIM)

set(JUGGLE_PAGE ${PROJECT_BINARY_DIR}/juggle-${PROJECT_VERSION}.html)
add_custom_command(OUTPUT ${JUGGLE_PAGE}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/script/web-page
    $<TARGET_FILE:juggle> ${PROJECT_SOURCE_DIR}/data/juggle.svg ${PROJECT_SOURCE_DIR}/LICENSE
    ${JUGGLE_NOTICES} ${JUGGLE_PAGE}
  DEPENDS juggle ${PROJECT_SOURCE_DIR}/script/web-page ${PROJECT_SOURCE_DIR}/data/juggle.svg
    ${PROJECT_SOURCE_DIR}/LICENSE ${JUGGLE_NOTICES}
  VERBATIM)
add_custom_target(juggle_page ALL DEPENDS ${JUGGLE_PAGE})

# The folder that hosts the page as an installable app (script/web-app): the
# finished page, whatever it holds, with a manifest, its icons and a service
# worker beside it.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(JUGGLE_APP_DIR ${PROJECT_BINARY_DIR}/juggle-${PROJECT_VERSION}-web)
set(JUGGLE_WEB_APP ${PROJECT_SOURCE_DIR}/script/web-app)
set(app_sources app-register.js app-worker.js juggle.webmanifest juggle.svg)
list(TRANSFORM app_sources PREPEND ${PROJECT_SOURCE_DIR}/data/)
# The worker is written last, with the hash of the rest.
add_custom_command(OUTPUT ${JUGGLE_APP_DIR}/service-worker.js
  COMMAND ${CMAKE_COMMAND} -E env RSVG_CONVERT=${RSVG_CONVERT}
    ${Python3_EXECUTABLE} ${JUGGLE_WEB_APP} ${JUGGLE_PAGE} ${JUGGLE_APP_DIR}
  DEPENDS ${JUGGLE_PAGE} ${JUGGLE_WEB_APP} ${app_sources}
  VERBATIM)
add_custom_target(juggle_app ALL DEPENDS ${JUGGLE_APP_DIR}/service-worker.js)
