#include "shared_signin/vault_secret.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <libsecret/secret.h>

#include <cstring>

#include "desk/glib/glib_ptr.hpp"

namespace shared_signin {

namespace {

using desk::glib::ErrorPtr;
using desk::glib::HashTablePtr;
using desk::glib::ObjectListPtr;
using desk::glib::ObjectPtr;

struct SecretValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// Matched by its attributes only, so every program of the family finds the same item whatever
// schema name it stores.
const SecretSchema kSchema = {"ir.talvo.desktop.SharedSignin",
                              SECRET_SCHEMA_DONT_MATCH_NAME,
                              {
                                  {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                              },
                              0,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr};

constexpr char kItemLabel[] = "Talvo desktop shared sign-in";
constexpr char kTextType[] = "text/plain";

// The one timer of the process's store calls: a single thread that cancels each call still open
// at its deadline, and ends once none is open. The cancel comes from another thread so that it
// works inside libsecret's synchronous calls, which turn a main context of their own. (With its
// asynchronous calls one timeout source could do this, but libsecret 0.20 leaks a little with
// every item it makes asynchronously.)
class DeadlineTimer {
  public:
    using Clock = std::chrono::steady_clock;

    // Never destroyed: a store call may still be open on another thread while the process
    // exits, and it disarms its deadline when it ends.
    static DeadlineTimer& instance() {
        static DeadlineTimer* const timer = new DeadlineTimer;
        return *timer;
    }

    // Cancels `cancellable` at `when` unless disarmed first.
    std::uint64_t arm(GCancellable* cancellable, Clock::time_point when) {
        std::lock_guard lock(mutex_);
        const std::uint64_t id = ++last_id_;
        armed_.emplace(std::make_pair(when, id),
                       ObjectPtr<GCancellable>::adopt(G_CANCELLABLE(g_object_ref(cancellable))));
        if (!running_) {
            // A thread that found nothing armed has ended, or is about to: it needs the lock
            // no more.
            if (thread_.joinable()) {
                thread_.join();
            }
            thread_ = std::thread([this] { run(); });
            running_ = true;
        }
        changed_.notify_one();
        return id;
    }

    void disarm(std::uint64_t id, Clock::time_point when) {
        std::lock_guard lock(mutex_);
        armed_.erase(std::make_pair(when, id));
        changed_.notify_one();
    }

  private:
    DeadlineTimer() = default;

    void run() {
        std::unique_lock lock(mutex_);
        while (!armed_.empty()) {
            const auto first = armed_.begin();
            // A copy: the entry may be disarmed while the wait has let go of the lock.
            const Clock::time_point when = first->first.first;
            if (Clock::now() < when) {
                changed_.wait_until(lock, when);
                continue;
            }
            g_cancellable_cancel(first->second.get());
            armed_.erase(first);
        }
        running_ = false;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::pair<Clock::time_point, std::uint64_t>, ObjectPtr<GCancellable>> armed_;
    std::uint64_t last_id_ = 0;
    bool running_ = false;
    std::thread thread_;
};

// One store call's deadline, SECRET_SERVICE_TIMEOUT from its start.
class CallDeadline {
  public:
    CallDeadline()
        : cancellable_(ObjectPtr<GCancellable>::adopt(g_cancellable_new())),
          when_(DeadlineTimer::Clock::now() +
                std::chrono::duration_cast<DeadlineTimer::Clock::duration>(SECRET_SERVICE_TIMEOUT)),
          id_(DeadlineTimer::instance().arm(cancellable_.get(), when_)) {}
    CallDeadline(const CallDeadline&) = delete;
    CallDeadline& operator=(const CallDeadline&) = delete;
    ~CallDeadline() { DeadlineTimer::instance().disarm(id_, when_); }

    GCancellable* cancellable() const { return cancellable_.get(); }
    bool expired() const { return g_cancellable_is_cancelled(cancellable_.get()) != FALSE; }

  private:
    ObjectPtr<GCancellable> cancellable_;
    DeadlineTimer::Clock::time_point when_;
    std::uint64_t id_;
};

desk::Unexpected<desk::Error> store_error(ErrorPtr& error, const CallDeadline& deadline) {
    if (deadline.expired()) {
        return desk::fail("the Secret Service did not answer in time");
    }
    const std::string text = error.message();
    return desk::fail(text.empty() ? std::string("unknown error") : text);
}

class SecretServiceEntry final : public CredentialEntry {
  public:
    SecretServiceEntry(std::string service, std::string user)
        : service_(std::move(service)), user_(std::move(user)) {}

    desk::Result<std::optional<std::string>> get_secret() override {
        CallDeadline deadline;
        ErrorPtr error;
        // Unlocks a locked item where the service can; an item that stays locked is an error,
        // not a missing record.
        auto found = find_items(
            static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
            deadline, error);
        if (!found) {
            return desk::unexpected(std::move(found).error());
        }
        ObjectListPtr items = std::move(found).value();
        if (!items) {
            return std::optional<std::string>{};
        }
        auto* item = static_cast<SecretItem*>(items->data);
        if (secret_item_get_locked(item)) {
            return desk::fail("the credential store is locked");
        }
        SecretValuePtr value(secret_item_get_secret(item));
        if (!value) {
            return desk::fail("the credential store gave no secret");
        }
        const gchar* content_type = secret_value_get_content_type(value.get());
        if (content_type == nullptr || std::strcmp(content_type, kTextType) != 0) {
            return desk::fail("the stored secret is not text");
        }
        // With its length: a NUL inside the stored text is part of it, not its end.
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        return std::optional<std::string>{std::string(bytes, length)};
    }

    desk::Result<void> set_secret(std::string_view secret) override {
        CallDeadline deadline;
        ErrorPtr error;
        // Another program of the family may have stored the item under its own schema name;
        // the store's own replace would match on that name too and add a second item. So the
        // existing item's secret is replaced, and any duplicates are removed.
        auto found =
            find_items(static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK),
                       deadline, error);
        if (!found) {
            return desk::unexpected(std::move(found).error());
        }
        ObjectListPtr items = std::move(found).value();
        // With its length, so that nothing after a NUL is lost.
        SecretValuePtr value(
            secret_value_new(secret.data(), static_cast<gssize>(secret.size()), kTextType));
        if (!items) {
            const gboolean stored = secret_password_store_binary_sync(
                &kSchema, SECRET_COLLECTION_DEFAULT, kItemLabel, value.get(),
                deadline.cancellable(), error.out(), "service", service_.c_str(), "username",
                user_.c_str(), nullptr);
            if (!stored) {
                return store_error(error, deadline);
            }
            return {};
        }
        auto* item = static_cast<SecretItem*>(items->data);
        if (secret_item_get_locked(item)) {
            return desk::fail("the credential store is locked");
        }
        if (!secret_item_set_secret_sync(item, value.get(), deadline.cancellable(), error.out())) {
            return store_error(error, deadline);
        }
        for (GList* extra = items->next; extra != nullptr; extra = extra->next) {
            if (!secret_item_delete_sync(static_cast<SecretItem*>(extra->data),
                                         deadline.cancellable(), error.out())) {
                return store_error(error, deadline);
            }
        }
        return {};
    }

    desk::Result<DeleteOutcome> delete_credential() override {
        CallDeadline deadline;
        ErrorPtr error;
        const gboolean removed =
            secret_password_clear_sync(&kSchema, deadline.cancellable(), error.out(), "service",
                                       service_.c_str(), "username", user_.c_str(), nullptr);
        if (error) {
            return store_error(error, deadline);
        }
        return removed ? DeleteOutcome::Removed : DeleteOutcome::WasAbsent;
    }

  private:
    // The record's items in the Secret Service; an empty list when there is none. The items
    // keep the service connection alive themselves.
    desk::Result<ObjectListPtr> find_items(SecretSearchFlags flags, CallDeadline& deadline,
                                           ErrorPtr& error) const {
        auto secret_service = ObjectPtr<SecretService>::adopt(secret_service_get_sync(
            SECRET_SERVICE_OPEN_SESSION, deadline.cancellable(), error.out()));
        if (!secret_service) {
            return store_error(error, deadline);
        }
        ObjectListPtr items(secret_service_search_sync(secret_service.get(), &kSchema,
                                                       attributes().get(), flags,
                                                       deadline.cancellable(), error.out()));
        if (error) {
            return store_error(error, deadline);
        }
        return items;
    }

    HashTablePtr attributes() const {
        return HashTablePtr(secret_attributes_build(&kSchema, "service", service_.c_str(),
                                                    "username", user_.c_str(), nullptr));
    }

    std::string service_;
    std::string user_;
};

}  // namespace

desk::Result<void> connect_secret_service() {
    // libsecret keeps the connection as the process's shared one: later calls get it back.
    CallDeadline deadline;
    ErrorPtr error;
    auto secret_service = ObjectPtr<SecretService>::adopt(
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, deadline.cancellable(), error.out()));
    if (!secret_service) {
        return store_error(error, deadline);
    }
    return {};
}

std::unique_ptr<CredentialEntry> open_secret_service_entry(std::string service, std::string user) {
    return std::make_unique<SecretServiceEntry>(std::move(service), std::move(user));
}

}  // namespace shared_signin
