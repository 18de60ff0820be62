# Checks the includes of the module's folders: a file of a layer may include files of
# its own folder and of the layers after it in LAYERS, nothing of an earlier layer and
# nothing of the workbench (sim/, foundation/, tools/, tests/) or of firmware/. Relative
# includes that climb out of a folder ("../") count as violations too. Every file is
# read, whether a build compiles it or not (headers nobody includes yet, #if branches).
# Usage: cmake -DROOT=SOURCE_TREE -DLAYERS="recovery;...;platform" [-DEXPECT=FILE]
#        -P check_layers.cmake
# With EXPECT the check passes when it finds exactly the violations listed in FILE
# (one "file:line: included" a line), which proves it on a planted tree.
cmake_minimum_required(VERSION 3.25)
set(workbench sim foundation tools tests firmware)
set(violations "")
set(index 0)
foreach(layer IN LISTS LAYERS)
  list(SUBLIST LAYERS 0 ${index} above)
  math(EXPR index "${index} + 1")
  file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${layer}/*.h ${ROOT}/${layer}/*.cpp
       ${ROOT}/${layer}/*.S ${ROOT}/${layer}/*.inc)
  list(SORT files)
  foreach(file IN LISTS files)
    file(STRINGS ${ROOT}/${file} lines)
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
        continue()
      endif()
      set(included ${CMAKE_MATCH_1})
      string(REGEX REPLACE "/.*" "" first ${included})
      if(included MATCHES "(^|/)\\.\\.(/|$)")
        set(why "climbs out of its folder")
      elseif(first IN_LIST above)
        set(why "points upward: ${first} lies above ${layer}")
      elseif(first IN_LIST workbench)
        set(why "a module folder includes nothing of ${first}/")
      else()
        continue()
      endif()
      list(APPEND violations "${file}:${number}: ${included}")
      message("${file}:${number}: includes ${included}: ${why}")
    endforeach()
  endforeach()
endforeach()

if(DEFINED EXPECT)
  file(STRINGS ${EXPECT} expected REGEX "^[^#]")
  if(NOT violations STREQUAL expected)
    message(FATAL_ERROR "the check reported\n  ${violations}\nwhere the planted tree holds\n  ${expected}")
  endif()
  list(LENGTH expected count)
  message("layers: the ${count} planted includes reported, nothing else")
elseif(violations)
  message(FATAL_ERROR "includes across the module's layers (order: ${LAYERS})")
else()
  message("layers: every include of ${LAYERS} points to its own folder or below")
endif()
