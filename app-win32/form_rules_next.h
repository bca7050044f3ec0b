// Window rules that belong with form_rules.h: the Qt window keeps the same
// ones inline in app/Unit1.cpp (kEventsEvery; TForm1::progress* and
// showProgress), until both windows take them from one place.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>

namespace kmv::form {

// Handling events after every line of a large log would cost more than the
// search itself; this often is enough to repaint and to see Break promptly.
inline constexpr std::chrono::milliseconds kEventsEvery{15};

// The progress bar as a run drives it: 64-bit positions that never leave the
// range, and how a bar control that holds ints shows them.
class ProgressModel {
  public:
    struct Shown {
        int maximum;
        int value;
    };

    void setMaximum(std::int64_t maximum) {
        maximum_ = std::max<std::int64_t>(maximum, 0);
        position_ = std::min(position_, maximum_);
    }
    void setPosition(std::int64_t position) {
        position_ = std::clamp<std::int64_t>(position, 0, maximum_);
    }
    // A step past the maximum leaves the bar full.
    void step() {
        if (position_ < maximum_) {
            ++position_;
        }
    }
    std::int64_t maximum() const { return maximum_; }
    std::int64_t position() const { return position_; }

    // The range and value to give a bar control. An empty range shows as an
    // empty bar (some controls animate a range of 0 as "busy"); a range past
    // the int limit is scaled down.
    Shown shown() const {
        if (maximum_ <= 0) {
            return {1, 0};
        }
        constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();
        if (maximum_ <= kIntMax) {
            return {static_cast<int>(maximum_), static_cast<int>(position_)};
        }
        return {static_cast<int>(kIntMax),
                static_cast<int>(static_cast<long double>(position_) * kIntMax /
                                 static_cast<long double>(maximum_))};
    }

  private:
    std::int64_t maximum_ = 100;
    std::int64_t position_ = 0;
};

}  // namespace kmv::form
