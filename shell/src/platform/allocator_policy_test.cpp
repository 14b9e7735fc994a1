#include "platform/allocator_policy.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace morvat {
namespace {

#if defined(M_MMAP_THRESHOLD) && !defined(__SANITIZE_ADDRESS__)
// The compiler may drop a malloc/free pair whose block nobody sees.
void* volatile seen;
void* kept(void* p) {
  seen = p;
  return p;
}

// Without the policy, freeing the 8 MiB block raises glibc's threshold above 2 MiB, and the
// 2 MiB block, once freed, would stay in the heap. With it, both live in mappings of their own.
TEST(AllocatorPolicy, FreedLargeBlocksLeaveTheProcess) {
  apply_allocator_policy();
  auto mapped = [] { return mallinfo2().hblkhd; };
  const size_t before = mapped();
  void* big = kept(std::malloc(8u << 20));
  ASSERT_NE(big, nullptr);
  std::free(big);
  EXPECT_EQ(mapped(), before);

  void* frame = kept(std::malloc(2u << 20));
  ASSERT_NE(frame, nullptr);
  EXPECT_GE(mapped(), before + (2u << 20)) << "a 2 MiB block came from the heap";
  std::free(frame);
  EXPECT_EQ(mapped(), before);
}
#endif

}  // namespace
}  // namespace morvat
