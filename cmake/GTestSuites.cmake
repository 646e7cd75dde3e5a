# Run by ctest before its tests (a TEST_INCLUDE_FILES script): registers one test per GoogleTest suite of
# one program, named <suite>, that runs every case of the suite in one process.
#
# Each test program process costs about a quarter of a second of processor time in the sanitizer build
# before and after its cases (loading, the sanitizers' start, the leak check at exit); one process per
# suite in place of one per case keeps every case and every check, at a quarter of the starts.
#
# Set by the caller: SD_SUITES_PROGRAM (the program), SD_SUITES_LABEL, SD_SUITES_TIMEOUT (seconds for
# one case), SD_SUITES_DIR (working folder), SD_SUITES_WAITING (the suites that mostly wait: on servers
# that answer late, on timeouts, on programs they start; they take a slot of the waiting kind of
# scripts/test.sh's resource file, as the display tests do, and leave the processors to the others).

if(NOT EXISTS "${SD_SUITES_PROGRAM}")
  # Not built (a partial build): a test that says so, as gtest_discover_tests does.
  add_test("${SD_SUITES_PROGRAM}_NOT_BUILT" "${SD_SUITES_PROGRAM}")
  return()
endif()
# The listing is kept beside the program's tests and made again when the program is newer.
get_filename_component(program_name "${SD_SUITES_PROGRAM}" NAME)
set(kept "${SD_SUITES_DIR}/${program_name}_suites.txt")
if(EXISTS "${kept}" AND NOT "${SD_SUITES_PROGRAM}" IS_NEWER_THAN "${kept}")
  file(READ "${kept}" listing)
else()
  execute_process(COMMAND "${SD_SUITES_PROGRAM}" --gtest_list_tests
                  WORKING_DIRECTORY "${SD_SUITES_DIR}"
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 120)
  if(NOT status EQUAL 0)
    add_test("${SD_SUITES_PROGRAM}_LIST_FAILED" "${SD_SUITES_PROGRAM}" --gtest_list_tests)
    return()
  endif()
  file(WRITE "${kept}" "${listing}")
endif()
# A suite line starts in the first column and ends with a dot ("Suite." or "Prefix/Suite."), a comment
# may follow; its cases follow, indented.
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
set(cases 0)
macro(sd_suites_add)
  if(NOT suite STREQUAL "")
    # A suite's time is its cases' together: the one-case limit, and room for each case.
    math(EXPR limit "${SD_SUITES_TIMEOUT} + 30 * ${cases}")
    set(slot "cpu:1")
    list(FIND SD_SUITES_WAITING "${suite}" waiting)
    if(NOT waiting EQUAL -1)
      set(slot "waiting:1")
    endif()
    add_test("${suite}" "${SD_SUITES_PROGRAM}" "--gtest_filter=${suite}.*")
    set_tests_properties("${suite}" PROPERTIES LABELS "${SD_SUITES_LABEL}" TIMEOUT ${limit}
                         WORKING_DIRECTORY "${SD_SUITES_DIR}" RESOURCE_GROUPS "${slot}")
  endif()
endmacro()
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    sd_suites_add()
    set(suite "${CMAKE_MATCH_1}")
    set(cases 0)
  elseif(line MATCHES "^  [^ ]")
    math(EXPR cases "${cases} + 1")
  endif()
endforeach()
sd_suites_add()
