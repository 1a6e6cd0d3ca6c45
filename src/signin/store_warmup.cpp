#include "signin/store_warmup.hpp"

#include <future>
#include <mutex>
#include <optional>
#include <system_error>

#include "desk/core/guard.hpp"
#include "shared_signin/vault.hpp"
#include "signin/switch.hpp"

namespace talvo {
namespace {

std::mutex warm_up_mutex;
std::optional<std::shared_future<void>> warm_up;

void connect_once() {
    // Only a head start: the decision's own store call connects when this could not.
    desk::guarded("connect_once", [] { (void)shared_signin::connect_credential_store(); });
}

}  // namespace

void warm_up_signin_store() {
    if (!shared_signin_enabled()) {
        return;  // with the switch off the store is not touched at all
    }
    std::lock_guard lock(warm_up_mutex);
    if (warm_up) {
        return;
    }
    try {
        warm_up = std::async(std::launch::async, connect_once).share();
    } catch (const std::system_error&) {
        // No thread: the decision pays the connection itself.
    }
}

void wait_for_signin_store_warm_up() {
    std::optional<std::shared_future<void>> started;
    {
        std::lock_guard lock(warm_up_mutex);
        started = warm_up;
    }
    if (started) {
        started->wait();
    }
}

}  // namespace talvo
