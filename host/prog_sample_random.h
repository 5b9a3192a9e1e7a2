// The sample generator's random numbers: splitmix64, so that a seed gives the
// same payroll with every compiler and standard library (the distributions
// of <random> differ between libraries).
#ifndef HOST_PROG_SAMPLE_RANDOM_H_
#define HOST_PROG_SAMPLE_RANDOM_H_

#include <cstdint>
#include <span>

namespace hostprog {

class SampleRng {
 public:
  // The generator of item `index` of `stream`: an item's data does not
  // depend on how many numbers the items before it drew.
  SampleRng(uint64_t seed, uint64_t stream, uint64_t index)
      : state_(mix(mix(seed ^ (stream * 0xD1B54A32D192ED03ull)) + index)) {}

  uint64_t next() { return mix(state_ += 0x9E3779B97F4A7C15ull); }
  // 0 <= result < n; n > 0.
  int64_t below(int64_t n) { return static_cast<int64_t>(next() % static_cast<uint64_t>(n)); }
  int64_t between(int64_t lo, int64_t hi) { return lo + below(hi - lo + 1); }
  // True `per_mille` times in a thousand.
  bool chance(int per_mille) { return below(1000) < per_mille; }
  double uniform(double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(next() >> 11) * 0x1.0p-53;
  }
  template <typename T>
  const T& pick(std::span<const T> items) {
    return items[below(static_cast<int64_t>(items.size()))];
  }

 private:
  static uint64_t mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint64_t state_;
};

}  // namespace hostprog

#endif  // HOST_PROG_SAMPLE_RANDOM_H_
