#pragma once

// The first credential-store read of a process pays for the connection to the Secret Service
// (about 10 ms). Started early in start-up, on its own thread, that cost overlaps with the
// rest of start-up instead of adding to the start-up decision, which waits for it to finish.

namespace talvo {

// Starts the warm-up once, only when the shared sign-in is on; does nothing when the thread
// cannot be started. Reads the store without the lock and keeps nothing.
void warm_up_signin_store();

// Waits for a warm-up that was started; returns at once otherwise.
void wait_for_signin_store_warm_up();

}  // namespace talvo
