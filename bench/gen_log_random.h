// The generator's random numbers: our own generator and distributions, since
// the standard library's distributions differ between implementations and a
// log must be rebuilt byte for byte anywhere from its command line.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

namespace genlog {

// xoshiro256** seeded through splitmix64.
class Rng {
  public:
    explicit Rng(std::uint64_t seed) {
        for (auto& word : s_) {
            seed += 0x9e3779b97f4a7c15ULL;
            std::uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
            word = z ^ (z >> 31);
        }
    }

    std::uint64_t next() {
        const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
        const std::uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = rotl(s_[3], 45);
        return result;
    }

    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

    // Uniform in [0, n); the tiny modulo bias does not matter here.
    std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : next() % n; }

    std::int64_t between(std::int64_t lo, std::int64_t hi) {
        return lo + static_cast<std::int64_t>(below(static_cast<std::uint64_t>(hi - lo + 1)));
    }

    bool chance(double p) { return unit() < p; }

  private:
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::array<std::uint64_t, 4> s_{};
};

// Picks an index from fixed weights.
class Weighted {
  public:
    explicit Weighted(std::vector<double> weights) : cdf_(weights.size()) {
        std::partial_sum(weights.begin(), weights.end(), cdf_.begin());
        for (auto& c : cdf_) {
            c /= cdf_.back();
        }
    }
    std::size_t pick(Rng& rng) const {
        const auto it = std::upper_bound(cdf_.begin(), cdf_.end(), rng.unit());
        return std::min(static_cast<std::size_t>(it - cdf_.begin()), cdf_.size() - 1);
    }

  private:
    std::vector<double> cdf_;
};

// Zipf-distributed pool indices, popularity falling as 1 / (rank + 40)^s so
// that even the busiest call holds a small share of a large log.
class Zipf {
  public:
    Zipf(std::int64_t size, double s) : cdf_(static_cast<std::size_t>(size)) {
        double sum = 0;
        for (std::size_t k = 0; k < cdf_.size(); ++k) {
            sum += std::pow(static_cast<double>(k) + 41.0, -s);
            cdf_[k] = sum;
        }
        for (auto& c : cdf_) {
            c /= sum;
        }
    }
    std::int64_t pick(Rng& rng) const {
        const auto it = std::upper_bound(cdf_.begin(), cdf_.end(), rng.unit());
        return std::min(static_cast<std::int64_t>(it - cdf_.begin()),
                        static_cast<std::int64_t>(cdf_.size()) - 1);
    }

  private:
    std::vector<double> cdf_;
};

}  // namespace genlog
