// The call census: which calls occur once and which more than once, in the
// order the run's lists keep them.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kmv {

class CallCensus {
  public:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // Counts one record of `call` (already upper-cased).
    void add(std::string_view call);

    std::uint32_t find(std::string_view call) const;
    bool isUnique(std::uint32_t id) const { return id != kNone && !repeated_[id]; }
    std::size_t uniqueCount() const { return names_.size() - repeatedOrder_.size(); }

    // Position of the call in the repeated-call list, or kNone.
    std::uint32_t repeatedIndex(std::uint32_t id) const {
        return id == kNone ? kNone : repeatedIndex_[id];
    }
    std::size_t repeatedCount() const { return repeatedOrder_.size(); }
    std::string_view repeatedCall(std::size_t index) const { return names_[repeatedOrder_[index]]; }

    std::vector<std::string> uniqueCalls() const;
    std::vector<std::string> repeatedCalls() const;

  private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept {
            return std::hash<std::string_view>{}(s);
        }
    };

    std::deque<std::string> names_;  // by id, in the order first seen
    std::vector<bool> repeated_;
    std::vector<std::uint32_t> repeatedIndex_;
    std::vector<std::uint32_t> repeatedOrder_;  // ids, in the order seen the second time
    std::unordered_map<std::string_view, std::uint32_t, Hash, std::equal_to<>> ids_;
};

}  // namespace kmv
