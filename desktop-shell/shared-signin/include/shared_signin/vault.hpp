#pragma once

// The credential-store entry that holds the shared record: one entry addressed by service and
// account, whose secret is the record's JSON text. Store failures are texts that no caller shows;
// "no such entry" is kept apart from them.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "desk/core/result.hpp"
#include "shared_signin/record.hpp"

namespace shared_signin {

struct SigninContext;

enum class DeleteOutcome { Removed, WasAbsent };

// The small interface every credential-store backend implements.
class CredentialEntry {
  public:
    virtual ~CredentialEntry() = default;

    // The secret, nothing when the store has no such entry, or the store's error.
    virtual desk::Result<std::optional<std::string>> get_secret() = 0;
    // Creates the entry or replaces its secret.
    virtual desk::Result<void> set_secret(std::string_view secret) = 0;
    virtual desk::Result<DeleteOutcome> delete_credential() = 0;
};

// Opens this process's connection to the credential store ahead of its first use, so that the
// first store call does not pay for it. It searches, unlocks, reads and changes nothing, so it
// may run without the device lock and can never raise an unlock prompt.
desk::Result<void> connect_credential_store();

// Opens the entry for the context's service and user; makes no change in the store.
desk::Result<std::unique_ptr<CredentialEntry>> open_vault_entry(const SigninContext& context);

// A record, nothing (no entry, or a stored text that is not a valid record), or a store error.
desk::Result<std::optional<SharedRecord>> load_record(const SigninContext& context);

// Writes `record_json` as the entry's secret.
desk::Result<void> save_record(const SigninContext& context, std::string_view record_json);

// Removes the entry; an absent entry counts as success.
desk::Result<void> delete_record(const SigninContext& context);

}  // namespace shared_signin
