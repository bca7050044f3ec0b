// The lengths of a work file's lines, kept so that the file can be read back
// without searching for its line ends.
#pragma once

#include <cstdint>
#include <limits>
#include <unordered_map>

#include "platform/huge_pages.h"

namespace kmv {

// Four bytes a line; the rare line of 4 GiB or more is kept aside.
class LineLengths {
  public:
    void push_back(std::uint64_t length) {
        if (length >= kLong) {
            long_.emplace(short_.size(), length);
            length = kLong;
        }
        short_.push_back(static_cast<std::uint32_t>(length));
    }
    std::uint64_t operator[](std::size_t line) const {
        const std::uint32_t length = short_[line];
        return length != kLong ? length : long_.at(line);
    }
    std::size_t size() const { return short_.size(); }
    // Gives the memory back.
    void release() {
        short_ = BigVector<std::uint32_t>();
        long_ = {};
    }

  private:
    static constexpr std::uint32_t kLong = std::numeric_limits<std::uint32_t>::max();
    BigVector<std::uint32_t> short_;
    std::unordered_map<std::size_t, std::uint64_t> long_;
};

}  // namespace kmv
