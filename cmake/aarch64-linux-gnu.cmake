# CMake toolchain file: 64-bit ARM Linux programs built with Debian's aarch64
# cross compilers against Debian's arm64 libraries, installed beside the build
# machine's own (scripts/arm64-deps.sh installs both).
#
#   cmake -S . -B build-arm64 -DCMAKE_BUILD_TYPE=Release \
#         -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake"
#
# The libraries and headers are where multiarch puts them
# (/usr/lib/aarch64-linux-gnu, /usr/include/aarch64-linux-gnu, /usr/include),
# which the cross compiler searches by itself. pkg-config is the arm64 one,
# which reads only the arm64 .pc files, so pkg_check_modules() cannot pick up
# a library of the build machine.
#
# Programs run here through qemu-user (CMAKE_CROSSCOMPILING_EMULATOR): the
# unit tests, their listing at build time, and the build step that writes the
# manual page. The machine has no binfmt entry for aarch64, so the emulator is
# always called by name.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for the arm64 libraries")

# The cross compiler's own folder and the multiarch folders under /: find_*
# looks in lib/aarch64-linux-gnu below each, never in the build machine's
# lib/x86_64-linux-gnu.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# After the multiarch install the emulator finds the arm64 loader and
# libraries in their usual places; no -L is needed.
find_program(VELMORA_QEMU_AARCH64 qemu-aarch64)
if(VELMORA_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELMORA_QEMU_AARCH64})
endif()
