/*
 * Gathers one reference's duplicates into a single merge, then hands out the resulting edits once.
 */
#include "search/kept_confirmations.h"

namespace kmv {

void KeptConfirmations::duplicate(std::span<const std::string_view> records, std::size_t reference,
                                  std::size_t duplicate) {
    // A different reference restarts the merge, so its duplicates must arrive together.
    if (!open_ || reference_ != reference) {
        merge_.begin(records[reference]);
        open_ = true;
        reference_ = reference;
    }
    merge_.take(records[duplicate], duplicate);
}

std::span<const RecordEdit> KeptConfirmations::kept(std::size_t reference) {
    const bool mine = open_ && reference_ == reference;
    // Closed even on a mismatch, so asking again yields no edits.
    open_ = false;
    if (!mine) {
        return {};
    }
    merge_.finish(edits_, changes_);
    return edits_;
}

}  // namespace kmv
