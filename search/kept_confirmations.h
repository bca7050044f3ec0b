// Keeping the confirmations of removed copies: as pairing hands over each
// kept QSO after its duplicates, the kept QSO's edits are worked out from
// them, for the new log.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "adif/confirmations.h"

namespace kmv {

class KeptConfirmations {
  public:
    // `duplicate` repeats `reference`, both places among the call's `records`.
    void duplicate(std::span<const std::string_view> records, std::size_t reference,
                   std::size_t duplicate);
    // The edits to `reference`'s text, in text order: none when no duplicate
    // had a better confirmation. Valid until the next call.
    std::span<const RecordEdit> kept(std::size_t reference);

  private:
    ConfirmationMerge merge_;
    bool open_ = false;  // a kept QSO's duplicates are being taken
    std::size_t reference_ = 0;
    std::vector<RecordEdit> edits_;
    std::vector<ConfirmationChange> changes_;
};

}  // namespace kmv
