#include "shared_signin/vault.hpp"

#include "shared_signin/context.hpp"
#include "shared_signin/vault_secret.hpp"

namespace shared_signin {

desk::Result<void> connect_credential_store() {
    return connect_secret_service();
}

desk::Result<std::unique_ptr<CredentialEntry>> open_vault_entry(const SigninContext& context) {
    // Opening only names the entry; the store is first touched by get, set or delete.
    return open_secret_service_entry(context.service, context.user);
}

desk::Result<std::optional<SharedRecord>> load_record(const SigninContext& context) {
    auto entry = open_vault_entry(context);
    if (!entry) {
        return desk::unexpected(std::move(entry).error());
    }
    auto secret = (*entry)->get_secret();
    if (!secret) {
        return desk::unexpected(std::move(secret).error());
    }
    if (!secret->has_value()) {
        return std::optional<SharedRecord>{};
    }
    // A stored text that is not a valid record is no record; it stays until the next save or
    // delete.
    return read_record_text(**secret);
}

desk::Result<void> save_record(const SigninContext& context, std::string_view record_json) {
    auto entry = open_vault_entry(context);
    if (!entry) {
        return desk::unexpected(std::move(entry).error());
    }
    return (*entry)->set_secret(record_json);
}

desk::Result<void> delete_record(const SigninContext& context) {
    auto entry = open_vault_entry(context);
    if (!entry) {
        return desk::unexpected(std::move(entry).error());
    }
    auto removed = (*entry)->delete_credential();
    if (!removed) {
        return desk::unexpected(std::move(removed).error());
    }
    return {};
}

}  // namespace shared_signin
