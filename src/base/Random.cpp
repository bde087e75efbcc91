// Re-seeding of the show's random generator.
#include "base/Random.h"

#include <chrono>

namespace velmora {

void TRandom::Randomize() {
  if (FixedSeed) {
    // Mix seed and count so that consecutive scenes get unrelated streams.
    uint64_t x = (uint64_t(*FixedSeed) << 32) ^ (Reseeds++ * 0x9E3779B97F4A7C15ull);
    x ^= x >> 33; x *= 0xff51afd7ed558ccdull; x ^= x >> 33;
    Seed = uint32_t(x);
    return;
  }
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  Seed = uint32_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

}  // namespace velmora
