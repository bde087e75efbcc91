// The show's keys, messages and clock in the page.
#include <emscripten.h>

#include "platform/web/Web.h"

namespace velmora {

namespace {

EM_JS(int, PageTakeKey, (), { return Module.velmora.takeKey(); });
EM_JS(void, PageMessage, (const char* text, const char* caption),
      { Module.velmora.message(UTF8ToString(text), UTF8ToString(caption)); });
EM_JS(void, PageShowCursor, (int show), { Module.velmora.showCursor(!!show); });
EM_JS(void, PageShowStarted, (), { Module.velmora.showStarted(); });
EM_ASYNC_JS(void, PageIdle, (), { await Module.velmora.wait(2); });

}  // namespace

void TWebApplication::ProcessMessages() {
  // Takes every key the page has queued, stopping at the first 0, so a key code of 0 is never
  // passed on.
  for (int key = PageTakeKey(); key != 0; key = PageTakeKey()) {
    uint16_t code = uint16_t(key);
    // Without a handler the keys are still taken from the page, so they are dropped rather than
    // kept for later.
    if (OnKeyDown) OnKeyDown(code);
  }
}

void TWebApplication::MessageBox(const std::string& text, const std::string& caption) {
  PageMessage(text.c_str(), caption.c_str());
}

void TWebApplication::ShowCursor(bool show) { PageShowCursor(show ? 1 : 0); }

void TWebApplication::ShowWindow() { PageShowStarted(); }

// emscripten_get_now gives fractional milliseconds; the cast drops the fraction.
uint64_t TWebApplication::NowMs() const { return uint64_t(emscripten_get_now()); }

// The C++ call returns only once the page's wait promise has resolved.
void TWebApplication::WaitIdle() { PageIdle(); }

}  // namespace velmora
