# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64). The
# posix-threads variant gives the standard library its threads and mutexes, which GoogleTest
# may use; -static puts its runtime into each program, so an .exe runs on its own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BRENTHUSK_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BRENTHUSK_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRENTHUSK_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${BRENTHUSK_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BRENTHUSK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest runs the test programs under Wine when it is there.
find_program(BRENTHUSK_WINE wine)
if(BRENTHUSK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BRENTHUSK_WINE})
endif()
