# The module's layers, top to bottom: each folder is one library, includes only itself
# and the folders after it, and links only to folders after it. The build holds this by
# itself: a folder's include path is a directory of links to exactly those folders (the
# source root is not on it), so an include pointing upward or into sim/, foundation/,
# tools/ or tests/ does not compile, and check_layers.cmake finds such includes in any
# file of the folders, compiled in this build or not.
set(ISR_LAYERS ${ISR_MODULE_FOLDERS} platform)
set(ISR_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layers)

# Makes the include root of LAYER: links to that folder and to every folder below it.
function(isr_layer_include_root layer out)
  list(FIND ISR_LAYERS ${layer} index)
  if(index LESS 0)
    message(FATAL_ERROR "${layer} is not a layer of the module (${ISR_LAYERS})")
  endif()
  list(SUBLIST ISR_LAYERS ${index} -1 visible)
  set(root ${ISR_LAYER_ROOTS}/${layer})
  file(MAKE_DIRECTORY ${root})
  foreach(folder IN LISTS visible)
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endforeach()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# The library of one module folder (called from the folder's CMakeLists.txt): its
# sources, its include root, and PRIVATE links to the folders it uses, each below it.
# A static library on the host, an object library in the target build.
function(isr_module_library layer)
  list(FIND ISR_LAYERS ${layer} index)
  foreach(used IN LISTS ARGN)
    list(FIND ISR_LAYERS ${used} used_index)
    if(used_index LESS_EQUAL index)
      message(FATAL_ERROR "${layer} may link only to folders below it, not to ${used}")
    endif()
    list(APPEND libraries isr_${used})
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(ISR_TARGET)
    add_library(isr_${layer} OBJECT ${sources})
  else()
    add_library(isr_${layer} STATIC ${sources})
  endif()
  isr_layer_include_root(${layer} root)
  target_include_directories(isr_${layer} PRIVATE ${root})
  target_link_libraries(isr_${layer} PRIVATE ${libraries})
endfunction()

# One library per module folder, object files under ISR_MODULE_OBJECT_DIR/FOLDER (the
# size and stack reports read the module's objects there, and only those).
# ISR_MODULE_LIBRARIES names them, top first.
set(ISR_MODULE_OBJECT_DIR ${CMAKE_BINARY_DIR}/module)
set(ISR_MODULE_LIBRARIES "")
foreach(folder IN LISTS ISR_MODULE_FOLDERS)
  add_subdirectory(${CMAKE_SOURCE_DIR}/${folder} ${ISR_MODULE_OBJECT_DIR}/${folder})
  list(APPEND ISR_MODULE_LIBRARIES isr_${folder})
endforeach()

# The include check over the source tree, and the same check on a planted tree whose
# upward and workbench includes it must report (host build, beside the tests).
function(isr_layer_tests)
  set(planted ${CMAKE_SOURCE_DIR}/tests/layers/planted)
  add_test(NAME layers.includes
           COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} "-DLAYERS=${ISR_LAYERS}"
                   -P ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake)
  add_test(NAME layers.planted_includes_reported
           COMMAND ${CMAKE_COMMAND} -DROOT=${planted} "-DLAYERS=${ISR_LAYERS}"
                   -DEXPECT=${planted}/expected.txt -P ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake)
  set_tests_properties(layers.includes layers.planted_includes_reported PROPERTIES LABELS layers)
endfunction()
