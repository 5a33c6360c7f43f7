# Small helpers shared by the subdirectories.

# vaxo_add_pytest(<name> <file>): registers one pytest file as one CTest test.
# The tests find the build through VAXO_BUILD_DIR and run as root in throw-away system roots.
function(vaxo_add_pytest name file)
  cmake_parse_arguments(ARG "" "TIMEOUT" "RESOURCE_LOCK;LABELS" ${ARGN})
  add_test(NAME ${name}
           COMMAND ${VAXO_PYTHON} -m pytest -q -p no:cacheprovider ${file}
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "VAXO_BUILD_DIR=${CMAKE_BINARY_DIR};PYTHONPATH=${PROJECT_SOURCE_DIR}/tests/support;PYTHONDONTWRITEBYTECODE=1")
  if(ARG_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  else()
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  endif()
  if(ARG_RESOURCE_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# vaxo_add_subdirectories(): adds every direct subfolder that has a CMakeLists.txt,
# so a new test or benchmark folder needs no edit of its parent.
function(vaxo_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# vaxo_add_pytest_folder([RESOURCE_LOCK lock] [TIMEOUT s]): registers every test_*.py of the
# current folder as one CTest test named <folder>.<file stem>.
function(vaxo_add_pytest_folder)
  cmake_parse_arguments(ARG "" "TIMEOUT" "RESOURCE_LOCK" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.py)
  foreach(file ${files})
    get_filename_component(stem ${file} NAME_WE)
    set(extra)
    if(ARG_TIMEOUT)
      list(APPEND extra TIMEOUT ${ARG_TIMEOUT})
    endif()
    if(ARG_RESOURCE_LOCK)
      list(APPEND extra RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
    endif()
    vaxo_add_pytest(${folder}.${stem} ${file} ${extra})
  endforeach()
endfunction()

# vaxo_add_gtest(<name> SOURCES ... LIBS ...): one GoogleTest program, its tests registered
# one by one with CTest.
include(GoogleTest)
find_package(GTest REQUIRED)
function(vaxo_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VAXO_TEST_BIN_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30
                       PROPERTIES ENVIRONMENT "VAXO_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()
