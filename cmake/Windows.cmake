# The Windows build (mingw-w64, see cmake/mingw-w64-x86_64.cmake): one static
# velmora.exe of the window subsystem, so that a double-click opens no console
# window; started from a console it writes to that console (os::AttachConsoleOutput).
set_target_properties(velmora PROPERTIES WIN32_EXECUTABLE ON)
# SDL is told in the SDL backend that main() is the program's own.
target_compile_definitions(velmora_sdl PRIVATE SDL_MAIN_HANDLED)
# PeakResidentMiB's process counters.
target_link_libraries(velmora_os ${velmora_os_KIND} psapi)
# The unit tests run under Wine when ctest runs them on this machine.
find_program(VELMORA_WINE NAMES wine64 wine)
if(VELMORA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELMORA_WINE})
endif()
