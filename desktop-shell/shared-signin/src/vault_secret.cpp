#include "shared_signin/vault_secret.hpp"

#include <libsecret/secret.h>

#include <cstring>
#include <memory>

#include "desk/glib/glib_ptr.hpp"

namespace shared_signin {

namespace {

using desk::glib::ErrorPtr;
using desk::glib::HashTablePtr;
using desk::glib::ObjectListPtr;
using desk::glib::ObjectPtr;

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

struct SecretValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

struct MainContextUnref {
    void operator()(GMainContext* context) const { g_main_context_unref(context); }
};
struct SourceDestroy {
    void operator()(GSource* source) const {
        g_source_destroy(source);
        g_source_unref(source);
    }
};

// The deadline of one store operation. The operation's asynchronous calls answer on a private
// main context, which only this call turns (so no other loop of the process runs meanwhile),
// and one timeout source on that context cancels every call still open when the Secret Service
// has not answered in time.
class StoreCall {
  public:
    StoreCall()
        : context_(g_main_context_new()),
          cancellable_(ObjectPtr<GCancellable>::adopt(g_cancellable_new())),
          timeout_(g_timeout_source_new(static_cast<guint>(
              std::chrono::duration_cast<std::chrono::milliseconds>(SECRET_SERVICE_TIMEOUT)
                  .count()))) {
        g_source_set_callback(timeout_.get(), on_deadline, cancellable_.get(), nullptr);
        g_source_attach(timeout_.get(), context_.get());
        g_main_context_push_thread_default(context_.get());
    }
    StoreCall(const StoreCall&) = delete;
    StoreCall& operator=(const StoreCall&) = delete;
    ~StoreCall() { g_main_context_pop_thread_default(context_.get()); }

    GCancellable* cancellable() const { return cancellable_.get(); }
    bool expired() const { return g_cancellable_is_cancelled(cancellable_.get()) != FALSE; }

    // Starts one asynchronous call with `start(callback, user_data)` and turns the private
    // context until it has answered; a cancelled call answers too, with its error.
    template <class Start>
    ObjectPtr<GAsyncResult> run(Start start) {
        GAsyncResult* answer = nullptr;
        start(on_ready, &answer);
        while (answer == nullptr) {
            g_main_context_iteration(context_.get(), TRUE);
        }
        return ObjectPtr<GAsyncResult>::adopt(answer);
    }

    desk::Unexpected<desk::Error> error(ErrorPtr& failure) const {
        if (expired()) {
            return desk::fail("the Secret Service did not answer in time");
        }
        const std::string text = failure.message();
        return desk::fail(text.empty() ? std::string("unknown error") : text);
    }

  private:
    static gboolean on_deadline(gpointer cancellable) {
        g_cancellable_cancel(static_cast<GCancellable*>(cancellable));
        return G_SOURCE_REMOVE;
    }
    static void on_ready(GObject*, GAsyncResult* result, gpointer slot) {
        *static_cast<GAsyncResult**>(slot) = G_ASYNC_RESULT(g_object_ref(result));
    }

    std::unique_ptr<GMainContext, MainContextUnref> context_;
    ObjectPtr<GCancellable> cancellable_;
    std::unique_ptr<GSource, SourceDestroy> timeout_;
};

// The process's Secret Service connection with an open session. libsecret makes it once and
// keeps it as the process's shared one, so every later call gets the same connection back.
desk::Result<ObjectPtr<SecretService>> connect_service(StoreCall& call) {
    auto answer = call.run([&](GAsyncReadyCallback ready, gpointer slot) {
        secret_service_get(SECRET_SERVICE_OPEN_SESSION, call.cancellable(), ready, slot);
    });
    ErrorPtr error;
    auto service =
        ObjectPtr<SecretService>::adopt(secret_service_get_finish(answer.get(), error.out()));
    if (!service) {
        return call.error(error);
    }
    return service;
}

class SecretServiceEntry final : public CredentialEntry {
  public:
    SecretServiceEntry(std::string service, std::string user)
        : service_(std::move(service)), user_(std::move(user)) {}

    desk::Result<std::optional<std::string>> get_secret() override {
        StoreCall call;
        auto service = connect_service(call);
        if (!service) {
            return desk::unexpected(std::move(service).error());
        }
        // Unlocks a locked item where the service can; an item that stays locked is an error,
        // not a missing record.
        auto found = find_items(
            call, service->get(),
            static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS));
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
        StoreCall call;
        auto service = connect_service(call);
        if (!service) {
            return desk::unexpected(std::move(service).error());
        }
        // Another program of the family may have stored the item under its own schema name;
        // the store's own replace would match on that name too and add a second item. So the
        // existing item's secret is replaced, and any duplicates are removed.
        auto found =
            find_items(call, service->get(),
                       static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK));
        if (!found) {
            return desk::unexpected(std::move(found).error());
        }
        ObjectListPtr items = std::move(found).value();
        SecretValuePtr value(
            secret_value_new(secret.data(), static_cast<gssize>(secret.size()), kTextType));
        ErrorPtr error;
        if (!items) {
            const HashTablePtr attributes = this->attributes();
            auto answer = call.run([&](GAsyncReadyCallback ready, gpointer slot) {
                secret_service_store(service->get(), &kSchema, attributes.get(),
                                     SECRET_COLLECTION_DEFAULT, kItemLabel, value.get(),
                                     call.cancellable(), ready, slot);
            });
            if (!secret_service_store_finish(service->get(), answer.get(), error.out())) {
                return call.error(error);
            }
            return {};
        }
        auto* item = static_cast<SecretItem*>(items->data);
        if (secret_item_get_locked(item)) {
            return desk::fail("the credential store is locked");
        }
        auto answer = call.run([&](GAsyncReadyCallback ready, gpointer slot) {
            secret_item_set_secret(item, value.get(), call.cancellable(), ready, slot);
        });
        if (!secret_item_set_secret_finish(item, answer.get(), error.out())) {
            return call.error(error);
        }
        for (GList* extra = items->next; extra != nullptr; extra = extra->next) {
            auto* duplicate = static_cast<SecretItem*>(extra->data);
            auto removed = call.run([&](GAsyncReadyCallback ready, gpointer slot) {
                secret_item_delete(duplicate, call.cancellable(), ready, slot);
            });
            if (!secret_item_delete_finish(duplicate, removed.get(), error.out())) {
                return call.error(error);
            }
        }
        return {};
    }

    desk::Result<DeleteOutcome> delete_credential() override {
        StoreCall call;
        auto service = connect_service(call);
        if (!service) {
            return desk::unexpected(std::move(service).error());
        }
        const HashTablePtr attributes = this->attributes();
        auto answer = call.run([&](GAsyncReadyCallback ready, gpointer slot) {
            secret_service_clear(service->get(), &kSchema, attributes.get(), call.cancellable(),
                                 ready, slot);
        });
        ErrorPtr error;
        const gboolean removed =
            secret_service_clear_finish(service->get(), answer.get(), error.out());
        if (error) {
            return call.error(error);
        }
        return removed ? DeleteOutcome::Removed : DeleteOutcome::WasAbsent;
    }

  private:
    // The record's items; an empty list when there is none.
    desk::Result<ObjectListPtr> find_items(StoreCall& call, SecretService* service,
                                           SecretSearchFlags flags) const {
        const HashTablePtr attributes = this->attributes();
        auto answer = call.run([&](GAsyncReadyCallback ready, gpointer slot) {
            secret_service_search(service, &kSchema, attributes.get(), flags, call.cancellable(),
                                  ready, slot);
        });
        ErrorPtr error;
        ObjectListPtr items(secret_service_search_finish(service, answer.get(), error.out()));
        if (error) {
            return call.error(error);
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
    StoreCall call;
    auto service = connect_service(call);
    if (!service) {
        return desk::unexpected(std::move(service).error());
    }
    return {};
}

std::unique_ptr<CredentialEntry> open_secret_service_entry(std::string service, std::string user) {
    return std::make_unique<SecretServiceEntry>(std::move(service), std::move(user));
}

}  // namespace shared_signin
