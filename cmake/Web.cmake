# The browser build (emscripten; scripts/build-web.sh makes it): the page,
# `index` (.html, .js, .wasm and .data with the show's files), written to
# VELMORA_WEB_OUT, and the program itself for node (`velmora.js`), which reads
# and writes the machine's files directly, for headless runs and the golden
# check of this build.

# Exceptions are off in emscripten by default (a throw would abort); every
# target, also those added after this file, is compiled and linked with them.
string(APPEND CMAKE_CXX_FLAGS " -fexceptions")
string(APPEND CMAKE_EXE_LINKER_FLAGS " -fexceptions -sALLOW_MEMORY_GROWTH=1")
# WebAssembly's 128-bit vectors, which every current browser runs: the
# compiler vectorises the plain pixel loops with them (the whole show about
# 10 % faster under node, every frame the same).
string(APPEND CMAKE_CXX_FLAGS " -msimd128")

set(VELMORA_WEB_OUT ${CMAKE_BINARY_DIR}/web CACHE PATH "Where the page's files are written")

# ---- the page ----------------------------------------------------------------
# Its entry (src/program/WebMain.cpp) and its own backend (src/platform/web):
# the canvas, the page's keys and its audio worklet. SDL is not linked
# in, so SDL's audio helpers are not needed either.
file(GLOB web_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/web/*.cpp)
add_executable(velmora_page ${CMAKE_SOURCE_DIR}/src/program/WebMain.cpp ${web_sources})
target_compile_options(velmora_page PRIVATE ${VELMORA_WARNINGS})
target_link_libraries(velmora_page PRIVATE velmora_lib)
set_target_properties(velmora_page PROPERTIES
  OUTPUT_NAME index
  SUFFIX .html
  RUNTIME_OUTPUT_DIRECTORY ${VELMORA_WEB_OUT})

# The page's shell carries the version; its style and script sit beside it.
configure_file(${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_BINARY_DIR}/web-shell.html @ONLY)
foreach(file page.css page.js picture.js controls.js audio-worklet.js)
  configure_file(${CMAKE_SOURCE_DIR}/web/${file} ${VELMORA_WEB_OUT}/${file} COPYONLY)
endforeach()
file(GLOB_RECURSE web_data CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/*)
set_property(TARGET velmora_page APPEND PROPERTY LINK_DEPENDS ${CMAKE_BINARY_DIR}/web-shell.html ${web_data})

target_link_options(velmora_page PRIVATE
  # The show's loop blocks; each wait suspends it and hands the page its thread.
  -sASYNCIFY
  # The page starts the show on a click, and again after the end card.
  -sINVOKE_RUN=0
  -sEXIT_RUNTIME=0
  "SHELL:-sEXPORTED_RUNTIME_METHODS=callMain,HEAPU8,HEAPF32"
  -sENVIRONMENT=web
  # Debian's html minifier crashes.
  -sMINIFY_HTML=0
  "SHELL:--shell-file ${CMAKE_BINARY_DIR}/web-shell.html"
  # The show's files, in the page's memory at /data.
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/data@/data")

# ---- the program under node ----------------------------------------------------
set_target_properties(velmora PROPERTIES SUFFIX .js)
target_link_options(velmora PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sEXIT_RUNTIME=1)
