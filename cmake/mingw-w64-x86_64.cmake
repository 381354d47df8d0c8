# Cross-compiling for 64-bit Windows with Debian's mingw-w64 compilers (the POSIX-threads flavour,
# for std::thread), the C++ runtime linked in, and wine, where installed, to run what was built
# (ctest included).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZANDREL_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZANDREL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZANDREL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZANDREL_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZANDREL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained executable: no libstdc++, libgcc or winpthread DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Wine is needed only for the tests (cmake/windows.cmake asks for it when they are built).
find_program(ZANDREL_WINE NAMES wine wine64)
if(ZANDREL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZANDREL_WINE})
endif()
