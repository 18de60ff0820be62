# The path a scenario file expects of its last call: its "expect", or that object's "path".
function(isr_expected_path file out)
  file(READ ${file} text)
  string(JSON expect ERROR_VARIABLE no_expect GET "${text}" expect)
  if(no_expect)
    message(FATAL_ERROR "${file} states no expected path (\"expect\")")
  endif()
  string(JSON expect_type TYPE "${text}" expect)
  if(expect_type STREQUAL "OBJECT")
    string(JSON expect GET "${text}" expect path)
  endif()
  set(${out} ${expect} PARENT_SCOPE)
endfunction()

# Every file of scenarios/ boots through `isr boot --expect` with the path it states.
file(GLOB_RECURSE ISR_SCENARIO_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/scenarios/*.json)
foreach(file IN LISTS ISR_SCENARIO_FILES)
  file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR}/scenarios ${file})
  string(REGEX REPLACE "\\.json$" "" name ${name})
  string(REPLACE "/" "." name ${name})
  isr_expected_path(${file} expect)
  add_test(NAME scenarios.file.${name} COMMAND isr boot ${file} --expect ${expect})
  set_tests_properties(scenarios.file.${name} PROPERTIES LABELS scenarios)
endforeach()

# The JSON report parses with a reader of another make and holds what it promises.
add_test(NAME scenarios.json_report
  COMMAND sh -c "$<TARGET_FILE:isr> boot ${CMAKE_SOURCE_DIR}/scenarios/hot-key.json --json | python3 -c \"\
import json, sys; r = json.load(sys.stdin); c = r['calls'][-1]; \
assert r['boot_path'] == 'recovery', r['boot_path']; \
assert [(x['name'], x['answer']) for x in c['conditions']] == [('IsRecoveryHotKeyPressed', True)], c['conditions']; \
assert c['ppis'][0].startswith('EFI_PEI_BOOT_IN_RECOVERY_MODE_PPI'), c['ppis']; \
assert 'Switch to recovery mode' in c['messages'], c['messages']\"")
set_tests_properties(scenarios.json_report PROPERTIES LABELS scenarios)

# The files the emulated machine can express boot on QEMU through `isr qemu --expect`,
# in the plain build only.
set(ISR_QEMU_SCENARIOS boot-records boot-trail fv-body-damaged fv-main-corrupt fv-network-corrupt
    ctrl-alone hot-key hot-key-held hot-key-not-polled hot-key-policy hot-key-released media-capsule
    capsule-between-calls config-tables media-capsule-empty no-keyboard pm-timer-stopped rom-layout-damaged
    spi-cycle-error
    normal)
if(NOT ISR_SANITIZE)
  foreach(name IN LISTS ISR_QEMU_SCENARIOS)
    set(file ${CMAKE_SOURCE_DIR}/scenarios/${name}.json)
    isr_expected_path(${file} expect)
    add_test(NAME e2e.qemu.${name} COMMAND isr qemu ${file} --expect ${expect})
    set_tests_properties(e2e.qemu.${name} PROPERTIES LABELS e2e)
  endforeach()
  # A module the Foundation does not dispatch is told with the dispatcher's reason, and
  # the keys for a call that never comes end nothing; an image that is no board's is
  # named before QEMU starts.
  add_test(NAME e2e.qemu.not-dispatched
           COMMAND isr qemu ${CMAKE_SOURCE_DIR}/tests/e2e/scenarios/not-dispatched.json)
  set_tests_properties(e2e.qemu.not-dispatched PROPERTIES LABELS e2e PASS_REGULAR_EXPRESSION
    "Not dispatched: \\{BE16B71C-A5CA-4B00-A559-BBD6DA2E2B80\\}: dependency not met\nModuleEntry: not run")
  add_test(NAME e2e.qemu.walk-stops
           COMMAND isr qemu ${CMAKE_SOURCE_DIR}/tests/e2e/scenarios/walk-stops.json)
  set_tests_properties(e2e.qemu.walk-stops PROPERTIES LABELS e2e PASS_REGULAR_EXPRESSION
    "BE16B71C-A5CA-4B00-A559-BBD6DA2E2B80\\}: not found: the boot volume's file walk ended at 0xFFFE0048 after 0 files")
  # The platform changes between calls: top swap set on 00:1f.0 before the second.
  foreach(tool boot qemu)
    add_test(NAME e2e.${tool}.top-swap-between-calls
             COMMAND isr ${tool} ${CMAKE_SOURCE_DIR}/tests/e2e/scenarios/top-swap-between-calls.json)
    set_tests_properties(e2e.${tool}.top-swap-between-calls PROPERTIES LABELS e2e)
  endforeach()
  add_test(NAME e2e.qemu.image-without-board-code
           COMMAND isr qemu ${CMAKE_SOURCE_DIR}/scenarios/normal.json --image ${CMAKE_SOURCE_DIR}/images/qemu.json)
  set_tests_properties(e2e.qemu.image-without-board-code PROPERTIES LABELS e2e PASS_REGULAR_EXPRESSION
    "qemu.json holds no emulated-board code")
endif()

# The scenario tests read the files and run the tool as a user would; they check that
# the list above holds exactly the files the emulated machine can express.
string(REPLACE ";" "," ISR_QEMU_SCENARIO_NAMES "${ISR_QEMU_SCENARIOS}")
target_compile_definitions(scenarios_tests PRIVATE ISR_SCENARIOS_DIR="${CMAKE_SOURCE_DIR}/scenarios"
                           ISR_TOOL="$<TARGET_FILE:isr>" ISR_QEMU_SCENARIOS="${ISR_QEMU_SCENARIO_NAMES}")
add_dependencies(scenarios_tests isr)
