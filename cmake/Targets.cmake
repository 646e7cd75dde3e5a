# One helper per kind of target, so that each folder's CMakeLists.txt is a few uniform lines.
# Include paths are rooted at the top of the tree: #include "compactpdf/rst/framework/RstStatus.h".

include(CMakeParseArguments)

# Unity builds compile a target's sources a batch at a time: the CI build is about halved on two cores.
# A target whose files cannot share one translation unit says NO_UNITY.
# With SD_UNITY_SHIFTED each target's C++ files are batched from another starting point (half a batch on,
# or half the files of a small target): the first file of each batch, the one a unity build parses with
# nothing before it, is then a different file from the unshifted build's. scripts/test.sh shifts its
# optimised build, so that its two unity builds between them parse twice as many files on their own and
# leave fewer to the file-by-file check.
function(sd_unity target no_unity)
  if(SD_UNITY AND NOT no_unity)
    set(batch 12)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
    if(SD_UNITY_SHIFTED)
      get_target_property(sources ${target} SOURCES)
      set(batched "${sources}")
      list(FILTER batched INCLUDE REGEX "\\.(cpp|cc|cxx)$")
      list(FILTER sources EXCLUDE REGEX "\\.(cpp|cc|cxx)$")
      list(LENGTH batched count)
      if(count GREATER batch)
        math(EXPR shift "${batch} / 2")
      else()
        math(EXPR shift "${count} / 2")
      endif()
      if(shift GREATER 0)
        list(SUBLIST batched 0 ${shift} head)
        list(SUBLIST batched ${shift} -1 tail)
        set_property(TARGET ${target} PROPERTY SOURCES ${sources} ${tail} ${head})
      endif()
    endif()
  endif()
endfunction()

# sd_add_subfolders(a b c): add the listed subfolders; a missing or misnamed one fails the configuration.
function(sd_add_subfolders)
  foreach(folder IN LISTS ARGN)
    add_subdirectory(${folder})
  endforeach()
endfunction()

# sd_library(NAME rst_tiff SOURCES a.cpp b.cpp DEPS rst_framework): a static library of one subsystem folder.
function(sd_library)
  cmake_parse_arguments(ARG "NO_UNITY" "NAME" "SOURCES;DEPS;SYSTEM_DEPS" ${ARGN})
  add_library(${ARG_NAME} STATIC ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS} ${ARG_SYSTEM_DEPS})
  sd_unity(${ARG_NAME} "${ARG_NO_UNITY}")
endfunction()

# sd_shared(NAME compactpdf SOURCES … DEPS … [OUTPUT_NAME name] [SUFFIX .ds]): a shared object (deliverable or plug-in).
function(sd_shared)
  cmake_parse_arguments(ARG "" "NAME;OUTPUT_NAME;SUFFIX;PREFIX" "SOURCES;DEPS;SYSTEM_DEPS" ${ARGN})
  add_library(${ARG_NAME} SHARED ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} ${ARG_SYSTEM_DEPS})
  if(ARG_OUTPUT_NAME)
    set_target_properties(${ARG_NAME} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
  # An empty PREFIX "" is a value too: cmake_parse_arguments lists it as a keyword without a value.
  if(DEFINED ARG_SUFFIX OR "SUFFIX" IN_LIST ARG_KEYWORDS_MISSING_VALUES)
    set_target_properties(${ARG_NAME} PROPERTIES SUFFIX "${ARG_SUFFIX}")
  endif()
  if(DEFINED ARG_PREFIX OR "PREFIX" IN_LIST ARG_KEYWORDS_MISSING_VALUES)
    set_target_properties(${ARG_NAME} PROPERTIES PREFIX "${ARG_PREFIX}")
  endif()
endfunction()

# sd_executable(NAME scanserver SOURCES … DEPS …): a program or build tool.
function(sd_executable)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS;SYSTEM_DEPS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} ${ARG_SYSTEM_DEPS})
endfunction()

# sd_test_code(target): the optimisation of a test program's own code (its cases, fixtures and
# GoogleTest's macros), which is most of what the test builds compile. The code under test, in the
# libraries, keeps the build's own flags: in the optimised build it is optimised as scripts/run.sh
# builds it. The test code takes -O0 in both test builds: -O1 cost two and a half times as long in the
# sanitizer build (measured with every sanitizer on the test code), and in the optimised build -O0 costs
# three quarters of -O1. In the sanitizer build the test code keeps the address sanitizer (a case that reads past what
# the code under test handed it still fails) but not the undefined-behaviour checks, which are there for
# the code under test and cost a third of a test file's compile time: the libraries and programs under
# test keep every check.
function(sd_test_code target)
  if(SD_SANITIZE OR CMAKE_BUILD_TYPE STREQUAL "Release")
    target_compile_options(${target} PRIVATE -O0)
  endif()
  if(SD_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=${SD_UB_CHECKS})
  endif()
endfunction()

# sd_test_pch(target): with SD_TEST_PCH (scripts/test.sh's two test builds), a test program's files take
# GoogleTest's header precompiled, once for the whole build: parsing it is about a tenth of a test file's
# compile time, and a unity batch parses it again for every batch. The header then comes before a batch's
# first file, so scripts/parsed-alone.py counts no file of these programs as parsed alone, and the
# file-by-file check reads them as they are. The test code's flags are the same in every test program (the
# compile definitions, which GoogleTest does not read, aside), as the shared header needs.
function(sd_test_pch target)
  if(NOT SD_TEST_PCH)
    return()
  endif()
  if(NOT TARGET sd_test_pch)
    add_executable(sd_test_pch ${PROJECT_SOURCE_DIR}/tests/support/PrecompiledHeaderHost.cpp)
    target_link_libraries(sd_test_pch PRIVATE GTest::gtest)
    target_precompile_headers(sd_test_pch PRIVATE <gtest/gtest.h>)
    set_target_properties(sd_test_pch PROPERTIES UNITY_BUILD OFF)
    sd_test_code(sd_test_pch)
  endif()
  target_precompile_headers(${target} REUSE_FROM sd_test_pch)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # ccache caches a file that takes a precompiled header only from its preprocessed text with the
    # header named in it (and with the sloppiness scripts/test.sh sets). A header gcc finds made with
    # other flags would be parsed again in silence: that fails the build instead.
    target_compile_options(${target} PRIVATE -fpch-preprocess -Werror=invalid-pch)
  endif()
endfunction()

# sd_links(out target wanted): whether `target` links the library `wanted`, itself or through the link
# interfaces of the libraries it links.
function(sd_links out target wanted)
  get_target_property(queue ${target} LINK_LIBRARIES)
  set(seen "")
  set(found OFF)
  while(queue)
    list(POP_FRONT queue item)
    # A static library's private dependencies reach its users' links as $<LINK_ONLY:name>.
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.+)>$" "\\1" item "${item}")
    if(NOT TARGET "${item}" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${item}")
    get_target_property(aliased "${item}" ALIASED_TARGET)
    if(aliased)
      set(item "${aliased}")
    endif()
    if(item STREQUAL wanted)
      set(found ON)
      break()
    endif()
    get_target_property(next "${item}" INTERFACE_LINK_LIBRARIES)
    if(next)
      list(APPEND queue ${next})
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# sd_test(NAME rst_framework_test SOURCES … DEPS … LABEL unit|oracle|e2e|display [TIMEOUT s]):
# a GoogleTest program whose cases are registered with CTest under the label, each case a test of its
# own; with SD_TEST_SUITES (scripts/test.sh), each suite of cases is one test, run in one process
# (label display excepted). WAITING_SUITES names the suites that mostly wait (cmake/GTestSuites.cmake).
function(sd_test)
  cmake_parse_arguments(ARG "NO_UNITY" "NAME;LABEL;TIMEOUT" "SOURCES;DEPS;SYSTEM_DEPS;WAITING_SUITES" ${ARGN})
  if(NOT ARG_LABEL MATCHES "^(unit|oracle|e2e|display)$")
    message(FATAL_ERROR "sd_test(${ARG_NAME}): LABEL unit, oracle, e2e or display is required")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # A display case first waits for an X server of its own, which a loaded machine takes up to three
  # minutes to bring up (XServer::startBound, tests/platform/ui/DisplayHarness.h): that wait comes
  # on top of the case's own time, so that a slow start fails with the server's words, not a timeout.
  if(ARG_LABEL STREQUAL "display")
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} + 180")
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} ${ARG_SYSTEM_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  sd_unity(${ARG_NAME} "${ARG_NO_UNITY}")
  # Each test program is a desktop of its own (tests/support/OwnDesktop.cpp): the programs ctest runs
  # side by side do not see each other's windows. Compiled once, its object linked into every program
  # (an object, not an archive, so that its start-up code is always linked in).
  if(NOT TARGET sd_own_desktop)
    add_library(sd_own_desktop OBJECT ${PROJECT_SOURCE_DIR}/tests/support/OwnDesktop.cpp)
    set_target_properties(sd_own_desktop PROPERTIES UNITY_BUILD OFF)
    sd_test_code(sd_own_desktop)
  endif()
  target_sources(${ARG_NAME} PRIVATE $<TARGET_OBJECTS:sd_own_desktop>)
  # A program that links the window system restores the scripted user after each case
  # (tests/support/ScriptedUserRestore.cpp): no case can leave its stall time or its queued steps to
  # the cases after it, in whatever order they run. Linked in the same way, whatever library of the
  # program brings the window system in.
  sd_links(links_platform ${ARG_NAME} platform)
  if(links_platform)
    if(NOT TARGET sd_scripted_user_restore)
      add_library(sd_scripted_user_restore OBJECT ${PROJECT_SOURCE_DIR}/tests/support/ScriptedUserRestore.cpp)
      target_include_directories(sd_scripted_user_restore PRIVATE ${PROJECT_SOURCE_DIR})
      target_link_libraries(sd_scripted_user_restore PRIVATE platform GTest::gtest)
      set_target_properties(sd_scripted_user_restore PROPERTIES UNITY_BUILD OFF)
      sd_test_code(sd_scripted_user_restore)
    endif()
    target_sources(${ARG_NAME} PRIVATE $<TARGET_OBJECTS:sd_scripted_user_restore>)
  endif()
  sd_test_code(${ARG_NAME})
  sd_test_pch(${ARG_NAME})
  target_compile_definitions(${ARG_NAME} PRIVATE
    SD_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    SD_BIN_DIR="${PROJECT_BINARY_DIR}/bin"
    SD_LIB_DIR="${PROJECT_BINARY_DIR}/lib")
  # Display tests keep one process per case: each case starts an X server of its own, and a process
  # keeps its connection to the first one it met.
  if(SD_TEST_SUITES AND NOT ARG_LABEL STREQUAL "display")
    # One test per suite, listed when ctest starts (cmake/GTestSuites.cmake).
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}_suites.cmake)
    file(WRITE ${include_file}
      "set(SD_SUITES_PROGRAM [==[${PROJECT_BINARY_DIR}/bin/${ARG_NAME}]==])\n"
      "set(SD_SUITES_LABEL ${ARG_LABEL})\n"
      "set(SD_SUITES_TIMEOUT ${ARG_TIMEOUT})\n"
      "set(SD_SUITES_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n"
      "set(SD_SUITES_WAITING [==[${ARG_WAITING_SUITES}]==])\n"
      "include([==[${PROJECT_SOURCE_DIR}/cmake/GTestSuites.cmake]==])\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
  else()
    # A display test mostly waits (a person's typing gaps, the X server): with scripts/test.sh's resource
    # file it takes a slot of the waiting kind, so that it runs beside the tests that keep the processors
    # busy (cmake/GTestSuites.cmake, tests/fuzz). Without a resource file ctest ignores both.
    if(ARG_LABEL STREQUAL "display")
      set(slot "waiting:1")
    else()
      set(slot "cpu:1")
    endif()
    gtest_discover_tests(${ARG_NAME}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT} RESOURCE_GROUPS ${slot})
  endif()
endfunction()
