// The credential store against a real gnome-keyring-daemon on the bed's private session bus.

#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "child_process.hpp"
#include "scratch/dir.hpp"
#include "shared_signin/context.hpp"
#include "shared_signin/vault.hpp"
#include "shared_signin/vault_secret.hpp"

namespace shared_signin {

// Leaves the refresh token out, so two records that differ only in their token look alike in a
// failure message.
void PrintTo(const SharedRecord& r, std::ostream* out) {
    *out << "{v=" << int(r.v) << " user_id=" << r.user_id << " at=" << r.updated_at << "}";
}

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;

// Path of the probe program, supplied by the build as a string macro.
const std::string kProbe = SHARED_SIGNIN_STORE_PROBE;
const std::string kToken = "tok.EN-0123456789_abc+/=~";

// Works on a real entry that outlives the process, so each test deletes it before and after. Tests
// that use the same service and user names on one bus would disturb each other if run at the same
// time.
class Store : public testing::Test {
  protected:
    // Relies on deleting an absent entry being a success. If this fails, GoogleTest skips the test
    // body but still runs TearDown().
    void SetUp() override { ASSERT_TRUE(delete_record(context_)); }
    void TearDown() override { (void)delete_record(context_); }

    // Reads the stored text without parsing it, so that a test can tell "no record" from "no
    // entry". An absent entry gives std::nullopt; so does a failed read, but that also marks the
    // test as failed.
    std::optional<std::string> raw_secret() {
        auto entry = open_vault_entry(context_);
        EXPECT_TRUE(entry);
        auto secret = (*entry)->get_secret();
        EXPECT_TRUE(secret) << secret.error().message;
        return secret ? *secret : std::nullopt;
    }

    // How many items of the store carry our two attributes, whatever their schema.
    int matching_items() {
        // The table gets no destroy functions, so it only borrows the keys and values. That is why
        // the const_casts are harmless and why context_ must outlive the search.
        GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_insert(attributes, const_cast<char*>("service"),
                            const_cast<char*>(context_.service.c_str()));
        g_hash_table_insert(attributes, const_cast<char*>("username"),
                            const_cast<char*>(context_.user.c_str()));
        GError* error = nullptr;
        // The null schema makes the search go by the attributes alone, and SECRET_SEARCH_ALL
        // returns every match; without it the search stops at one and a duplicate would go unseen.
        GList* items =
            secret_password_searchv_sync(nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &error);
        g_hash_table_unref(attributes);
        // Returns -1, which no caller expects as a count, so a failed search cannot pass for an
        // empty store.
        if (error != nullptr) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return -1;
        }
        const int count = static_cast<int>(g_list_length(items));
        // The caller owns both the list and a reference to each item, so both are released here,
        // after counting.
        g_list_free_full(items, g_object_unref);
        return count;
    }

    scratch::Dir temp_{"signin-test"};
    SigninContext context_ = make_signin_context();
};

TEST_F(Store, AbsentEntryIsNoRecordAndDeletesFine) {
    // The result has two layers: the outer one says whether the store worked, the inner one
    // whether there was a record. An absent entry is a success with an empty inner value.
    auto loaded = load_record(context_);
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_FALSE(loaded->has_value());
    EXPECT_TRUE(delete_record(context_));
    EXPECT_TRUE(delete_record(context_));
}

TEST_F(Store, SaveLoadReplaceDelete) {
    const auto first = new_shared_record("user-1", kToken);
    ASSERT_TRUE(first);
    ASSERT_TRUE(save_record(context_, record_to_json(*first)));
    auto loaded = load_record(context_);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, first);
    EXPECT_EQ(raw_secret(), record_to_json(*first));

    // The user id changes as well as the token, yet one item must remain: the entry is found by
    // its service and username attributes, not by the user_id inside the record.
    const auto second = new_shared_record("user-2", kToken + "rotated");
    ASSERT_TRUE(save_record(context_, record_to_json(*second)));
    loaded = load_record(context_);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, second);
    EXPECT_EQ(matching_items(), 1);  // replaced, not added

    ASSERT_TRUE(delete_record(context_));
    loaded = load_record(context_);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->has_value());
    EXPECT_EQ(matching_items(), 0);
}

class StoredText : public Store, public testing::WithParamInterface<std::string> {};

TEST_P(StoredText, RefusedFormIsNoRecordAndStaysUnchanged) {
    // save_record() stores the text as given, without checking that it is a record; this test
    // depends on that.
    ASSERT_TRUE(save_record(context_, GetParam()));
    auto loaded = load_record(context_);
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_FALSE(loaded->has_value());
    // Loading must not repair or delete text it cannot use.
    EXPECT_EQ(raw_secret(), GetParam());
}

// No name generator is given, so the tests are named by position and inserting a row renames those
// after it.
INSTANTIATE_TEST_SUITE_P(
    Refused, StoredText,
    testing::Values("", "not json", R"({"v":2,"user_id":"u","refresh_token":")" + kToken + R"("})",
                    R"({"v":"1","user_id":"u","refresh_token":")" + kToken + R"("})",
                    R"({"v":1,"refresh_token":")" + kToken + R"("})",
                    R"({"v":1,"v":1,"user_id":"u","refresh_token":")" + kToken + R"("})",
                    R"({"v":1,"user_id":"u","refresh_token":")" + kToken + R"("} x)", R"([1,"u"])",
                    R"({"v":1,"user_id":"a b","refresh_token":")" + kToken + R"("})"));

// The store accepts the same loose forms as read_record_text(): unknown keys, any order, or an
// array. Both texts lack updated_at, so it reads as 0.
TEST_F(Store, LooseButValidFormsAreRecords) {
    ASSERT_TRUE(save_record(
        context_, R"({"note":"x","refresh_token":")" + kToken + R"(","user_id":"u","v":1})"));
    auto loaded = load_record(context_);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, (SharedRecord{1, "u", kToken, 0}));

    ASSERT_TRUE(save_record(context_, R"([1,"u",")" + kToken + R"("])"));
    loaded = load_record(context_);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, (SharedRecord{1, "u", kToken, 0}));
}

// Another program of the family may store the item under a schema name of its own.
TEST_F(Store, ItemOfAnotherSchemaNameIsTheSameEntry) {
    // Same two attributes as our entry, different schema name. The row with the null name ends the
    // attribute list; the values after it fill the reserved fields.
    const SecretSchema other = {"org.example.OtherFamilyProgram",
                                SECRET_SCHEMA_NONE,
                                {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                 {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                 {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                0,
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr};
    const auto record = new_shared_record("other", kToken);
    GError* error = nullptr;
    // The attributes are passed as name and value pairs, and the final nullptr ends them; without
    // it the call would read past its arguments.
    ASSERT_TRUE(secret_password_store_sync(&other, SECRET_COLLECTION_DEFAULT, "other program",
                                           record_to_json(*record).c_str(), nullptr, &error,
                                           "service", context_.service.c_str(), "username",
                                           context_.user.c_str(), nullptr));
    auto loaded = load_record(context_);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, record);

    // Saving replaces that item's secret instead of adding a second item beside it.
    const auto rotated = new_shared_record("other", kToken + "rotated");
    ASSERT_TRUE(save_record(context_, record_to_json(*rotated)));
    EXPECT_EQ(matching_items(), 1);
    loaded = load_record(context_);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, rotated);

    // Deleting must also reach an item that was first stored under the other schema name.
    ASSERT_TRUE(delete_record(context_));
    EXPECT_EQ(matching_items(), 0);
}

// A session bus on which no Secret Service exists (and none can be started).
class BareBus {
  public:
    explicit BareBus(const std::filesystem::path& dir) : socket_(dir / "bare-bus") {
        const auto config = dir / "bare-bus.conf";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the daemon reads it. The configuration names no service directory,
        // which is why the bus cannot start a service on demand.
        std::ofstream(config)
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\""
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:path="
            << socket_.string()
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
               "<allow own=\"*\"/></policy></busconfig>\n";
        // With --nofork the daemon stays our direct child instead of detaching, so daemon_ holds
        // the process that serves the bus.
        daemon_.emplace("/usr/bin/dbus-daemon",
                        std::vector<std::string>{"--nofork", "--config-file=" + config.string()});
        // The socket file appears once the daemon listens. Running out of time is not reported
        // here; callers must check ready().
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!std::filesystem::exists(socket_) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
    }
    std::string address() const { return "unix:path=" + socket_.string(); }
    bool ready() const { return std::filesystem::exists(socket_); }

  private:
    std::filesystem::path socket_;
    // Optional because the daemon may start only after its configuration is written. Declared
    // last, so it is destroyed first.
    std::optional<ChildProcess> daemon_;
};

// Gives -100 when there is no exit status within 30 seconds, a value outside the probe's own 0, 1,
// 2 and 64.
int run_probe(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    ChildProcess probe(kProbe, args, env);
    return probe.wait_exit(30s).value_or(-100);
}

// GLib shares one session bus connection per process, so the other address has to be in the
// environment before the probe starts.
TEST_F(Store, NoSecretServiceIsAStoreError) {
    BareBus bus(temp_.path());
    ASSERT_TRUE(bus.ready());
    const std::vector<std::string> env{"DBUS_SESSION_BUS_ADDRESS=" + bus.address()};
    EXPECT_EQ(run_probe({"load"}, env), 2);
    EXPECT_EQ(run_probe({"save", "{}"}, env), 2);
    EXPECT_EQ(run_probe({"delete"}, env), 2);
}

// Nothing creates the socket no-bus, so here the connection itself fails, whereas on the bare bus
// it succeeds and the service is missing.
TEST_F(Store, BusThatCannotBeReachedIsAStoreError) {
    const std::vector<std::string> env{"DBUS_SESSION_BUS_ADDRESS=unix:path=" +
                                       (temp_.path() / "no-bus").string()};
    EXPECT_EQ(run_probe({"load"}, env), 2);
    EXPECT_EQ(run_probe({"delete"}, env), 2);
}

// The process that owns the Secret Service's name on the session bus.
std::optional<pid_t> secret_service_pid() {
    FILE* pipe = ::popen(
        "dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus "
        "/org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID "
        "string:org.freedesktop.secrets 2>/dev/null",
        "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    char line[256] = {};
    const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    ::pclose(pipe);
    unsigned long pid = 0;
    // The reply looks like "   uint32 1234". With no owner there is no output to read, so the
    // result is empty. Zero is refused because kill() with pid 0 would signal the test's own
    // process group.
    if (!got || std::sscanf(line, " uint32 %lu", &pid) != 1 || pid == 0) {
        return std::nullopt;
    }
    return static_cast<pid_t>(pid);
}

// SIGSTOP takes effect asynchronously; until the state says so the service may still answer.
bool wait_until_stopped(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    const std::string stat_path = "/proc/" + std::to_string(pid) + "/stat";
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(stat_path);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        // The line reads like "1234 (name) T 1 ...", and the name may itself contain ") ", so the
        // last match is the one before the state letter. T means stopped by a signal, t stopped by
        // a tracer. An unreadable file gives empty text and another try.
        const auto after_name = text.rfind(") ");
        if (after_name != std::string::npos && after_name + 2 < text.size() &&
            (text[after_name + 2] == 'T' || text[after_name + 2] == 't')) {
            return true;
        }
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// The store call itself is timed inside the probe: starting and ending a process (slow under
// the sanitizers and a full parallel run) is not part of the deadline.
TEST_F(Store, SilentSecretServiceIsAStoreErrorNotAHang) {
    const auto pid = secret_service_pid();
    ASSERT_TRUE(pid) << "no Secret Service on the bed's bus";
    ASSERT_EQ(::kill(*pid, SIGSTOP), 0);
    // Up to the SIGCONT nothing may leave the test early: the service is shared, and left stopped
    // it would stall TearDown() and later tests. That is why the result is kept and asserted only
    // afterwards.
    const bool stopped = wait_until_stopped(*pid);
    const auto timing = temp_.path() / "load-ms";
    const int loaded = stopped ? run_probe({"load", timing.string()}, {}) : -1;
    ::kill(*pid, SIGCONT);
    ASSERT_TRUE(stopped) << "the Secret Service did not stop";
    EXPECT_EQ(loaded, 2);
    std::ifstream in(timing);
    // Stays -1 if the probe wrote no timing file, which fails the lower bound below.
    long long elapsed_ms = -1;
    in >> elapsed_ms;
    const auto elapsed = std::chrono::milliseconds(elapsed_ms);
    // The lower bound shows that the call ended by its timeout and not by some early error; the
    // slack covers rounding. The upper bound shows that it did not hang.
    EXPECT_GE(elapsed, SECRET_SERVICE_TIMEOUT - 50ms);
    EXPECT_LT(elapsed, SECRET_SERVICE_TIMEOUT + 5s);
}

// A NUL inside the stored text is part of it: "{record}\0garbage" is not a record.
TEST_F(Store, StoredTextWithANulInsideIsNoRecord) {
    const auto record = new_shared_record("user-1", kToken);
    ASSERT_TRUE(record);
    // Code that treated this as a C string would stop at the NUL and see a perfectly good record,
    // so both saving and loading must carry the full length.
    const std::string text = record_to_json(*record) + std::string(1, '\0') + "garbage";
    ASSERT_TRUE(save_record(context_, text));
    EXPECT_EQ(raw_secret(), text);
    auto loaded = load_record(context_);
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_FALSE(loaded->has_value());
    EXPECT_EQ(raw_secret(), text);  // left as it was
}

}  // namespace
}  // namespace shared_signin
