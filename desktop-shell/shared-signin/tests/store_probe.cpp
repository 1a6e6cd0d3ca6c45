// Helper of the store test: one credential-store operation in a fresh process, so that a test can
// give it a different session bus.
//
//   store_probe load | save TEXT | delete
//
// Exit status: 0 done (load: a record), 1 load found no record, 2 store error, 64 bad arguments.

#include <cstdio>
#include <string_view>

#include "shared_signin/context.hpp"
#include "shared_signin/vault.hpp"

int main(int argc, char** argv) {
    using namespace shared_signin;
    if (argc < 2) {
        return 64;
    }
    const std::string_view op = argv[1];
    auto names = vault_names();
    const SigninContext context{names.service, names.user, {}, LOCK_TIMEOUT, signin_http_client()};
    if (op == "load") {
        auto record = load_record(context);
        if (!record) {
            std::fprintf(stderr, "store error: %s\n", record.error().message.c_str());
            return 2;
        }
        return record->has_value() ? 0 : 1;
    }
    if (op == "save" && argc == 3) {
        auto saved = save_record(context, argv[2]);
        if (!saved) {
            std::fprintf(stderr, "store error: %s\n", saved.error().message.c_str());
        }
        return saved ? 0 : 2;
    }
    if (op == "delete") {
        auto deleted = delete_record(context);
        if (!deleted) {
            std::fprintf(stderr, "store error: %s\n", deleted.error().message.c_str());
        }
        return deleted ? 0 : 2;
    }
    return 64;
}
