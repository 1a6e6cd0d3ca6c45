#include "signin/store_warmup.hpp"

#include <future>
#include <mutex>
#include <optional>
#include <system_error>

#include "desk/core/guard.hpp"
#include "shared_signin/context.hpp"
#include "shared_signin/vault.hpp"
#include "signin/switch.hpp"

namespace talvo {
namespace {

std::mutex warm_up_mutex;
std::optional<std::shared_future<void>> warm_up;

void read_store_once() {
    // Only a head start: the decision reads the store itself.
    desk::guarded("read_store_once", [&] {
        const auto context = shared_signin::make_signin_context();
        (void)shared_signin::load_record(context);
    });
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
        warm_up = std::async(std::launch::async, read_store_once).share();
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
