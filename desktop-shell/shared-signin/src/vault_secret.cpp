#include "shared_signin/vault_secret.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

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

// Cancels one store call when the Secret Service does not answer in time. The cancel comes from
// a helper thread, so it works inside libsecret's synchronous calls, which turn a main context
// of their own. (With its asynchronous calls one timeout source could do this, but libsecret
// 0.20 leaks a little with every item it makes asynchronously.)
class CallDeadline {
  public:
    CallDeadline() : cancellable_(ObjectPtr<GCancellable>::adopt(g_cancellable_new())) {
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
    ObjectPtr<GCancellable> cancellable_;
    std::mutex mutex_;
    std::condition_variable finished_cv_;
    bool finished_ = false;
    std::thread watcher_;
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
