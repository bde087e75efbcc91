// Headless application, display and audio output.
#include "platform/headless/Headless.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <utility>

namespace velmora {

namespace {

// Set from the signal handler; only a lock-free atomic store happens there.
std::atomic<bool> SignalledClose{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnCloseSignal(int) { SignalledClose.store(true); }

struct sigaction OldInt, OldTerm;

}  // namespace

THeadlessApplication::THeadlessApplication() {
  SignalledClose.store(false);
  struct sigaction sa {};
  sa.sa_handler = OnCloseSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  // A signal the caller chose to ignore (a background job's SIGINT, nohup)
  // stays ignored, as SDL does for the windowed show.
  for (auto [signal, old] : {std::pair{SIGINT, &OldInt}, std::pair{SIGTERM, &OldTerm}}) {
    sigaction(signal, nullptr, old);
    if (old->sa_handler != SIG_IGN) sigaction(signal, &sa, nullptr);
  }
}

THeadlessApplication::~THeadlessApplication() {
  sigaction(SIGINT, &OldInt, nullptr);
  sigaction(SIGTERM, &OldTerm, nullptr);
}

void THeadlessApplication::ProcessMessages() {
  while (!PendingKeys.empty()) {
    uint16_t key = PendingKeys.front();
    PendingKeys.pop_front();
    if (OnKeyDown) OnKeyDown(key);
  }
  const bool signalled = SignalledClose.exchange(false);
  if (signalled || CloseRequested) {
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
  Buffer.resize(frames * 2);
  Pull(Buffer.data(), frames);
}

}  // namespace velmora
