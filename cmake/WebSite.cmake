# cmake -DSITE_DIR=... -DPAGE_DIR=... -DICON_DIR=... -DGAME_JS=.../vemraball.js
#       -DNODE=.../node -DPRECOMPRESS=.../precompress.js -P WebSite.cmake
# Writes the static site: the page's files, the game's .js and .wasm, the icons, and the
# service worker with the list of every file to keep offline. The page is told the
# module's size (its loading bar's whole, where a host sends it compressed). The worker's cache is named
# after a digest of all those files, so a new build replaces the players' copies. Last,
# every file gets its brotli and gzip copies beside it (FILE.br, FILE.gz) for the hosts
# that serve them; they are not in the worker's list (the browser asks for FILE and the
# host answers with the copy that the browser accepts).

file(REMOVE_RECURSE ${SITE_DIR})
file(MAKE_DIRECTORY ${SITE_DIR})
get_filename_component(_game_dir ${GAME_JS} DIRECTORY)
get_filename_component(_game_name ${GAME_JS} NAME_WE)
# The page's script is vemraball-page.js and the modules it imports (page-*.js).
file(GLOB _page_scripts ${PAGE_DIR}/*.js)
file(SIZE ${_game_dir}/${_game_name}.wasm VEMRA_WASM_BYTES)
configure_file(${PAGE_DIR}/index.html ${SITE_DIR}/index.html @ONLY)
file(COPY ${PAGE_DIR}/style.css ${_page_scripts}
          ${PAGE_DIR}/manifest.webmanifest ${GAME_JS} ${_game_dir}/${_game_name}.wasm
     DESTINATION ${SITE_DIR})
file(GLOB _icons ${ICON_DIR}/*.png)
file(COPY ${_icons} DESTINATION ${SITE_DIR}/icons)

file(GLOB_RECURSE _files RELATIVE ${SITE_DIR} ${SITE_DIR}/*)
list(SORT _files)
set(_digests "")
set(_list "  './',\n")
foreach(f ${_files})
  file(SHA256 ${SITE_DIR}/${f} _sha)
  string(APPEND _digests "${f} ${_sha}\n")
  # The icons of the manifest and the home screen (all but the page's own, icon-32) are
  # only for installing the app, which happens online: the worker keeps each one when the
  # browser first asks for it, not at every first visit.
  if(NOT f MATCHES "^icons/icon-(512|192|180)\\.png$")
    string(APPEND _list "  './${f}',\n")
  endif()
endforeach()
string(SHA256 VEMRA_CACHE_VERSION "${_digests}")
string(SUBSTRING ${VEMRA_CACHE_VERSION} 0 16 VEMRA_CACHE_VERSION)
set(VEMRA_CACHE_FILES "${_list}")
configure_file(${PAGE_DIR}/sw.js.in ${SITE_DIR}/sw.js @ONLY)

execute_process(COMMAND ${NODE} ${PRECOMPRESS} ${SITE_DIR} RESULT_VARIABLE _packed)
if(NOT _packed EQUAL 0)
  message(FATAL_ERROR "Writing the compressed copies of the site's files failed")
endif()
