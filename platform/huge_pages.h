// Memory for the run's large tables, backed by huge pages where the system
// allows: a search touches them at random, and with ordinary pages most of
// those touches would also miss the address-translation cache.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <new>
#include <vector>

namespace kmv {

// Maps at least `bytes` of zeroed memory; sets `bytes` to what was mapped.
inline void* mapHugePages(std::size_t& bytes) {
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    bytes = (bytes + kHuge - 1) / kHuge * kHuge;
    void* block =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        throw std::bad_alloc();
    }
    ::madvise(block, bytes, MADV_HUGEPAGE);
    return block;
}

inline void unmapHugePages(void* block, std::size_t bytes) noexcept {
    if (block != nullptr) {
        ::munmap(block, bytes);
    }
}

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
        constexpr std::size_t kHuge = std::size_t{2} << 20;
        unmapHugePages(p, (bytes + kHuge - 1) / kHuge * kHuge);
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
