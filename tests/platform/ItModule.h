// A tiny but complete Impulse Tracker module, built in memory for tests and
// benchmarks: one order, one looped 16-bit sample, one 16-row pattern with
// four notes (about two seconds at speed 6, tempo 125).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace velmora::testing {

inline std::vector<uint8_t> MakeItModule() {
  constexpr uint32_t HeaderSize = 192, OrderCount = 2, SampleHeaderSize = 80, WaveLength = 64;
  std::vector<uint8_t> m(HeaderSize, 0);
  auto put16 = [&](size_t at, uint16_t v) { m[at] = uint8_t(v); m[at + 1] = uint8_t(v >> 8); };
  auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) m[at + i] = uint8_t(v >> (8 * i)); };
  auto add16 = [&](uint16_t v) { m.push_back(uint8_t(v)); m.push_back(uint8_t(v >> 8)); };
  auto add32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) m.push_back(uint8_t(v >> (8 * i))); };

  std::memcpy(&m[0], "IMPM", 4);
  std::memcpy(&m[4], "test", 4);
  put16(32, OrderCount);
  put16(34, 0);       // instruments: none, samples play directly
  put16(36, 1);       // samples
  put16(38, 1);       // patterns
  put16(40, 0x0214);  // made with / compatible with version 2.14
  put16(42, 0x0214);
  put16(44, 0x0009);  // stereo, linear slides
  m[48] = 128;        // global volume
  m[49] = 48;         // mix volume
  m[50] = 6;          // speed
  m[51] = 125;        // tempo
  m[52] = 128;        // stereo separation
  for (int c = 0; c < 64; ++c) {
    m[64 + c] = c < 4 ? 32 : 32 + 128;  // four centred channels, the rest off
    m[128 + c] = 64;
  }
  m.push_back(0);    // order 0: pattern 0
  m.push_back(255);  // end of song
  const size_t sampleTable = m.size();
  add32(0);
  const size_t patternTable = m.size();
  add32(0);

  const size_t sampleHeader = m.size();
  put32(sampleTable, uint32_t(sampleHeader));
  m.resize(m.size() + SampleHeaderSize, 0);
  std::memcpy(&m[sampleHeader], "IMPS", 4);
  m[sampleHeader + 17] = 64;    // global volume
  m[sampleHeader + 18] = 0x13;  // has data, 16-bit, looped
  m[sampleHeader + 19] = 64;    // default volume
  m[sampleHeader + 46] = 0x01;  // signed samples
  m[sampleHeader + 47] = 32;
  put32(sampleHeader + 48, WaveLength);
  put32(sampleHeader + 52, 0);           // loop start
  put32(sampleHeader + 56, WaveLength);  // loop end
  put32(sampleHeader + 60, 16744);       // C-5 plays one wave cycle at about 262 Hz

  const size_t pattern = m.size();
  put32(patternTable, uint32_t(pattern));
  std::vector<uint8_t> rows;
  const uint8_t notes[4] = {60, 64, 67, 72};
  for (int row = 0; row < 16; ++row) {
    if (row % 4 == 0) {
      rows.insert(rows.end(), {0x81, 0x03, notes[row / 4], 1});  // channel 1: note and sample 1
    }
    rows.push_back(0);  // end of row
  }
  add16(uint16_t(rows.size()));
  add16(16);
  add32(0);
  m.insert(m.end(), rows.begin(), rows.end());

  put32(sampleHeader + 72, uint32_t(m.size()));
  for (uint32_t i = 0; i < WaveLength; ++i) {
    const auto s = int16_t(std::lround(12000.0 * std::sin(2.0 * 3.14159265358979 * i / WaveLength)));
    add16(uint16_t(s));
  }
  return m;
}

// A module as a hostile file would make it: `count` sample table entries that
// all point at one sample header, which declares `length` samples with
// `flags` (0x01 has data, 0x02 16-bit, 0x04 stereo, 0x08 compressed) and is
// followed by a few bytes of data. Some kilobytes that ask for `count` x
// `length` samples.
inline std::vector<uint8_t> MakeGreedyItModule(uint32_t count, uint32_t length, uint8_t flags) {
  std::vector<uint8_t> m(192, 0);
  auto put16 = [&](size_t at, uint16_t v) { m[at] = uint8_t(v); m[at + 1] = uint8_t(v >> 8); };
  auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) m[at + i] = uint8_t(v >> (8 * i)); };
  std::memcpy(&m[0], "IMPM", 4);
  put16(32, 1);      // orders
  put16(36, uint16_t(count));
  put16(40, 0x0214);
  put16(42, 0x0214);
  m[48] = 128;
  m[50] = 6;
  m[51] = 125;
  m.push_back(255);  // order 0: end of song
  const size_t table = m.size();
  const size_t header = table + 4 * size_t(count);
  m.resize(header + 80 + 16, 0);
  for (uint32_t i = 0; i < count; ++i) put32(table + 4 * i, uint32_t(header));
  std::memcpy(&m[header], "IMPS", 4);
  m[header + 17] = 64;
  m[header + 18] = flags;
  m[header + 19] = 64;
  m[header + 46] = 0x01;
  put32(header + 48, length);
  put32(header + 60, 8363);
  put32(header + 72, uint32_t(header + 80));  // the data: 16 bytes, a compressed block of 14 bytes
  put16(header + 80, 14);
  return m;
}

inline bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // An empty vector may have no storage, and fwrite must not be given a null pointer.
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace velmora::testing
