#include "search/census.h"

namespace kmv {

void CallCensus::add(std::string_view call) {
    const auto found = ids_.find(call);
    if (found == ids_.end()) {
        const auto id = static_cast<std::uint32_t>(names_.size());
        names_.emplace_back(call);
        repeated_.push_back(false);
        repeatedIndex_.push_back(kNone);
        ids_.emplace(names_.back(), id);
        return;
    }
    const std::uint32_t id = found->second;
    if (!repeated_[id]) {
        repeated_[id] = true;
        repeatedIndex_[id] = static_cast<std::uint32_t>(repeatedOrder_.size());
        repeatedOrder_.push_back(id);
    }
}

std::uint32_t CallCensus::find(std::string_view call) const {
    const auto found = ids_.find(call);
    return found == ids_.end() ? kNone : found->second;
}

std::vector<std::string> CallCensus::uniqueCalls() const {
    std::vector<std::string> out;
    out.reserve(uniqueCount());
    for (std::size_t id = 0; id < names_.size(); ++id) {
        if (!repeated_[id]) {
            out.push_back(names_[id]);
        }
    }
    return out;
}

std::vector<std::string> CallCensus::repeatedCalls() const {
    std::vector<std::string> out;
    out.reserve(repeatedOrder_.size());
    for (const std::uint32_t id : repeatedOrder_) {
        out.push_back(names_[id]);
    }
    return out;
}

}  // namespace kmv
