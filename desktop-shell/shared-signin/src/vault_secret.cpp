#include "shared_signin/vault_secret.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "glib_handles.hpp"

namespace shared_signin {

namespace {

using detail::ErrorSlot;
using detail::GHashTablePtr;
using detail::GListOfObjectsPtr;
using detail::GObjectPtr;
using detail::SecretValuePtr;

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

// Cancels one store call when the Secret Service does not answer in time. The cancel comes from
// a helper thread, so it works whatever main context (if any) the calling thread runs.
class CallDeadline {
  public:
    CallDeadline() : cancellable_(g_cancellable_new()) {
        watcher_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            if (!finished_cv_.wait_for(lock, SECRET_SERVICE_TIMEOUT,
                                       [this] { return finished_; })) {
                g_cancellable_cancel(cancellable_.get());
            }
        });
    }
    CallDeadline(const CallDeadline&) = delete;
    CallDeadline& operator=(const CallDeadline&) = delete;
    ~CallDeadline() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        finished_cv_.notify_one();
        watcher_.join();
    }

    GCancellable* cancellable() const { return cancellable_.get(); }
    bool expired() const { return g_cancellable_is_cancelled(cancellable_.get()) != FALSE; }

  private:
    GObjectPtr<GCancellable> cancellable_;
    std::mutex mutex_;
    std::condition_variable finished_cv_;
    bool finished_ = false;
    std::thread watcher_;
};

desk::Unexpected<desk::Error> store_error(const ErrorSlot& error, const CallDeadline& deadline) {
    if (deadline.expired()) {
        return desk::fail("the Secret Service did not answer in time");
    }
    return desk::fail(error.text());
}

// The process's Secret Service connection with its session open. libsecret makes it once and
// keeps it as the process's shared one, so every later call gets the same connection back.
desk::Result<GObjectPtr<SecretService>> shared_service(const CallDeadline& deadline,
                                                       ErrorSlot& error) {
    GObjectPtr<SecretService> secret_service(
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, deadline.cancellable(), error.out()));
    if (!secret_service) {
        return store_error(error, deadline);
    }
    return secret_service;
}

class SecretServiceEntry final : public CredentialEntry {
  public:
    SecretServiceEntry(std::string service, std::string user)
        : service_(std::move(service)), user_(std::move(user)) {}

    desk::Result<std::optional<std::string>> get_secret() override {
        CallDeadline deadline;
        ErrorSlot error;
        // Unlocks a locked item where the service can; an item that stays locked is an error,
        // not a missing record.
        auto found = find_items(
            static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
            deadline, error);
        if (!found) {
            return desk::unexpected(std::move(found).error());
        }
        GListOfObjectsPtr items = std::move(found).value();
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
        const gchar* text = secret_value_get_text(value.get());
        if (text == nullptr) {
            return desk::fail("the stored secret is not text");
        }
        return std::optional<std::string>{std::string(text)};
    }

    desk::Result<void> set_secret(std::string_view secret) override {
        const std::string text(secret);
        CallDeadline deadline;
        ErrorSlot error;
        // Another program of the family may have stored the item under its own schema name;
        // the store's own replace would match on that name too and add a second item. So the
        // existing item's secret is replaced, and any duplicates are removed.
        auto found =
            find_items(static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK),
                       deadline, error);
        if (!found) {
            return desk::unexpected(std::move(found).error());
        }
        GListOfObjectsPtr items = std::move(found).value();
        if (!items) {
            const gboolean stored = secret_password_store_sync(
                &kSchema, SECRET_COLLECTION_DEFAULT, kItemLabel, text.c_str(),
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
        SecretValuePtr value(secret_value_new(text.c_str(), -1, "text/plain"));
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
        ErrorSlot error;
        const gboolean removed =
            secret_password_clear_sync(&kSchema, deadline.cancellable(), error.out(), "service",
                                       service_.c_str(), "username", user_.c_str(), nullptr);
        if (error.is_set()) {
            return store_error(error, deadline);
        }
        return removed ? DeleteOutcome::Removed : DeleteOutcome::WasAbsent;
    }

  private:
    // The record's items in the Secret Service; an empty list when there is none. The items
    // keep the service connection alive themselves.
    desk::Result<GListOfObjectsPtr> find_items(SecretSearchFlags flags, CallDeadline& deadline,
                                               ErrorSlot& error) const {
        auto secret_service = shared_service(deadline, error);
        if (!secret_service) {
            return desk::unexpected(std::move(secret_service).error());
        }
        GListOfObjectsPtr items(secret_service_search_sync(secret_service->get(), &kSchema,
                                                           attributes().get(), flags,
                                                           deadline.cancellable(), error.out()));
        if (error.is_set()) {
            return store_error(error, deadline);
        }
        return items;
    }

    GHashTablePtr attributes() const {
        return GHashTablePtr(secret_attributes_build(&kSchema, "service", service_.c_str(),
                                                     "username", user_.c_str(), nullptr));
    }

    std::string service_;
    std::string user_;
};

}  // namespace

desk::Result<void> connect_secret_service() {
    CallDeadline deadline;
    ErrorSlot error;
    auto secret_service = shared_service(deadline, error);
    if (!secret_service) {
        return desk::unexpected(std::move(secret_service).error());
    }
    return {};
}

std::unique_ptr<CredentialEntry> open_secret_service_entry(std::string service, std::string user) {
    return std::make_unique<SecretServiceEntry>(std::move(service), std::move(user));
}

}  // namespace shared_signin
