# Checks that the folders of src/ depend one way: every #include "folder/..." of a file
# must name its own folder or one of the folders listed for it below. The lists form a
# ladder (each layer may use only layers beneath it), so an upward include or a circle
# between folders is reported. Prints the folder-to-folder graph it found.
#
#   cmake -DSOURCE_DIR=<path to src> -P cmake/CheckLayers.cmake
#
# A backend (platform/sdl, platform/headless, platform/web) counts as a folder of its
# own that sees only the platform interface and the base library.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/../src" ABSOLUTE)
endif()

set(_base "")
set(_platform base)
set(_backend platform base)
set(_gfx2d platform base)
set(_sound platform base)
set(_render3d gfx2d platform base)
set(_program render3d gfx2d sound platform base)
set(_game program render3d gfx2d sound platform base)
set(_frontend game program render3d gfx2d sound platform base)
set(_screens frontend game program render3d gfx2d sound platform base)
set(_app screens frontend game program render3d gfx2d sound platform base
    platform/sdl platform/headless platform/web)
set(_layers base platform gfx2d sound render3d program game frontend screens app)

# The folder a path inside src/ belongs to: "game", or "platform/sdl" for a backend.
function(_folder_of relative out)
  string(REGEX MATCH "^platform/[^/]+/" _backend_dir "${relative}")
  if(_backend_dir)
    string(REGEX REPLACE "/$" "" _backend_dir "${_backend_dir}")
    set(${out} "${_backend_dir}" PARENT_SCOPE)
  else()
    string(REGEX MATCH "^[^/]+" _top "${relative}")
    set(${out} "${_top}" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE _files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
list(SORT _files)
set(_violations 0)
set(_edges "")
foreach(_file ${_files})
  if(NOT _file MATCHES "/")
    continue()
  endif()
  _folder_of("${_file}" _from)
  if(_from MATCHES "^platform/")
    set(_allowed ${_backend})
  elseif(_from IN_LIST _layers)
    set(_allowed ${_${_from}})
  else()
    message(SEND_ERROR "${_file}: the folder '${_from}' has no place in the layers")
    math(EXPR _violations "${_violations} + 1")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${_file}" _includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(_line ${_includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" _target "${_line}")
    if(NOT _target MATCHES "/")
      continue() # a header beside the file
    endif()
    _folder_of("${_target}" _to)
    if(_to STREQUAL _from)
      continue()
    endif()
    list(APPEND _edges "${_from} -> ${_to}")
    if(NOT _to IN_LIST _allowed)
      message(SEND_ERROR "${_file} includes ${_target}: '${_from}' may not depend on '${_to}'")
      math(EXPR _violations "${_violations} + 1")
    endif()
  endforeach()
endforeach()

list(REMOVE_DUPLICATES _edges)
list(SORT _edges)
message(STATUS "Folder dependencies of ${SOURCE_DIR}:")
foreach(_edge ${_edges})
  message(STATUS "  ${_edge}")
endforeach()
if(_violations GREATER 0)
  message(FATAL_ERROR "${_violations} include(s) against the layers")
endif()
