# Cross-builds the Windows (64-bit) programs with MinGW-w64's posix-thread
# g++: std::thread and std::filesystem need the posix thread model.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KMV_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KMV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KMV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KMV_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KMV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Built programs run under Wine here (test discovery, tools run at build time).
find_program(KMV_WINE wine)
if(KMV_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KMV_WINE})
endif()
