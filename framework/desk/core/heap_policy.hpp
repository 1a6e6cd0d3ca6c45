#pragma once

// How the C library's heap treats buffers of a few megabytes. By default glibc maps each one
// afresh and returns freed memory at the top of the heap to the system at once, so a stream of
// large messages (an installer handed down in pieces) pays for its page faults several times
// over in every piece. From the first such message on, the heap keeps them for reuse instead.

#include <cstddef>

namespace desk {

// The size from which a message counts as large.
inline constexpr std::size_t kLargeMessageBytes = 512 * 1024;

// Keeps buffers of up to 4 MiB in the heap and up to 8 MiB of freed memory for reuse. Once per
// process; any thread.
void keep_large_buffers();

// Hands the free pages of every heap arena back to the system: for the end of a burst of
// short-lived allocations, such as reading a program's description at start, whose holes would
// otherwise stay resident. Takes each arena's lock in turn; best called while little else runs.
void release_free_memory();

}  // namespace desk
