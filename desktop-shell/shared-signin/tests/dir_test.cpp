/*
 * Checks how the sign-in directory is chosen from the environment and how its name is built from a
 * hash of the home path. The directory tests change real process variables through a fixture that
 * restores them, so each starts from the inherited values.
 */
#include "shared_signin/dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "shared_signin/context.hpp"

namespace shared_signin {
namespace {

TEST(HomeHash, MatchesTheExamples) {
    // The hash of no bytes; the same digits return below wherever HOME gives nothing to hash.
    EXPECT_EQ(signin_dir_name(""), "talvo-signin-84222325");
    EXPECT_EQ(signin_dir_name("/home/user"), "talvo-signin-09ba673d");
    EXPECT_EQ(home_hash(""), 0x84222325u);
    // Zero-padded to 8 digits whatever the value.
    EXPECT_EQ(signin_dir_name("x").size(), std::string("talvo-signin-").size() + 8);
}

// Sets environment variables for one test and puts the old values back.
class Environment : public testing::Test {
  protected:
    // A null value removes the variable, which is a different case from setting it to "".
    void set(const char* name, const char* value) {
        // Only the first change saves the old value; a second one would otherwise save the test's
        // own.
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Runs after a failed assertion too, so a failing test does not leak its variables into the
    // next.
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

  private:
    // An empty optional marks a variable that was not set before and must be unset again.
    std::map<std::string, std::optional<std::string>> saved_;
};

using SigninDir = Environment;

// The override wins over the runtime directory, gets no hashed name appended and stays relative.
TEST_F(SigninDir, OverrideIsUsedUnchanged) {
    set("TALVO_SIGNIN_DIR", "relative/dir");
    set("XDG_RUNTIME_DIR", "/run/user/7");
    EXPECT_EQ(signin_dir(), std::filesystem::path("relative/dir"));
}

TEST_F(SigninDir, EmptyOverrideIsIgnored) {
    set("TALVO_SIGNIN_DIR", "");
    set("XDG_RUNTIME_DIR", "/run/user/7");
    set("HOME", "/home/user");
    EXPECT_EQ(signin_dir(), std::filesystem::path("/run/user/7/talvo-signin-09ba673d"));
}

// An empty XDG_RUNTIME_DIR counts as missing, and an unset HOME hashes like an empty one.
TEST_F(SigninDir, WithoutRuntimeDirUsesTheTemporaryDirectory) {
    set("TALVO_SIGNIN_DIR", nullptr);
    set("XDG_RUNTIME_DIR", "");
    set("TMPDIR", "/var/tmp");
    set("HOME", nullptr);
    EXPECT_EQ(signin_dir(), std::filesystem::path("/var/tmp/talvo-signin-84222325"));
}

// The byte FF never occurs in UTF-8, so the whole value is ignored rather than hashed raw.
TEST_F(SigninDir, HomeThatIsNotUnicodeHashesNoBytes) {
    set("TALVO_SIGNIN_DIR", nullptr);
    set("XDG_RUNTIME_DIR", "/run/user/7");
    set("HOME", "/home/\xFF");
    EXPECT_EQ(signin_dir(), std::filesystem::path("/run/user/7/talvo-signin-84222325"));
}

TEST(VaultNames, AreTheFamilyNames) {
    const auto names = vault_names();
    EXPECT_EQ(names.user, "shared");
    EXPECT_EQ(names.service, SIGNIN_SERVICE);
    EXPECT_FALSE(names.service.empty());
}

}  // namespace
}  // namespace shared_signin
