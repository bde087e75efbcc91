// What the show needs of the window system: the per-frame processing of
// pending messages (key-down reaches the form there), closing the form, a
// modal message box, the screen size, window placement and the mouse cursor.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace velmora {

class TApplication {
 public:
  virtual ~TApplication() = default;

  std::string Title;

  // Handles every pending message once. A key press calls OnKeyDown with its
  // key code (27 for Escape); a close request (window manager, Alt+F4, SIGINT,
  // SIGTERM) calls OnCloseRequest.
  virtual void ProcessMessages() = 0;

  // Modal box with an OK button; returns when it is closed. Without a display
  // the text goes to standard error and the call returns at once.
  virtual void MessageBox(const std::string& text, const std::string& caption) = 0;

  virtual int32_t ScreenWidth() const = 0;
  virtual int32_t ScreenHeight() const = 0;
  // Places the window's client area (the display control fills it).
  virtual void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) = 0;
  // One hide or show request to the system.
  virtual void ShowCursor(bool show) = 0;
  // Makes the window visible; the display control initialises on first showing.
  virtual void ShowWindow() = 0;
  // Milliseconds of a monotonic clock (the frame timer's clock).
  virtual uint64_t NowMs() const = 0;
  // Blocks briefly while idle (nothing to do but wait for the next timer tick).
  virtual void WaitIdle() {}
  // True when a close request waits for the next ProcessMessages, which still
  // gets it. Long start-up work asks this to stop early.
  virtual bool CloseRequestWaiting() { return false; }

  std::function<void(uint16_t& Key)> OnKeyDown;
  std::function<void()> OnCloseRequest;
};

}  // namespace velmora
