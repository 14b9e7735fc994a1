#pragma once
// How the C library's allocator gives memory back to the system, set once at process start.
//
// glibc serves a block of at least the mmap threshold with a mapping of its own, returned to
// the system on free, and raises that threshold to the size of each such block freed (up to
// 32 MiB). The engine's compositor allocates and frees frame-sized buffers on a display; once
// the threshold has climbed past them they come from the heap, whose freed middle is never
// given back: a few page changes left tens of MiB of free heap in the program. A fixed
// threshold keeps every large block in a mapping of its own, so a freed buffer leaves the
// process at once.
namespace morvat {

// The fixed threshold (bytes). Blocks below it come from the heap as usual.
inline constexpr int kLargeBlockThreshold = 512 * 1024;

// Fixes the threshold (and with it glibc's trim threshold at its default). Call before the
// process starts its threads; a no-op where the C library has no such setting.
void apply_allocator_policy();

}  // namespace morvat
