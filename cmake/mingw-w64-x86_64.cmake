# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 compilers, POSIX
# threads variant (std::thread and std::mutex over winpthreads).
#
#   -DOVK_WINDOWS_DEPS=<prefix>   the libraries scripts/windows-deps.sh built
#
# Programs are linked statically (libstdc++, libgcc, winpthreads and the
# libraries of the prefix), so they run from any folder with nothing beside
# them. CTest runs them through Wine (cmake/wine-test.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(OVK_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${OVK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OVK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${OVK_MINGW_TRIPLE}-windres)

# try_compile runs see the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES OVK_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${OVK_MINGW_TRIPLE})
if(OVK_WINDOWS_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${OVK_WINDOWS_DEPS})
  set(ENV{PKG_CONFIG_LIBDIR} ${OVK_WINDOWS_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
