# The libraries of the Windows build. FFTW, Dear ImGui and Google Benchmark come from the cache
# scripts/setup-windows-deps fills; GoogleTest is built here from the sources Debian ships.

set(KORVEL_WIN_DEPS_FFTW "" CACHE PATH "FFTW built for Windows (empty: from the deps cache)")
set(KORVEL_WIN_DEPS_IMGUI "" CACHE PATH "Dear ImGui built for Windows (empty: from the deps cache)")
set(KORVEL_WIN_DEPS_BENCHMARK "" CACHE PATH
  "Google Benchmark built for Windows (empty: from the deps cache)")

execute_process(
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/setup-windows-deps --print
  OUTPUT_VARIABLE cached
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "scripts/setup-windows-deps --print failed")
endif()
string(REPLACE "\n" ";" cached "${cached}")
foreach(entry IN LISTS cached)
  if(entry MATCHES "^([a-z]+)=(.+)$")
    string(TOUPPER ${CMAKE_MATCH_1} name)
    if(NOT KORVEL_WIN_DEPS_${name})
      set(KORVEL_WIN_DEPS_${name} ${CMAKE_MATCH_2})
    endif()
  endif()
endforeach()
foreach(name FFTW IMGUI BENCHMARK)
  if(NOT KORVEL_WIN_DEPS_${name} OR NOT EXISTS ${KORVEL_WIN_DEPS_${name}}/ok)
    message(FATAL_ERROR
      "The Windows build of ${name} is missing: run scripts/setup-windows-deps")
  endif()
endforeach()

add_library(fftw3f STATIC IMPORTED GLOBAL)
set_target_properties(fftw3f PROPERTIES
  IMPORTED_LOCATION ${KORVEL_WIN_DEPS_FFTW}/lib/libfftw3f.a
  INTERFACE_INCLUDE_DIRECTORIES ${KORVEL_WIN_DEPS_FFTW}/include)

# Laid out as Debian's libimgui-dev; stb's implementation is inside the library.
add_library(imgui_static STATIC IMPORTED GLOBAL)
set_target_properties(imgui_static PROPERTIES
  IMPORTED_LOCATION ${KORVEL_WIN_DEPS_IMGUI}/lib/libimgui.a
  INTERFACE_INCLUDE_DIRECTORIES
    "${KORVEL_WIN_DEPS_IMGUI}/include/imgui;${KORVEL_WIN_DEPS_IMGUI}/include")

set(benchmark_DIR ${KORVEL_WIN_DEPS_BENCHMARK}/lib/cmake/benchmark)

# GoogleTest from Debian's libgtest-dev sources, compiled with this toolchain.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
# Newer GoogleTest sources make these names themselves.
foreach(lib gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${lib})
    add_library(GTest::${lib} ALIAS ${lib})
  endif()
endforeach()

# nlohmann-json is headers alone: Debian's, through a directory holding only them (the rest of
# /usr/include is glibc's and must stay off the path).
set(debian_headers ${CMAKE_BINARY_DIR}/debian-headers)
file(MAKE_DIRECTORY ${debian_headers})
file(CREATE_LINK /usr/include/nlohmann ${debian_headers}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${debian_headers})
