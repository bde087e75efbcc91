// The show's window and its messages through SDL.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "platform/sdl/Sdl.h"

namespace velmora {

namespace {

// Windows-style key codes for the keys a show may care about; 0 for the rest.
uint16_t KeyCodeOf(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return uint16_t('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return uint16_t('0' + (key - SDLK_0));
  if (key >= SDLK_F1 && key <= SDLK_F12) return uint16_t(112 + (key - SDLK_F1));
  switch (key) {
    case SDLK_ESCAPE: return 27;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 13;
    case SDLK_SPACE: return 32;
    case SDLK_TAB: return 9;
    case SDLK_BACKSPACE: return 8;
    case SDLK_LEFT: return 37;
    case SDLK_UP: return 38;
    case SDLK_RIGHT: return 39;
    case SDLK_DOWN: return 40;
    default: return 0;
  }
}

// Video drivers that show nothing. SDL falls back to "offscreen" when there is
// no display server; "dummy" and "evdev" (the dummy with console input) are
// only started on request.
bool ShowsNothing(const std::string& driver) {
  for (const char* name : {"offscreen", "dummy", "evdev"})
    if (SDL_strcasecmp(driver.c_str(), name) == 0) return true;
  return false;
}

// Whether SDL_VIDEODRIVER (a comma-separated list, as SDL reads it) names the driver.
bool DriverRequested(const std::string& driver) {
  const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if (!hint) return false;
  const std::string list = hint;
  for (size_t start = 0; start <= list.size();) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    if (SDL_strcasecmp(list.substr(start, end - start).c_str(), driver.c_str()) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

TSdlApplication::TSdlApplication(const std::string& caption, bool fullscreen) : Fullscreen(fullscreen) {
  // SIGINT, SIGTERM and SIGHUP are the program's close signals (below), not
  // SDL's quit events.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // SDL's video starts when it finds a display (or a driver it was told to use).
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    const std::string why = SDL_GetError();
    SDL_Quit();
    throw TNoDisplayError("no display found: cannot start the video system (" + why + ")");
  }
  // On a driver that shows nothing the show would play for minutes with no
  // window and no word.
  const char* current = SDL_GetCurrentVideoDriver();
  const std::string driver = current ? current : "";
  if (ShowsNothing(driver) && !DriverRequested(driver)) {
    SDL_Quit();
    throw TNoDisplayError("no display found: SDL could only start its \"" + driver +
                          "\" video driver, which shows nothing");
  }
  FWindow = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, DesignWidth,
                             DesignHeight, SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_HIDDEN);
  if (!FWindow) {
    const std::string why = SDL_GetError();
    SDL_Quit();
    throw std::runtime_error("cannot create the window: " + why);
  }
  CloseSignals = std::make_unique<os::TCloseSignals>();
}

TSdlApplication::~TSdlApplication() {
  CloseSignals.reset();
  if (FWindow) SDL_DestroyWindow(FWindow);
  SDL_Quit();
}

void TSdlApplication::ProcessMessages() {
  bool closeRequested = false;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        closeRequested = true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) closeRequested = true;
        break;
      case SDL_KEYDOWN:
        if (uint16_t key = KeyCodeOf(e.key.keysym.sym); key != 0 && OnKeyDown) OnKeyDown(key);
        break;
      default:
        break;
    }
  }
  if (os::TCloseSignals::TakeCloseRequest()) closeRequested = true;
  if (closeRequested && OnCloseRequest) OnCloseRequest();
}

bool TSdlApplication::CloseRequestWaiting() {
  if (os::TCloseSignals::CloseRequestWaiting()) return true;
  SDL_PumpEvents();
  return SDL_HasEvent(SDL_QUIT) == SDL_TRUE;
}

void TSdlApplication::MessageBox(const std::string& text, const std::string& caption) {
  SDL_Window* parent = Shown ? FWindow : nullptr;
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption.c_str(), text.c_str(), parent) != 0) {
    if (caption.empty())
      std::fprintf(stderr, "%s\n", text.c_str());
    else
      std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
  }
}

int32_t TSdlApplication::ScreenWidth() const {
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(std::max(SDL_GetWindowDisplayIndex(FWindow), 0), &mode) != 0) return DesignWidth;
  return mode.w;
}

int32_t TSdlApplication::ScreenHeight() const {
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(std::max(SDL_GetWindowDisplayIndex(FWindow), 0), &mode) != 0) return DesignHeight;
  return mode.h;
}

void TSdlApplication::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  SDL_SetWindowPosition(FWindow, left, top);
  SDL_SetWindowSize(FWindow, std::max(width, 1), std::max(height, 1));
}

void TSdlApplication::ShowCursor(bool show) { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

void TSdlApplication::ShowWindow() {
  if (Fullscreen) {
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(FWindow, &x, &y);
    SDL_GetWindowSize(FWindow, &w, &h);
    if (x == 0 && y == 0 && w == ScreenWidth() && h == ScreenHeight())
      SDL_SetWindowFullscreen(FWindow, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  SDL_ShowWindow(FWindow);
  SDL_RaiseWindow(FWindow);
  Shown = true;
}

uint64_t TSdlApplication::NowMs() const { return SDL_GetTicks64(); }

void TSdlApplication::WaitIdle() { SDL_Delay(1); }

}  // namespace velmora
