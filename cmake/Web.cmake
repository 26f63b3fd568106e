# The browser build, configured with Emscripten's toolchain (emcmake cmake ...; see
# scripts/web.sh, which does all of this). It builds:
#   ${VEMRA_SITE_DIR}      the static site: index.html, vemraball.js + .wasm, the style and
#                          the page's script, the web app manifest, its icons and the
#                          service worker (target web-site, part of ALL);
#   ${VEMRA_RUNNER_DIR}    vemraball-headless.js + .wasm, the scripted runner for Node with
#                          the native runner's command line; its files are the real ones of
#                          the machine.
# The build tools (the asset generator, the resource embedder, the icon painter) must run on
# the machine that builds, so they come from a native build of this project, named by
# VEMRA_HOST_TOOLS.

set(VEMRA_HOST_TOOLS "" CACHE PATH "Native build folder holding vemra-assetgen, vemra-embed and vemra-web-icons")
set(VEMRA_SITE_DIR ${CMAKE_BINARY_DIR}/site CACHE PATH "Where the static site is written")
set(VEMRA_RUNNER_DIR ${CMAKE_BINARY_DIR}/runner CACHE PATH "Where the runner for Node is written")
if(NOT VEMRA_HOST_TOOLS)
  message(FATAL_ERROR "The browser build needs VEMRA_HOST_TOOLS, a native build folder "
                      "(scripts/web.sh makes one)")
endif()

foreach(tool vemra-assetgen vemra-embed vemra-web-icons)
  find_program(_vemra_tool_${tool} NAMES ${tool} PATHS ${VEMRA_HOST_TOOLS}
               PATH_SUFFIXES assets tools web NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  add_executable(${tool} IMPORTED)
  set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION ${_vemra_tool_${tool}})
endforeach()

# C++20 that Debian's Emscripten library lacks.
add_compile_options("SHELL:-include ${PROJECT_SOURCE_DIR}/src/platform/web/toolchain_compat.h")
# WebAssembly's SIMD and bulk memory operations (every current browser: Chrome and Edge 91,
# Firefox 89, Safari 16.4 and later): the frame's fills, copies and blits run at about
# twice the speed. Each lane computes as the scalar code does (no fused multiply-add, no
# fast maths), so the results stay those of the native build (tests/web compares them).
add_compile_options(-msimd128 -mbulk-memory)
add_link_options(-msimd128 -mbulk-memory)
# Conversions from floating point that saturate and sign extension (in every browser that
# has SIMD): a float's truncation to an integer is one instruction, not a range test and a
# branch around it; every conversion the game makes is clamped first, so the results are
# the same. And the whole program optimised at its link (link-time optimisation): calls
# across files are inlined as within one. Both about 2 % off the play frames, and the module
# about 5 kB smaller in brotli.
add_compile_options(-mnontrapping-fptoint -msign-ext -flto)
add_link_options(-mnontrapping-fptoint -msign-ext -flto)

# The game's libraries; the desktop backend has no place here.
set(VEMRA_BUILD_SDL OFF)
add_subdirectory(src)
add_subdirectory(src/platform/web ${CMAKE_BINARY_DIR}/src/platform/web)
# The code that runs once a game or a click, never once a pixel, is compiled for size: the
# shell, the session and watching, the board client, the front end's files and menus, and
# the file formats. What a frame runs (drawing, sound, the game's passes, the maths) stays
# at -O3.
target_compile_options(vemra_app PRIVATE -Oz)
target_compile_options(vemra_board_client PRIVATE -Oz)
target_compile_options(vemra_frontend PRIVATE -Oz)
set_property(SOURCE src/base/replay.cpp src/base/deflate.cpp src/base/sha256.cpp
  src/base/log.cpp src/base/json_reader.cpp src/base/bitmap_pack.cpp
  src/platform/door.cpp src/platform/files.cpp src/platform/resources.cpp
  DIRECTORY src APPEND PROPERTY COMPILE_OPTIONS -Oz)

# Link options of every WebAssembly program.
set(VEMRA_WASM_OPTIONS -sALLOW_MEMORY_GROWTH=1 -sSTRICT=0)

# The resources, the runner for Node and the frame timer come from the folders that build
# them natively (assets/, tools/, web/), configured there for WebAssembly.
add_subdirectory(assets)
add_subdirectory(tools)
add_subdirectory(web)

# --- the game in a page ------------------------------------------------------------
add_executable(vemraball-web ${PROJECT_SOURCE_DIR}/src/app/main_web.cpp)
target_link_libraries(vemraball-web PRIVATE vemra_core vemra_platform_web vemra_resources
  vemra_board_client)
set_target_properties(vemraball-web PROPERTIES OUTPUT_NAME vemraball SUFFIX .js)
# No main(): the page starts the program (vemra_start) once its files are loaded. The page's
# worker (paint-worker.js) runs the same module to paint the late pictures (vemra_paint_next).
target_link_options(vemraball-web PRIVATE ${VEMRA_WASM_OPTIONS} --no-entry
  -sENVIRONMENT=web,worker -sFILESYSTEM=1 -sFORCE_FILESYSTEM=1
  "SHELL:-sEXPORTED_FUNCTIONS=_vemra_paint_next,_vemra_painted_number,_vemra_painted_data,_vemra_painted_size,_vemra_take_picture,_vemra_start,_vemra_probe,_vemra_watch_link,_vemra_watch_bytes,_vemra_replay_link,_malloc,_free,_web_post,_web_bound_key,_web_page_hidden,_web_presented_frame,_web_present_count,_web_upload_count"
  "SHELL:-sEXPORTED_RUNTIME_METHODS=UTF8ToString,stringToUTF8,lengthBytesUTF8,HEAPU8,HEAPU16,FS")

# The runtime script with short local names (about a tenth smaller, compressed), by the
# parser and mangler that Emscripten brings.
find_program(VEMRA_NODE node REQUIRED NO_CMAKE_FIND_ROOT_PATH)
find_file(VEMRA_TERSER terser.js PATHS ${EMSCRIPTEN_ROOT_PATH}/third_party/terser NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_custom_command(TARGET vemraball-web POST_BUILD
  COMMAND ${VEMRA_NODE} ${PROJECT_SOURCE_DIR}/web/tools/shorten_names.js ${VEMRA_TERSER}
          $<TARGET_FILE:vemraball-web>
  VERBATIM)

set(_vemra_site_sources
  ${PROJECT_SOURCE_DIR}/web/site/index.html
  ${PROJECT_SOURCE_DIR}/web/site/style.css
  ${PROJECT_SOURCE_DIR}/web/site/vemraball-page.js
  ${PROJECT_SOURCE_DIR}/web/site/page-storage.js
  ${PROJECT_SOURCE_DIR}/web/site/page-display.js
  ${PROJECT_SOURCE_DIR}/web/site/page-input.js
  ${PROJECT_SOURCE_DIR}/web/site/page-cover.js
  ${PROJECT_SOURCE_DIR}/web/site/page-board.js
  ${PROJECT_SOURCE_DIR}/web/site/page-painter.js
  ${PROJECT_SOURCE_DIR}/web/site/paint-worker.js
  ${PROJECT_SOURCE_DIR}/web/site/manifest.webmanifest
  ${PROJECT_SOURCE_DIR}/web/site/sw.js.in)
# Node (which runs Emscripten's tools anyway) writes the brotli and gzip copies.
set(_vemra_precompress ${PROJECT_SOURCE_DIR}/web/tools/precompress.js)
set(_vemra_site_stamp ${CMAKE_BINARY_DIR}/site.stamp)
add_custom_command(
  OUTPUT ${_vemra_site_stamp}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/site-icons
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/site-icons
  COMMAND vemra-web-icons ${CMAKE_BINARY_DIR}/site-icons
  COMMAND ${CMAKE_COMMAND} -DSITE_DIR=${VEMRA_SITE_DIR} -DPAGE_DIR=${PROJECT_SOURCE_DIR}/web/site
          -DICON_DIR=${CMAKE_BINARY_DIR}/site-icons
          -DGAME_JS=$<TARGET_FILE:vemraball-web>
          -DNODE=${VEMRA_NODE} -DPRECOMPRESS=${_vemra_precompress}
          -P ${PROJECT_SOURCE_DIR}/cmake/WebSite.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${_vemra_site_stamp}
  DEPENDS vemraball-web ${_vemra_site_sources} ${PROJECT_SOURCE_DIR}/cmake/WebSite.cmake
          ${_vemra_precompress}
          ${_vemra_tool_vemra-web-icons}
  COMMENT "Writing the site to ${VEMRA_SITE_DIR}"
  VERBATIM)
add_custom_target(web-site ALL DEPENDS ${_vemra_site_stamp})
# The site is written only from a module whose made resources are the build's.
add_dependencies(web-site vemra-made-resources-checked)
