#include "platform/allocator_policy.hpp"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace morvat {

void apply_allocator_policy() {
#ifdef M_MMAP_THRESHOLD
  // Setting the threshold also switches off glibc's dynamic raising of it.
  (void)mallopt(M_MMAP_THRESHOLD, kLargeBlockThreshold);
#endif
}

}  // namespace morvat
