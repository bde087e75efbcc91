// Frame timer ticks from the idle loop.
#include "platform/Timer.h"

#include <algorithm>

namespace velmora {

void TDXTimer::SetEnabled(bool enabled, uint64_t nowMs) {
  if (enabled == FEnabled) return;
  FEnabled = enabled;
  if (enabled) LastTick = nowMs;
}

void TDXTimer::Idle(uint64_t nowMs) {
  if (!FEnabled) return;
  const uint64_t elapsed = nowMs - LastTick;
  if (elapsed < uint64_t(FInterval)) return;
  LastTick = nowMs;
  const int32_t lag = int32_t(std::max<uint64_t>(elapsed / uint64_t(std::max(FInterval, 1)), 1));
  // A copy: the handler may detach itself while it runs.
  if (auto handler = OnTimer) handler(*this, lag);
}

}  // namespace velmora
