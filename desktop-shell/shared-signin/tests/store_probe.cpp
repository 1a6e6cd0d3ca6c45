// Helper of the store test: one credential-store operation in a fresh process, so that a test can
// give it a different session bus.
//
//   store_probe load [TIMING-FILE] | save TEXT | delete
//
// With a timing file, load writes there how long the store call took, in milliseconds, so that a
// test can time the call itself whatever the start and end of the process cost.
//
// Exit status: 0 done (load: a record), 1 load found no record, 2 store error, 64 bad arguments.

#include <chrono>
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
    if (op == "load" && argc <= 3) {
        const auto started = std::chrono::steady_clock::now();
        auto record = load_record(context);
        if (argc == 3) {
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - started);
            if (FILE* timing = std::fopen(argv[2], "w")) {
                std::fprintf(timing, "%lld\n", static_cast<long long>(elapsed.count()));
                std::fclose(timing);
            }
        }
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
