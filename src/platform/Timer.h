// The frame timer: ticked from the application's idle loop. A tick comes at the
// first idle moment at least Interval milliseconds after the last one.
#pragma once

#include <cstdint>
#include <functional>

namespace velmora {

class TDXTimer final {
 public:
  // Stores the larger of the value and 0.
  void SetInterval(int32_t ms) { FInterval = ms < 0 ? 0 : ms; }
  int32_t Interval() const { return FInterval; }

  // Enabling starts the ticks and sets the last tick to now (milliseconds of
  // the caller's clock); writing the current value does nothing.
  void SetEnabled(bool enabled, uint64_t nowMs);
  bool Enabled() const { return FEnabled; }

  // Called from the idle loop with the current time in milliseconds. Calls
  // OnTimer(LagCount) when at least Interval ms have passed since the last tick.
  void Idle(uint64_t nowMs);

  // (Sender is the timer itself; LagCount = elapsed ms div interval, at least 1.)
  std::function<void(TDXTimer& Sender, int32_t LagCount)> OnTimer;

 private:
  int32_t FInterval = 20;
  bool FEnabled = false;
  uint64_t LastTick = 0;
};

}  // namespace velmora
