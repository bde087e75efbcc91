# Installing on Linux and the Linux packages (included in native builds and
# in cross builds for Linux, such as cmake/aarch64-linux-gnu.cmake's).
#   cmake --install build --prefix DIR   bin/velmora, share/velmora/data, the
#                                        desktop entry, icon, manual page and
#                                        licence texts
#   cpack --config build/CPackConfig.cmake  velmora_VERSION_ARCH.deb and
#                                           velmora-VERSION-linux-PROCESSOR.tar.gz
# ARCH is Debian's name of the build's processor (amd64, arm64), PROCESSOR
# CMake's (x86_64, aarch64).
# The program finds share/velmora/data from bin/ (src/program/DataFolder.h).

set(velmora_docdir share/doc/velmora)

# The program goes to bin/, in the Debian package to games/ as Debian keeps
# games (CPack sets VELMORA_BINDIR for it, below); either way the data is in
# ../share/velmora/data from there.
install(CODE [[
  if(NOT VELMORA_BINDIR)
    set(VELMORA_BINDIR bin)
  endif()
]])
install(TARGETS velmora RUNTIME DESTINATION \${VELMORA_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/ DESTINATION share/velmora/data)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/linux/velmora.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/linux/velmora.png DESTINATION share/icons/hicolor/256x256/apps)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/packaging/linux/COPYING
              ${CMAKE_SOURCE_DIR}/packaging/linux/copyright DESTINATION ${velmora_docdir})
install(FILES ${CMAKE_SOURCE_DIR}/data/LICENSE DESTINATION ${velmora_docdir} RENAME data-LICENSE)
install(FILES ${CMAKE_SOURCE_DIR}/data/FONTS-LICENSE DESTINATION ${velmora_docdir} RENAME data-FONTS-LICENSE)

# The change log, compressed as Debian keeps it.
set(velmora_changelog ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${velmora_changelog}
  COMMAND sh -c "gzip -9nc \"$1\" >\"$2\"" sh ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${velmora_changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md
  COMMENT "Compressing the change log" VERBATIM)

# The manual page velmora(6), written by the program from the table of options
# that --help prints; a cross build's program runs through its emulator.
set(velmora_man ${CMAKE_BINARY_DIR}/velmora.6)
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "The manual page is written by the program itself: a cross build needs "
    "CMAKE_CROSSCOMPILING_EMULATOR (for aarch64 qemu-aarch64, which scripts/arm64-deps.sh installs)")
endif()
add_custom_command(OUTPUT ${velmora_man} ${velmora_man}.gz
  COMMAND sh -c "out=$1; shift; \"$@\" --man-page >\"$out\" && gzip -9nc \"$out\" >\"$out.gz\""
          sh ${velmora_man} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:velmora>
  DEPENDS velmora
  COMMENT "Writing the manual page velmora.6" VERBATIM)
add_custom_target(velmora_docs ALL DEPENDS ${velmora_man} ${velmora_changelog})
install(FILES ${velmora_man}.gz DESTINATION share/man/man6)
install(FILES ${velmora_changelog} DESTINATION ${velmora_docdir})

# The Debian package's lintian overrides, in that package alone.
install(CODE "
  if(VELMORA_DEB)
    file(INSTALL ${CMAKE_SOURCE_DIR}/packaging/linux/velmora.lintian-overrides
         DESTINATION \${CMAKE_INSTALL_PREFIX}/share/lintian/overrides RENAME velmora)
  endif()
")

# ---- packages ---------------------------------------------------------------
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velmora developers")
set(CPACK_PACKAGE_CONTACT "Velmora developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time audiovisual demo with tracker music")
set(CPACK_PACKAGE_DESCRIPTION
  "Velmora is a real-time audiovisual demo: a fixed show of five palette-effect
scenes (a plasma, a vector-letter scroller, a fractal zoom and more) played
to two tracker-music modules, drawn in a 320 x 200, 256-colour frame and
shown stretched in a window or over the whole screen. It can also run
headless, save frames and the music, and record the show to a video file.")
set(CPACK_PACKAGE_FILE_NAME velmora-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/packaging/linux/COPYING)

# Debian: the runtime libraries found by dpkg-shlibdeps (dpkg-dev).
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Velmora developers")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The package's architecture is the build's, not the build machine's (which is
# what CPack would name): Debian's name for CMake's processor.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
elseif(CMAKE_CROSSCOMPILING)
  message(FATAL_ERROR "No Debian architecture known for the processor ${CMAKE_SYSTEM_PROCESSOR}")
endif()

# What differs between the generators' install runs.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} [[
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_CUSTOM_INSTALL_VARIABLES VELMORA_BINDIR=games VELMORA_DEB=ON)
endif()
]])

# The tarball unpacks to one folder, velmora-VERSION-linux-PROCESSOR/, run as
# velmora-VERSION-linux-PROCESSOR/bin/velmora.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

include(CPack)
