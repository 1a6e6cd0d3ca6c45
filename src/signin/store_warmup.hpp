#pragma once

// The first credential-store call of a process pays for the connection to the Secret Service
// and its session (about 10 ms). Made on its own thread while the web engine starts, that cost
// overlaps the rest of start-up instead of adding to the start-up decision, which waits for it
// before its first store call.

namespace talvo {

// Starts the warm-up once, only when the shared sign-in is on; does nothing when the thread
// cannot be started. It only connects: no item is searched, unlocked or read, so it needs no
// lock and a decision that finds the lock busy leaves the store untouched. Start it once the
// process environment no longer changes (the thread reads it).
void warm_up_signin_store();

// Waits for a warm-up that was started; returns at once otherwise.
void wait_for_signin_store_warm_up();

}  // namespace talvo
