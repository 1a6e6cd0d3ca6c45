#pragma once

// The common ground of the shared sign-in tests: the bed's portal, a private sign-in directory
// that the program under test shares with this process (TALVO_SIGNIN_DIR), and the credential
// store of the bed's keyring, empty at the start and emptied again at the end.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "bed/portal.hpp"
#include "scratch/dir.hpp"
#include "shared_signin/context.hpp"
#include "shared_signin/record.hpp"
#include "shared_signin/vault.hpp"

namespace e2e {

class SharedSigninTest : public testing::Test {
  protected:
    static constexpr char kUserId[] = "user-7";

    void SetUp() override {
        ASSERT_TRUE(portal.reset());
        ASSERT_EQ(setenv("TALVO_SIGNIN_DIR", dir.c_str(), 1), 0);
        context.emplace(shared_signin::make_signin_context());
        ASSERT_TRUE(shared_signin::delete_record(*context));
    }
    void TearDown() override {
        if (context) {
            (void)shared_signin::delete_record(*context);
        }
    }

    void store_record(const std::string& refresh_token) {
        const auto record = shared_signin::new_shared_record(kUserId, refresh_token);
        ASSERT_TRUE(record);
        ASSERT_TRUE(shared_signin::save_record(*context, shared_signin::record_to_json(*record)));
    }
    std::optional<shared_signin::SharedRecord> stored() {
        const auto loaded = shared_signin::load_record(*context);
        EXPECT_TRUE(loaded);
        return loaded ? *loaded : std::nullopt;
    }
    bool has_record() { return stored().has_value(); }
    // Scripts the portal's answer to POST `path`.
    void script_post(const std::string& path, int status, const std::string& body) {
        ASSERT_TRUE(portal.script(
            {{"path", path}, {"method", "POST"}, {"status", status}, {"body", body}}));
    }
    // A page at /set-cookie that gives the browser a portal session cookie.
    void serve_cookie_setter() {
        ASSERT_TRUE(portal.script({{"path", "/set-cookie"},
                                   {"method", "GET"},
                                   {"body", "ok"},
                                   {"headers",
                                    {{"content-type", "text/plain"},
                                     {"set-cookie", "portal_session=s1; Path=/; Secure"}}}}));
    }

    bed::Portal portal;
    scratch::Dir scratch{"signin"};
    const std::filesystem::path dir = scratch.path();
    std::optional<shared_signin::SigninContext> context;
};

}  // namespace e2e
