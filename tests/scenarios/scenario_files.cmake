# Every file of scenarios/ boots through `isr boot --expect` with the path it states.
file(GLOB ISR_SCENARIO_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/scenarios/*.json)
foreach(file IN LISTS ISR_SCENARIO_FILES)
  get_filename_component(name ${file} NAME_WE)
  file(READ ${file} text)
  string(JSON expect ERROR_VARIABLE no_expect GET "${text}" expect)
  if(no_expect)
    message(FATAL_ERROR "${file} states no expected path (\"expect\")")
  endif()
  add_test(NAME scenarios.file.${name} COMMAND isr boot ${file} --expect ${expect})
  set_tests_properties(scenarios.file.${name} PROPERTIES LABELS scenarios)
endforeach()

# The scenario tests read the files and run the tool as a user would.
target_compile_definitions(scenarios_tests PRIVATE ISR_SCENARIOS_DIR="${CMAKE_SOURCE_DIR}/scenarios"
                           ISR_TOOL="$<TARGET_FILE:isr>")
add_dependencies(scenarios_tests isr)
