# CMake toolchain file: Windows x86-64 programs built with Debian's mingw-w64
# cross compilers (scripts/windows-deps.sh installs them and builds the
# libraries).
#
#   prefix=$(scripts/windows-deps.sh | tail -n1)
#   cmake -S . -B build-windows -DCMAKE_BUILD_TYPE=Release \
#         -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
#         -DVELMORA_WINDOWS_PREFIX="$prefix"
#
# VELMORA_WINDOWS_PREFIX (or the environment variable of that name) is the
# folder of static SDL2, libopenmpt, libpng and zlib that windows-deps.sh
# builds. find_library, find_path and find_package look there first, then in
# the cross compiler's own sysroot, never in the build machine's folders; and
# pkg-config reads only the prefix's lib/pkgconfig, so pkg_check_modules() can
# never pick up a Linux .pc file. The .pc files of that prefix carry all a
# static link needs in Libs, so IMPORTED_TARGET (which reads --libs, not
# --static) works as well as `pkg-config --static --libs`.
#
# Link flags: executables are linked with -static, which puts libstdc++,
# libgcc and winpthread into the .exe. The result imports Windows' own DLLs
# only (KERNEL32, msvcrt, USER32, GDI32, ...); check with
#   x86_64-w64-mingw32-objdump -p prog.exe | grep 'DLL Name'
# -static-libgcc -static-libstdc++ instead are not enough with the -posix
# compilers: a program with std::thread still imports libwinpthread-1.dll; and
# with libopenmpt.pc's -lstdc++ (there so that C programs link) that link
# fails outright, on symbols defined twice in libstdc++.a and libstdc++.dll.a.
#
# SDL: the sdl2.pc of that prefix has neither -Dmain=SDL_main nor -mwindows.
# Programs are console programs (stdout and stderr work), and main() links
# whether or not its file includes SDL.h (if it does, SDL.h renames it and
# libSDL2main, which the .pc lists, supplies the entry point). A program
# that wants no console window adds -mwindows itself (WIN32 in
# add_executable).

# CMake reads this file a second time as CMAKE_USER_MAKE_RULES_OVERRIDE (set
# below), after its Windows-GNU platform file, which would otherwise put the
# import libraries (.dll.a) first: only static libraries are wanted.
if(CMAKE_SYSTEM_SPECIFIC_INFORMATION_LOADED)
  set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
  return()
endif()

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELMORA_MINGW_TRIPLE x86_64-w64-mingw32)
# The -posix compilers: the default win32-thread ones of GCC 12 have no
# std::thread or std::mutex.
set(CMAKE_C_COMPILER ${VELMORA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELMORA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELMORA_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
if(NOT CMAKE_USER_MAKE_RULES_OVERRIDE)
  set(CMAKE_USER_MAKE_RULES_OVERRIDE "${CMAKE_CURRENT_LIST_FILE}")
endif()

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

if(NOT VELMORA_WINDOWS_PREFIX AND DEFINED ENV{VELMORA_WINDOWS_PREFIX})
  set(VELMORA_WINDOWS_PREFIX "$ENV{VELMORA_WINDOWS_PREFIX}")
endif()
# try_compile() projects read this file again: hand the prefix on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELMORA_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${VELMORA_MINGW_TRIPLE})
if(VELMORA_WINDOWS_PREFIX)
  if(NOT EXISTS "${VELMORA_WINDOWS_PREFIX}/lib/pkgconfig/sdl2.pc")
    message(FATAL_ERROR "VELMORA_WINDOWS_PREFIX=${VELMORA_WINDOWS_PREFIX} is not a "
      "prefix made by scripts/windows-deps.sh (no lib/pkgconfig/sdl2.pc there)")
  endif()
  list(PREPEND CMAKE_FIND_ROOT_PATH "${VELMORA_WINDOWS_PREFIX}")
  set(ENV{PKG_CONFIG_LIBDIR} "${VELMORA_WINDOWS_PREFIX}/lib/pkgconfig")
else()
  # No prefix (as when windows-deps.sh builds SDL with this file): the
  # sysroot's folder, which holds no Linux .pc file either.
  set(ENV{PKG_CONFIG_LIBDIR} "/usr/${VELMORA_MINGW_TRIPLE}/lib/pkgconfig")
endif()
# Setting an environment variable to "" removes it.
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
