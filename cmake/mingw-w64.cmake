# Cross-compiles for 64-bit Windows with mingw-w64 (posix threads) and runs the results under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KORVEL_MINGW_HOST x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${KORVEL_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVEL_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVEL_MINGW_HOST}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KORVEL_MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Win64 GCC cannot align the stack beyond 16 bytes, so vector spills must not need it.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
# Fully static: otherwise the binaries import libwinpthread-1.dll and libstdc++ DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

get_filename_component(KORVEL_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVEL_WINE_RUN})
