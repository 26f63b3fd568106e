# CTest labels, so that a part of the suite runs alone (`ctest -L unit`):
#   unit      fast tests of one part (GoogleTest cases and small checks)
#   scenario  whole sessions on the headless backend: scripts, replays, the runner
#   fuzz      the libFuzzer targets' runs
#   window    the SDL game in a real window under Xvfb
#   web       the WebAssembly runner and the site in Chromium
#   install   the Debian package built and installed
#   soak      long sessions
#   scores    the score server
#   bench     the benchmarks, run briefly
# GoogleTest cases get theirs from their folder (vemra_add_gtest); the tests added by name
# get theirs here, from the first word of the name.

function(vemra_label_for_folder folder var)
  if(folder MATCHES "^(scenarios|replays)$")
    set(${var} scenario PARENT_SCOPE)
  elseif(folder MATCHES "^(soak|window|web|scores)$")
    set(${var} ${folder} PARENT_SCOPE)
  elseif(folder STREQUAL "sdl")
    set(${var} window PARENT_SCOPE)
  else()
    set(${var} unit PARENT_SCOPE)
  endif()
endfunction()

# Labels the tests added by name in the calling folder (call it at the folder's end).
function(vemra_label_tests_here)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test ${tests})
    string(REGEX MATCH "^[a-z_]+" word "${test}")
    if(word MATCHES "^(fuzz|fuzzdir)$")
      set(label fuzz)
    elseif(word MATCHES "^(window|web|install|soak|scores|bench)$")
      set(label ${word})
    elseif(word MATCHES "^(replay|scenario)$")
      set(label scenario)
    else()
      set(label unit)
    endif()
    set_property(TEST ${test} APPEND PROPERTY LABELS ${label})
  endforeach()
endfunction()
