// Checks, from inside a bed, everything the bed promises the end-to-end tests: private folders,
// names and trust store, the portal's scripting and log, the keyring, the display with its
// window manager, and a real WebKitGTK web view talking to the portal.

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libsecret/secret.h>
#include <netdb.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bed/main.hpp"
#include "bed/paths.hpp"
#include "bed/portal.hpp"
#include "bed/wait.hpp"
#include "bed/x11.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Gives "" for an unset variable, so unset and empty look alike to the checks.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// ---- A small libcurl client that uses the system trust store like the product does. ----------

struct Fetched {
    CURLcode code = CURLE_OK;
    // Stays 0 when no response arrived, which is how a stalled request is recognised.
    long status = 0;
    std::string body;
    std::map<std::string, std::string> headers;  // lower-case names
    std::chrono::milliseconds elapsed{0};
    // Connections opened for this transfer; 0 means that a kept one was used again.
    long new_connections = 0;
};

// The body is sent only when the method is "POST"; for other methods fetch() ignores it.
struct FetchOptions {
    std::string method = "GET";
    std::string body;
    std::vector<std::string> headers;
    // Covers the whole transfer, connecting included, so even a server that never answers cannot
    // hang a test.
    long timeout_ms = 10'000;
};

FetchOptions with_timeout(long timeout_ms) {
    FetchOptions options;
    options.timeout_ms = timeout_ms;
    return options;
}

FetchOptions post(std::string body, std::vector<std::string> headers = {}) {
    FetchOptions options;
    options.method = "POST";
    options.body = std::move(body);
    options.headers = std::move(headers);
    return options;
}

// unique_ptr does not call its deleter for null, so fetch() can leave its own handle empty when it
// is given one to reuse.
struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

// libcurl may deliver a body in several pieces, so each is appended. Returning anything other than
// the number of bytes received would abort the transfer.
size_t on_body(char* data, size_t size, size_t count, void* target) {
    static_cast<Fetched*>(target)->body.append(data, size * count);
    return size * count;
}

// Receives one header line per call. "Content-Type: text/html\r\n" is stored as "content-type"
// with the value "text/html"; the status line and the closing blank line hold no colon and are
// skipped. A repeated header keeps its last value.
size_t on_header(char* data, size_t size, size_t count, void* target) {
    std::string line(data, size * count);
    auto colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (auto& c : name) {
            // The cast to unsigned char is needed because std::tolower is undefined for negative
            // values other than EOF.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        auto value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        // If only line-end characters are left, the search gives npos, and npos + 1 wraps to 0, so
        // the whole value is erased as wanted.
        value.erase(value.find_last_not_of("\r\n") + 1);
        static_cast<Fetched*>(target)->headers[name] = value;
    }
    return size * count;
}

// `reuse`: a handle kept between calls so that its connection is kept alive.
Fetched fetch(const std::string& url, const FetchOptions& options = {}, CURL* reuse = nullptr) {
    // A handle made here is closed on return together with its connection; a reused one stays with
    // the caller, connection and options included.
    CurlHandle own(reuse == nullptr ? curl_easy_init() : nullptr);
    CURL* curl = reuse != nullptr ? reuse : own.get();
    Fetched result;
    curl_slist* headers = nullptr;
    for (const auto& header : options.headers) {
        headers = curl_slist_append(headers, header.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals for timeouts, which matters because fetch() also runs on a
    // second thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.timeout_ms);
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, options.method.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    // The handle keeps this pointer to a local variable after the call, so every fetch has to set
    // it anew before performing.
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result);
    if (options.method == "POST") {
        // libcurl does not copy the body, so `options` must live until the transfer ends. The
        // explicit size counts bytes and also allows zero bytes inside the body.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, options.body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(options.body.size()));
    } else {
        // Turns a reused handle back to a request without a body in case an earlier call posted
        // something.
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, options.method.c_str());
    }
    const auto start = std::chrono::steady_clock::now();
    result.code = curl_easy_perform(curl);
    result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &result.new_connections);
    // The list is detached before it is freed, or a reused handle would be left pointing at
    // released memory.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    return result;
}

// Creates missing folders and replaces an existing page. The temporary stream is closed at the end
// of its statement, so the page is complete before the next request.
void write_page(const std::string& relative, const std::string& content) {
    const auto path = std::filesystem::path(bed::pages_dir()) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << content;
}

// ---- The bed's environment and names -----------------------------------------------------------

TEST(BedEnvironment, PrivateFoldersAndVariables) {
    EXPECT_EQ(env("DESK_BED"), "1");
    EXPECT_EQ(env("BED_CONTROL"), "http://127.0.0.1:8088");
    const std::string root = bed::bed_dir();
    // With an empty root the prefix below would be just "/", and every absolute path would pass.
    ASSERT_FALSE(root.empty());
    for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
        const std::string folder = env(name);
        // The added slash keeps out neighbours that share the beginning: for a root of "/tmp/bed",
        // the folder "/tmp/bed2/home" must not count.
        EXPECT_TRUE(folder.starts_with(root + "/")) << name << "=" << folder;
        struct stat info {};
        ASSERT_EQ(stat(folder.c_str(), &info), 0) << folder;
        // The mask drops the file type bits, leaving the permissions: everything for the owner,
        // nothing for group and others.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << name;
    }
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        EXPECT_TRUE(env(name).starts_with(env("HOME") + "/")) << name << "=" << env(name);
    }
    EXPECT_TRUE(std::filesystem::is_directory(bed::pages_dir()));
}

TEST(BedNetwork, EveryTestNameResolvesToLoopbackWithAddrconfig) {
    for (const char* host :
         {"app.talvo.ir", "play.talvo.ir", "x.y.talvo.ir", "talvo.ir", "other.test", "localhost"}) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        // With this flag, addresses are returned only for families the machine has configured, and
        // loopback may not count as such. A name could therefore resolve without the flag and
        // still fail for programs that set it.
        hints.ai_flags = AI_ADDRCONFIG;
        addrinfo* found = nullptr;
        ASSERT_EQ(getaddrinfo(host, "443", &hints, &found), 0) << host;
        for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
            // Has to be fatal, because the cast to sockaddr_in below is valid only for IPv4
            // entries. It also rules out an IPv6 answer for any of the names.
            ASSERT_EQ(entry->ai_family, AF_INET) << host;
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ai_addr)->sin_addr, text,
                      sizeof text);
            EXPECT_STREQ(text, "127.0.0.1") << host;
        }
        freeaddrinfo(found);
    }
}

TEST(BedNetwork, NamesOutsideTheBedFailAtOnce) {
    addrinfo hints{};
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(getaddrinfo("example.org", "443", &hints, &found), 0);
    // A lookup that waits for a silent name server would fail as well, but slowly; the time limit
    // tells the two apart.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    if (found != nullptr) {
        freeaddrinfo(found);
    }
}

// ---- The portal ---------------------------------------------------------------------------------

class BedPortal : public testing::Test {
  protected:
    // Tests compare exact log sizes and expect unscripted paths to give 404, so each begins with a
    // reset. If that fails, the fatal assertion keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(portal.reset()); }
    bed::Portal portal;
};

// fetch() sets no certificate options, so libcurl verifies the chain and the host name by default;
// CURLE_OK thus shows that the system store accepts the portal's certificate.
TEST_F(BedPortal, AnswersOverHttpsThroughTheSystemTrustStore) {
    auto page = fetch("https://app.talvo.ir/");
    ASSERT_EQ(page.code, CURLE_OK) << curl_easy_strerror(page.code);
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("Talvo test portal"), std::string::npos);
    auto request = portal.wait_for_request("/", 5s);
    ASSERT_TRUE(request);
    EXPECT_EQ((*request)["method"], "GET");
    EXPECT_EQ((*request)["host"], "app.talvo.ir");
    EXPECT_EQ((*request)["port"], 443);
}

TEST_F(BedPortal, ServesEveryNameOnEveryPort) {
    struct Case {
        std::string url;
        std::string host;
        int port;
    };
    const std::vector<Case> cases = {
        {"https://app.talvo.ir/", "app.talvo.ir", 443},
        {"https://x.y.talvo.ir:8443/", "x.y.talvo.ir", 8443},
        {"https://talvo.ir/", "talvo.ir", 443},
        {"https://other.test:8443/", "other.test", 8443},
        {"http://play.talvo.ir/", "play.talvo.ir", 80},
    };
    for (const auto& c : cases) {
        auto page = fetch(c.url);
        EXPECT_EQ(page.code, CURLE_OK) << c.url << ": " << curl_easy_strerror(page.code);
        EXPECT_EQ(page.status, 200) << c.url;
    }
    // The fetches run one after another, so the log has the order of the table. The size check
    // comes first because the loop indexes the log by case.
    auto log = portal.requests("/");
    ASSERT_EQ(log.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(log[i]["host"], cases[i].host);
        EXPECT_EQ(log[i]["port"], cases[i].port);
    }
}

TEST_F(BedPortal, TheUnknownCaIsRefusedByVerification) {
    auto page = fetch("https://app.talvo.ir:9443/");
    // The exact code matters: a refused connection or a timeout would also be an error, but would
    // not show that a certificate was offered and rejected.
    EXPECT_EQ(page.code, CURLE_PEER_FAILED_VERIFICATION) << curl_easy_strerror(page.code);
}

// Each case installs a script, sends its request and compares the answer. An empty request is a
// plain GET, and a script that names no status is expected to answer 200. Only the headers listed
// in a case are compared.
TEST_F(BedPortal, ScriptedAnswers) {
    struct Case {
        const char* name;
        json script;
        FetchOptions request;
        long status;
        std::string body;
        std::map<std::string, std::string> headers;
    };
    const std::vector<Case> cases = {
        {"json body gets a JSON type",
         {{"path", "/s/json"}, {"status", 503}, {"body", R"({"a":1})"}},
         {},
         503,
         R"({"a":1})",
         {{"content-type", "application/json"}}},
        {"array body gets a JSON type",
         {{"path", "/s/array"}, {"body", "[1]"}},
         {},
         200,
         "[1]",
         {{"content-type", "application/json"}}},
        {"other body gets HTML",
         {{"path", "/s/html"}, {"status", 201}, {"body", "<p>x</p>"}},
         {},
         201,
         "<p>x</p>",
         {{"content-type", "text/html; charset=utf-8"}}},
        {"headers as scripted",
         {{"path", "/s/cookie"},
          {"status", 302},
          {"headers", {{"Set-Cookie", "sid=1; Secure"}, {"Location", "/next"}}}},
         {},
         302,
         "",
         {{"set-cookie", "sid=1; Secure"}, {"location", "/next"}}},
        {"query ignored for matching", {{"path", "/s/query"}, {"body", "q"}}, {}, 200, "q", {}},
        {"method filter",
         {{"path", "/s/post"}, {"method", "POST"}, {"status", 202}, {"body", "posted"}},
         post("x"),
         202,
         "posted",
         {}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(portal.script(c.script)) << c.name;
        std::string url = bed::portal_url(c.script["path"].get<std::string>());
        // This case asks for "/s/query?a=1&b=2" while its script names only "/s/query", so a match
        // shows that the query is left out of the comparison.
        if (std::string(c.name) == "query ignored for matching") {
            url += "?a=1&b=2";
        }
        auto answer = fetch(url, c.request);
        ASSERT_EQ(answer.code, CURLE_OK) << c.name << ": " << curl_easy_strerror(answer.code);
        EXPECT_EQ(answer.status, c.status) << c.name;
        EXPECT_EQ(answer.body, c.body) << c.name;
        for (const auto& [name, value] : c.headers) {
            // operator[] adds an empty string for a header that did not arrive, so a missing
            // header shows up as a mismatch.
            EXPECT_EQ(answer.headers[name], value) << c.name << ": " << name;
        }
    }
    // A script for POST leaves GET to the pages (there is no such page).
    EXPECT_EQ(fetch(bed::portal_url("/s/post")).status, 404);
}

TEST_F(BedPortal, RejectsABadScriptWithTheReason) {
    // The recorded failures are the point here; keep them out of this test's result.
    testing::TestPartResultArray failures;
    {
        // Catches failures of this thread until the inner block ends. The checks after the block
        // must stay outside it, or their own failures would be caught too.
        testing::ScopedFakeTestPartResultReporter intercept(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        EXPECT_FALSE(portal.script({{"path", "/x"}, {"stall", "sometimes"}}));
        EXPECT_FALSE(portal.script({{"path", "no-slash"}}));
    }
    // One failure is expected from each rejected script. A failing EXPECT_FALSE above would land
    // in the same array and show up here as a wrong count, or below as a wrong message.
    ASSERT_EQ(failures.size(), 2);
    EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("\"stall\" must be"),
              std::string::npos);
    EXPECT_NE(std::string(failures.GetTestPartResult(1).message()).find("\"path\" must be"),
              std::string::npos);
}

TEST_F(BedPortal, DelayHoldsTheAnswer) {
    ASSERT_TRUE(portal.script({{"path", "/slow"}, {"delay_ms", 400}, {"body", "late"}}));
    auto answer = fetch(bed::portal_url("/slow"));
    EXPECT_EQ(answer.body, "late");
    // Only the lower bound is checked, since a busy machine may add any amount to the 400 ms.
    EXPECT_GE(answer.elapsed, 400ms);
}

// With "times" at 2 the first two requests get 201, and the third falls through to the pages,
// where no such page exists.
TEST_F(BedPortal, TimesDropsTheScriptAfterItsAnswers) {
    ASSERT_TRUE(portal.script({{"path", "/twice"}, {"status", 201}, {"times", 2}}));
    EXPECT_EQ(fetch(bed::portal_url("/twice")).status, 201);
    EXPECT_EQ(fetch(bed::portal_url("/twice")).status, 201);
    EXPECT_EQ(fetch(bed::portal_url("/twice")).status, 404);
}

TEST_F(BedPortal, StallAcceptNeverAnswersWithoutBlockingOthers) {
    ASSERT_TRUE(portal.script({{"path", "/hang"}, {"stall", "accept"}}));
    Fetched stalled;
    // The stalled request needs its own thread because fetch() blocks until its 1500 ms are over.
    std::thread waiting([&] { stalled = fetch(bed::portal_url("/hang"), with_timeout(1500)); });
    // Waiting for the log entry makes sure the first request is already being held when the second
    // one starts.
    ASSERT_TRUE(portal.wait_for_request("/hang", 5s));
    // While one connection stalls, others are served.
    auto other = fetch(bed::portal_url("/"));
    EXPECT_EQ(other.status, 200);
    // The limit lies below the stalled request's 1500 ms: a portal serving one connection at a
    // time would be likely to answer only after the first had given up.
    EXPECT_LT(other.elapsed, 1000ms);
    // `stalled` is written by the other thread, so it may be read only after the join.
    waiting.join();
    EXPECT_EQ(stalled.code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(stalled.status, 0);
}

// The announced length is that of the scripted body, 10 characters for "never sent". The client
// has the status and headers but no body when its 700 ms run out.
TEST_F(BedPortal, StallBodySendsTheHeadersOnly) {
    ASSERT_TRUE(portal.script({{"path", "/half"}, {"stall", "body"}, {"body", "never sent"}}));
    auto answer = fetch(bed::portal_url("/half"), with_timeout(700));
    EXPECT_EQ(answer.code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.headers["content-length"], "10");
    EXPECT_EQ(answer.body, "");
}

TEST_F(BedPortal, DownRefusesConnectionsEvenKeptAliveOnesAndUpRestores) {
    CurlHandle kept(curl_easy_init());
    ASSERT_EQ(fetch(bed::portal_url("/"), {}, kept.get()).status, 200);
    auto reused = fetch(bed::portal_url("/"), {}, kept.get());
    // Proves that the handle really holds an open connection, without which the later check on it
    // would say nothing about kept-alive ones.
    EXPECT_EQ(reused.new_connections, 0) << "the portal must keep connections alive";

    ASSERT_TRUE(portal.down());
    for (const char* url :
         {"https://app.talvo.ir/", "https://app.talvo.ir:8443/", "http://app.talvo.ir/"}) {
        EXPECT_EQ(fetch(url).code, CURLE_COULDNT_CONNECT) << url;
    }
    // If the portal merely stopped accepting, the open connection would still be answered. This
    // error shows that it was cut and that the attempt to connect again was refused.
    EXPECT_EQ(fetch(bed::portal_url("/"), {}, kept.get()).code, CURLE_COULDNT_CONNECT);

    ASSERT_TRUE(portal.up());
    EXPECT_EQ(fetch(bed::portal_url("/")).status, 200);
    EXPECT_EQ(fetch("http://app.talvo.ir/").status, 200);
}

// Nothing is scripted for this path, so the answer is 404, yet the request is recorded in full.
// The body holds non-ASCII text to check that its UTF-8 bytes arrive unchanged.
TEST_F(BedPortal, RecordsMethodQueryHeadersAndBody) {
    const std::string body = R"({"refreshToken":"r-1","device":"بستر"})";
    auto answer = fetch(bed::portal_url("/api/auth/refresh?from=test"),
                        post(body, {"Content-Type: application/json", "X-Talvo-Test: Yes"}));
    EXPECT_EQ(answer.status, 404);
    auto request = portal.wait_for_request("/api/auth/refresh", 5s);
    ASSERT_TRUE(request);
    EXPECT_EQ((*request)["method"], "POST");
    // The query is kept apart from the path and without the question mark, which is why the lookup
    // above uses the bare path.
    EXPECT_EQ((*request)["query"], "from=test");
    EXPECT_EQ((*request)["body"], body);
    // Header names are logged in lower case while values keep theirs.
    EXPECT_EQ((*request)["headers"]["x-talvo-test"], "Yes");
    EXPECT_EQ((*request)["headers"]["content-type"], "application/json");
    EXPECT_TRUE((*request)["time_ms"].is_number_integer());
    EXPECT_TRUE(portal.requests("/other").empty());
}

TEST_F(BedPortal, ReportsAreAnswered204WithPermissiveCors) {
    auto answer = fetch(bed::portal_url("/__report"),
                        post(R"({"ok":true})", {"Origin: https://x.y.talvo.ir"}));
    EXPECT_EQ(answer.status, 204);
    // The answer repeats the sender's own origin. The web view test relies on this when its page
    // reports to another host.
    EXPECT_EQ(answer.headers["access-control-allow-origin"], "https://x.y.talvo.ir");
    auto report = portal.wait_for_request("/__report", 5s);
    ASSERT_TRUE(report);
    EXPECT_EQ((*report)["body"], R"({"ok":true})");
}

TEST_F(BedPortal, ServesPagesFromTheBedsFolderFirst) {
    write_page("selftest/index.html", "<p>folder index</p>");
    write_page("index.html", "<p>bed's own index</p>");
    // A folder address gives its index.html, and the query plays no part in finding it.
    EXPECT_EQ(fetch(bed::portal_url("/selftest/?x=1")).body, "<p>folder index</p>");
    EXPECT_EQ(fetch(bed::portal_url("/")).body, "<p>bed's own index</p>");
    auto script = fetch(bed::portal_url("/bed/report.js"));
    // This test writes no such page, so the folder coming first does not hide the portal's own
    // script.
    EXPECT_EQ(script.status, 200);
    EXPECT_NE(script.headers["content-type"].find("javascript"), std::string::npos);
    EXPECT_EQ(fetch(bed::portal_url("/../../etc/passwd")).status, 404);
    EXPECT_EQ(fetch(bed::portal_url("/selftest/missing.html")).status, 404);
}

// ---- The keyring --------------------------------------------------------------------------------

struct GErrorDeleter {
    // g_error_free() must not be given null; unique_ptr guarantees that by skipping the deleter
    // for an empty pointer.
    void operator()(GError* error) const { g_error_free(error); }
};
struct GFreeDeleter {
    void operator()(void* memory) const { g_free(memory); }
};
struct GObjectDeleter {
    void operator()(void* object) const { g_object_unref(object); }
};
// Owns one reference, which is dropped at the end of the scope; other holders keep the object
// alive.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

// Items carry one string attribute, and the entry with a null name ends the list. Without special
// flags the schema name takes part in matching too, so items of other schemas are not found.
const SecretSchema kSelftestSchema = {
    "ir.talvo.bed.Selftest",
    SECRET_SCHEMA_NONE,
    {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr};

TEST(BedKeyring, DefaultCollectionIsTheUnlockedLoginKeyring) {
    GError* raw_error = nullptr;
    GObjectPtr<SecretService> service(
        secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &raw_error));
    // Takes over the error only after the call has filled in the raw pointer.
    std::unique_ptr<GError, GErrorDeleter> error(raw_error);
    ASSERT_TRUE(service) << (error ? error->message : "");
    // GLib expects the error pointer to be null on entry. It still is here, because a service was
    // returned and no error was set.
    GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw_error));
    error.reset(raw_error);
    // The collection can be null without any error when the alias points nowhere, hence the
    // fallback text.
    ASSERT_TRUE(collection) << (error ? error->message : "no default collection");
    EXPECT_STREQ(g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection.get())),
                 "/org/freedesktop/secrets/collection/login");
    EXPECT_FALSE(secret_collection_get_locked(collection.get()));
}

TEST(BedKeyring, StoresAndLooksUpASecret) {
    GError* raw_error = nullptr;
    // The attributes follow as name and value pairs ended by a null. Storing again under the same
    // attributes updates the existing item, so repeated runs do not pile up entries.
    const bool stored = secret_password_store_sync(&kSelftestSchema, SECRET_COLLECTION_DEFAULT,
                                                   "bed selftest", "s3cret-value", nullptr,
                                                   &raw_error, "purpose", "selftest", nullptr);
    std::unique_ptr<GError, GErrorDeleter> error(raw_error);
    ASSERT_TRUE(stored) << (error ? error->message : "");
    std::unique_ptr<char, GFreeDeleter> found(secret_password_lookup_sync(
        &kSelftestSchema, nullptr, &raw_error, "purpose", "selftest", nullptr));
    error.reset(raw_error);
    // A lookup that matches nothing returns null and sets no error, so the message has to cover
    // both outcomes.
    ASSERT_TRUE(found) << (error ? error->message : "not found");
    EXPECT_STREQ(found.get(), "s3cret-value");
}

// ---- The display --------------------------------------------------------------------------------

// Runs GTK's main loop while waiting, since the windows under test live in this process.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return bed::wait_until(
        [&] {
            // Handles everything pending without blocking, so the condition is tested against
            // up-to-date widgets and handlers have already run.
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            return done();
        },
        timeout, 10ms);
}

class BedGtk : public testing::Test {
  protected:
    // The checking variant returns false when no display can be opened, whereas gtk_init() would
    // end the process. Derived fixtures inherit this step.
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
};

TEST(BedDisplay, HasAScreenAndAWindowManager) {
    bed::X11 x11;
    // Must be fatal, since the calls below use the connection.
    ASSERT_TRUE(x11.ok()) << "DISPLAY=" << env("DISPLAY");
    EXPECT_TRUE(x11.window_manager_running());
    // The extra parentheses keep the commas in the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(x11.screen(), (bed::Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(x11.depth(), 24);
}

// Filled in by the GTK handlers while pump_until() runs the main loop, and read by the test's
// conditions on the same thread.
struct WindowEvents {
    int key_presses = 0;
    bool delete_requested = false;
};

// Counts only F5, so other keys cannot satisfy the test. FALSE lets GTK go on handling the event.
gboolean on_key_press_event(GtkWidget*, GdkEventKey* event, gpointer data) {
    if (event->keyval == GDK_KEY_F5) {
        static_cast<WindowEvents*>(data)->key_presses++;
    }
    return FALSE;
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<WindowEvents*>(data)->delete_requested = true;
    // TRUE stops GTK from destroying the window, which the test does itself at its end.
    return TRUE;
}

// Takes one window through its life: shown maximized, focused, made fullscreen and back, typed
// into, photographed and asked to close. The window manager acts asynchronously, so changes are
// waited for with pump_until() rather than checked once.
TEST_F(BedGtk, WindowManagerMaximizesFocusesTypesAndCloses) {
    WindowEvents events;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Bed selftest window");
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
    // The handlers keep a pointer to `events`, which therefore has to outlive the window.
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press_event), &events);
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), &events);
    gtk_window_maximize(GTK_WINDOW(window));
    gtk_widget_show_all(window);

    bed::X11 x11;
    ASSERT_TRUE(x11.ok());
    std::optional<bed::WindowId> found;
    ASSERT_TRUE(pump_until(
        [&] { return (found = x11.find_window_by_title("Bed selftest window")).has_value(); },
        10s));
    EXPECT_EQ(x11.wm_class(*found).class_name, "Bed_selftest");
    // The class name starts with a capital and the instance name does not. The search accepts
    // either, so the lower-case name finds the same window.
    EXPECT_EQ(x11.find_window_by_class("bed_selftest"), found);
    EXPECT_EQ(x11.pid(*found), getpid());
    ASSERT_TRUE(pump_until([&] { return x11.state(*found).maximized(); }, 10s));
    EXPECT_FALSE(x11.state(*found).fullscreen);
    auto frame = x11.frame_geometry(*found);
    auto client = x11.client_geometry(*found);
    // Both values are dereferenced below, so a failed read has to end the test here.
    ASSERT_TRUE(frame && client);
    EXPECT_EQ(frame->width, 1920);
    EXPECT_GE(frame->height, client->height);
    EXPECT_TRUE(pump_until([&] { return x11.has_focus(*found); }, 10s));

    gtk_window_fullscreen(GTK_WINDOW(window));
    EXPECT_TRUE(pump_until([&] { return x11.state(*found).fullscreen; }, 10s));
    // The state flag may change before the window has its new size, so the geometry is waited for
    // separately.
    EXPECT_TRUE(pump_until(
        [&] {
            return x11.client_geometry(*found) == bed::Rect{0, 0, 1920, 1080};
        },
        10s));
    gtk_window_unfullscreen(GTK_WINDOW(window));
    EXPECT_TRUE(pump_until([&] { return !x11.state(*found).fullscreen; }, 10s));

    // The tool blocks until the window is active, and this thread has to run the main loop for the
    // window to react and receive the key. Calling send_key() on it would stop both.
    std::thread typing([&] { EXPECT_TRUE(x11.send_key(*found, "F5")); });
    EXPECT_TRUE(pump_until([&] { return events.key_presses == 1; }, 10s));
    typing.join();

    const std::string png = env("TMPDIR") + "/screen.png";
    std::thread shooting([&] { EXPECT_TRUE(x11.screenshot(png)); });
    // The condition is never true, so this just keeps the window responsive for 200 ms while the
    // picture is taken; the join then waits for the rest.
    pump_until([] { return false; }, 200ms);
    shooting.join();
    std::ifstream file(png, std::ios::binary);
    // Starts as zeros, so a missing or shorter file fails the comparison with the PNG signature.
    char magic[8] = {};
    file.read(magic, sizeof magic);
    EXPECT_EQ(std::string(magic, 8), std::string("\x89PNG\r\n\x1a\n", 8));

    EXPECT_TRUE(x11.close(*found));
    // close() reports only that the request was sent; the delete event shows that it reached the
    // window.
    EXPECT_TRUE(pump_until([&] { return events.delete_requested; }, 10s));
    gtk_widget_destroy(window);
}

// ---- A real web view against the portal -----------------------------------------------------

struct LoadWatch {
    // WebKit reports the end of a load after a failure too, so this alone does not mean success;
    // the other two fields tell the outcomes apart.
    bool finished = false;
    bool tls_error = false;
    std::string failure;
};

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_FINISHED) {
        static_cast<LoadWatch*>(data)->finished = true;
    }
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    static_cast<LoadWatch*>(data)->failure = std::string(uri) + ": " + error->message;
    // FALSE leaves WebKit's own handling of the failure in place.
    return FALSE;
}

gboolean on_load_failed_with_tls_errors(WebKitWebView*, gchar*, GTlsCertificate*,
                                        GTlsCertificateFlags, gpointer data) {
    static_cast<LoadWatch*>(data)->tls_error = true;
    return FALSE;
}

// Adds a fresh portal and web view per test to the GTK setup it inherits. The handlers write into
// `watch`, a member that outlives the view because TearDown() destroys the window first.
class BedWebView : public BedGtk {
  protected:
    void SetUp() override {
        ASSERT_TRUE(portal.reset());
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        view = WEBKIT_WEB_VIEW(webkit_web_view_new());
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &watch);
        g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), &watch);
        g_signal_connect(view, "load-failed-with-tls-errors",
                         G_CALLBACK(on_load_failed_with_tls_errors), &watch);
        gtk_widget_show_all(window);
    }
    void TearDown() override {
        // TearDown() also runs after a failed SetUp(), and the portal reset there may fail before
        // a window exists. Destroying the window takes the view inside it along.
        if (window != nullptr) {
            gtk_widget_destroy(window);
        }
    }

    bed::Portal portal;
    LoadWatch watch;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
};

// The page sends one report to its own host and one to another. The second passes only if the view
// trusts the certificate for that host as well and the portal's CORS answer permits it.
TEST_F(BedWebView, LoadsThePortalOverTrustedTlsAndAPageReportsBack) {
    write_page("selftest/report.html", R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>report</title>
<script src="/bed/report.js"></script></head>
<body><script>
bedReport({from: "same-origin", origin: location.origin});
fetch("https://x.y.talvo.ir/__report", {method: "POST", mode: "cors",
    headers: {"content-type": "application/json"},
    body: JSON.stringify({from: "cross-origin"})});
</script></body></html>)");
    webkit_web_view_load_uri(view, "https://app.talvo.ir/selftest/report.html");
    ASSERT_TRUE(pump_until([&] { return watch.finished; }, 30s)) << "page did not finish loading";
    // Separates a clean load from one that finished with an error.
    EXPECT_FALSE(watch.tls_error);
    EXPECT_EQ(watch.failure, "");

    auto reported_from = [&](const std::string& from) {
        for (const auto& report : portal.requests("/__report")) {
            // A cross-origin POST with a JSON type is preceded by an OPTIONS request to the same
            // path. Checking the method first keeps such an entry, which carries no report, from
            // being parsed.
            if (report["method"] == "POST" &&
                json::parse(report["body"].get<std::string>(), nullptr, false).value("from", "") ==
                    from) {
                return true;
            }
        }
        return false;
    };
    // Reports are sent by scripts and may arrive after the load has finished, so the log is polled
    // while the main loop runs.
    EXPECT_TRUE(pump_until([&] { return reported_from("same-origin"); }, 20s));
    EXPECT_TRUE(pump_until([&] { return reported_from("cross-origin"); }, 20s));
    auto page = portal.requests("/selftest/report.html");
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0]["host"], "app.talvo.ir");
    EXPECT_NE(page[0]["headers"].value("user-agent", "").find("AppleWebKit"), std::string::npos);
}

TEST_F(BedWebView, RefusesTheUnknownCa) {
    webkit_web_view_load_uri(view, "https://app.talvo.ir:9443/");
    ASSERT_TRUE(pump_until([&] { return watch.tls_error; }, 30s));
    // The refusal happens during the TLS handshake, before any HTTP request is sent, so the portal
    // must have nothing logged for this path.
    EXPECT_TRUE(portal.requests("/").empty());
}

}  // namespace

BED_TEST_MAIN()
