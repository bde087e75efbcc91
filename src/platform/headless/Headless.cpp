// Headless application, display and audio output.
#include "platform/headless/Headless.h"

#include <cstdio>

#include "platform/Os.h"
#include <utility>

namespace velmora {

// Posted keys go before the close request, so keys posted ahead of a close are still delivered.
void THeadlessApplication::ProcessMessages() {
  while (!PendingKeys.empty()) {
    uint16_t key = PendingKeys.front();
    PendingKeys.pop_front();
    if (OnKeyDown) OnKeyDown(key);
  }
  // Taking the request clears the signal flag, so one signal gives one OnCloseRequest. A signal
  // and a posted request together also give only one.
  const bool signalled = os::TCloseSignals::TakeCloseRequest();
  if (signalled || CloseRequested) {
    // Cleared before the handler runs, so a request the handler posts is seen by the next call.
    CloseRequested = false;
    if (OnCloseRequest) OnCloseRequest();
  }
}

void THeadlessApplication::MessageBox(const std::string& text, const std::string& caption) {
  if (caption.empty())
    std::fprintf(stderr, "%s\n", text.c_str());
  else
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
}

void THeadlessApplication::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  Left = left;
  Top = top;
  Width = width;
  Height = height;
}

bool THeadlessAudioOutput::Open(int32_t rate, TPull pull) {
  // A rate of zero or less, or an empty pull function, fails and keeps the earlier rate and
  // function.
  if (rate <= 0 || !pull) return false;
  FRate = rate;
  Pull = std::move(pull);
  return true;
}

void THeadlessAudioOutput::Close() {
  Pull = nullptr;
  FRate = 0;
}

void THeadlessAudioOutput::Render(size_t frames) {
  if (!Pull || frames == 0) return;
  // Two samples per frame (735 frames need 1470). The buffer is reused between calls and its
  // samples are thrown away.
  Buffer.resize(frames * 2);
  Pull(Buffer.data(), frames);
}

}  // namespace velmora
