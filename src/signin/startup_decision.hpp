#pragma once

#include <string>
#include <string_view>

namespace talvo {

// Why the start-up fell back to the page's own sign-in (for the log line only).
enum class StartReason { NoRecord, Refused, Offline, Busy, NoVault };

// "no-record", "refused", "offline", "busy", "no-vault".
std::string_view start_reason_word(StartReason reason);

// What the decision chose and the text of its one log line.
struct StartDecision {
    std::string address;
    std::string log_text;
};

// The decision without its log line; the lock is released when it returns.
StartDecision decide_start(const std::string& start_address);

// The address the main window opens first: a session hand-off address when a shared sign-in can
// be handed over, else a copy of `start_address`. Never fails; writes one sign-in log line.
std::string decide_start_address(const std::string& start_address);

}  // namespace talvo
