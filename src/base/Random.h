// The show's single pseudo-random generator: a 32-bit linear congruential
// generator, re-seeded at every scene set-up. With a fixed seed every re-seed
// is derived from that seed and the number of re-seeds so far, so two runs
// with the same seed draw the same numbers.
#pragma once

#include <cstdint>
#include <optional>

namespace velmora {

class TRandom final {
 public:
  // Seed := Seed * Multiplier + Increment (mod 2^32) before every draw.
  static constexpr uint32_t Multiplier = 0x08088405u;
  static constexpr uint32_t Increment = 1u;

  // Uniform integer 0 .. n - 1; 0 when n <= 0.
  int32_t Random(int32_t n) {
    Seed = Seed * Multiplier + Increment;
    if (n <= 0) return 0;
    return int32_t((uint64_t(Seed) * uint32_t(n)) >> 32);
  }

  // Re-seed from the clock, or from the fixed seed and the re-seed count.
  void Randomize();

  void SetFixedSeed(std::optional<uint32_t> seed) { FixedSeed = seed; Reseeds = 0; }

  uint32_t Seed = 0;

 private:
  std::optional<uint32_t> FixedSeed;
  uint32_t Reseeds = 0;
};

}  // namespace velmora
