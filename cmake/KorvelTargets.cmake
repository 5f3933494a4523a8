# Warnings and test registration shared by every target of the project.

function(korvel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# korvel_test(NAME SOURCES ... LIBS ...): one GoogleTest binary whose cases CTest lists one by one.
function(korvel_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  korvel_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(WIN32)
    # Listing the cases starts the binary under wine, which takes seconds when it starts cold.
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
endfunction()

# Every C++ file of the tree follows .clang-format.
find_program(CLANG_FORMAT clang-format)
if(CLANG_FORMAT)
  add_test(NAME clang_format
    COMMAND sh -c "git ls-files -z -- '*.h' '*.cpp' | xargs -0 -r '${CLANG_FORMAT}' --dry-run -Werror"
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
endif()

# korvel_place_fftw(TARGET): FFTW's code at a fixed place (fftw_placement.ld), for the programs
# that run the engine's transforms, so that their speed does not move with unrelated code. Only
# for those: a program that pulls in none of FFTW would get the section's padding alone, as a
# writable and executable segment.
function(korvel_place_fftw target)
  # The script is written for ELF; PE links take their own section order.
  if(WIN32)
    return()
  endif()
  set(script ${PROJECT_SOURCE_DIR}/cmake/fftw_placement.ld)
  target_link_options(${target} PRIVATE "LINKER:-T,${script}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()
