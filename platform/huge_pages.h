// Memory for the run's large tables, backed by huge pages where the system
// allows: a search touches them at random, and with ordinary pages most of
// those touches would also miss the address-translation cache. (Windows gives
// large pages only to accounts with a special privilege: there the tables
// take plain pages straight from the system.)
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace kmv {

inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// `bytes` rounded up to whole huge pages.
inline constexpr std::size_t hugePageRound(std::size_t bytes) {
    return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

// Maps at least `bytes` of zeroed memory; sets `bytes` to what was mapped.
// Throws std::bad_alloc when the system has none.
void* mapHugePages(std::size_t& bytes);
// Gives back a block of mapHugePages with the size that it set.
void unmapHugePages(void* block, std::size_t bytes) noexcept;

// An allocator for std::vector that puts large arrays on huge pages.
template <class T>
struct HugePageAllocator {
    using value_type = T;
    static constexpr std::size_t kLarge = std::size_t{1} << 20;

    HugePageAllocator() = default;
    template <class U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        std::size_t bytes = n * sizeof(T);
        if (bytes < kLarge) {
            return static_cast<T*>(::operator new(bytes));
        }
        return static_cast<T*>(mapHugePages(bytes));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        std::size_t bytes = n * sizeof(T);
        if (bytes < kLarge) {
            ::operator delete(p);
            return;
        }
        unmapHugePages(p, hugePageRound(bytes));
    }
    template <class U>
    bool operator==(const HugePageAllocator<U>&) const noexcept {
        return true;
    }
};

// A vector that may grow large: past a MiB it lives on huge pages, which
// also spares the page faults of filling it (a fault per 4 KiB is slow).
template <class T>
using BigVector = std::vector<T, HugePageAllocator<T>>;

}  // namespace kmv
