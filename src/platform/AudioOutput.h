// Where the mixed music goes: a sound device, or nothing at all in a headless
// run. The output asks for sound by calling the pull function it was opened with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace velmora {

class TAudioOutput {
 public:
  // Fills `frames` frames of interleaved 16-bit stereo (left, right, left, ...).
  using TPull = std::function<void(int16_t* stereo, size_t frames)>;

  virtual ~TAudioOutput() = default;

  // Starts output at `rate` frames per second, 2 channels, 16-bit. From now on
  // `pull` may be called (on the output's own thread for a device) until Close
  // returns. False when no output can be opened.
  virtual bool Open(int32_t rate, TPull pull) = 0;
  // Stops output; once it returns, `pull` is not called any more. Harmless when
  // not open.
  virtual void Close() = 0;
};

}  // namespace velmora
