/*
 * Talks to a portal's control API over HTTP and records failed calls as GoogleTest failures. Every
 * request goes through call(), which returns nullopt when no reply came; post() and requests()
 * then judge the status and the body. The waiting method polls requests() until an entry fits or
 * the time is up. Each call makes and frees its own curl handle, so no connection state carries
 * over.
 */
#include "bed/portal.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include "bed/wait.hpp"

namespace bed {
namespace {

constexpr char kDefaultControlUrl[] = "http://127.0.0.1:8088";
constexpr long kCallTimeoutMs = 10'000;

// Global initialisation has to come before the other curl work; call_once makes threads that
// arrive together wait until it is done.
void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// curl may deliver one body in several pieces, hence the append. Returning any count other than
// the one received would make it abort the transfer.
size_t append_to_string(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// "/a b" becomes "%2Fa%20b". The text is copied out because curl's own buffer has to be released
// with curl_free.
std::string escape(CURL* handle, const std::string& text) {
    char* escaped = curl_easy_escape(handle, text.c_str(), static_cast<int>(text.size()));
    std::string result = escaped != nullptr ? escaped : "";
    curl_free(escaped);
    return result;
}

// The control API explains a refusal as {"error": "..."}.
std::string error_text(const std::string& body) {
    // With exceptions off, a body that is not JSON yields a discarded value. That is no object, so
    // the raw body is returned.
    auto parsed = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_object() && parsed.contains("error") && parsed["error"].is_string()) {
        return parsed["error"].get<std::string>();
    }
    return body;
}

}  // namespace

Portal::Portal() {
    const char* from_env = std::getenv("BED_CONTROL");
    control_url_ = from_env != nullptr && *from_env != '\0' ? from_env : kDefaultControlUrl;
}

Portal::Portal(std::string control_url) : control_url_(std::move(control_url)) {}

std::optional<Portal::Reply> Portal::call(const std::string& method, const std::string& path,
                                          const std::string& body) {
    init_curl_once();
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle) {
        ADD_FAILURE() << "portal control: curl_easy_init failed";
        return std::nullopt;
    }
    CURL* curl = handle.get();
    Reply reply;
    // curl writes here during the transfer. It starts out empty so that a failure without a
    // detailed message can fall back to curl_easy_strerror.
    char error[CURL_ERROR_SIZE] = {};
    const std::string url = control_url_ + path;
    std::unique_ptr<curl_slist, SlistDeleter> headers(
        curl_slist_append(nullptr, "Content-Type: application/json"));
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // "*" bypasses proxies for every host, so proxy variables in the environment cannot divert the
    // call.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kCallTimeoutMs);
    // Keeps curl from using signals for its timeouts, which does not go well with threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_to_string);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    if (method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // curl keeps only the pointer, so `body` has to live until the transfer is over. The
        // explicit size spares curl from looking for a terminating zero.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    }
    const CURLcode code = curl_easy_perform(curl);
    // Only transport trouble ends here: a 404 is still CURLE_OK, and its status goes to the
    // caller.
    if (code != CURLE_OK) {
        ADD_FAILURE() << "portal control " << method << ' ' << url << ": "
                      << (error[0] != '\0' ? error : curl_easy_strerror(code))
                      << (std::getenv("DESK_BED") == nullptr ? " (not inside the test bed)" : "");
        return std::nullopt;
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}

bool Portal::post(const std::string& path, const std::string& body) {
    auto reply = call("POST", path, body);
    if (!reply) {
        return false;
    }
    // Integer division keeps the hundreds: 204 gives 2 and passes, 302 gives 3 and fails.
    if (reply->status / 100 != 2) {
        ADD_FAILURE() << "portal control POST " << path << " answered " << reply->status << ": "
                      << error_text(reply->body);
        return false;
    }
    return true;
}

bool Portal::reset() {
    return post("/reset");
}

bool Portal::script(const nlohmann::json& entry) {
    return post("/script", entry.dump());
}

bool Portal::down() {
    return post("/down");
}

bool Portal::up() {
    return post("/up");
}

// An empty path asks without a filter. An empty result can also mean a failed call, which has then
// been recorded as a test failure.
std::vector<nlohmann::json> Portal::requests(const std::string& path) {
    std::string query = "/requests";
    if (!path.empty()) {
        std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
        query += "?path=" + escape(handle.get(), path);
    }
    auto reply = call("GET", query, "");
    if (!reply) {
        return {};
    }
    auto parsed = nlohmann::json::parse(reply->body, nullptr, /*allow_exceptions=*/false);
    if (reply->status != 200 || !parsed.is_array()) {
        ADD_FAILURE() << "portal control GET " << query << " answered " << reply->status << ": "
                      << reply->body;
        return {};
    }
    return parsed.get<std::vector<nlohmann::json>>();
}

// Each poll reads the list afresh, so a request made before this call can match too. Without a
// `matches` function the first one listed is taken.
std::optional<nlohmann::json> Portal::wait_for_request(
    const std::string& path, std::chrono::milliseconds timeout,
    const std::function<bool(const nlohmann::json&)>& matches) {
    std::optional<nlohmann::json> found;
    wait_until(
        [&] {
            for (auto& request : requests(path)) {
                if (!matches || matches(request)) {
                    found = std::move(request);
                    return true;
                }
            }
            return false;
        },
        timeout, std::chrono::milliseconds(25));
    return found;
}

std::string portal_url(const std::string& path, const std::string& host, int port) {
    std::string url = "https://" + host;
    if (port != 443) {
        url += ":" + std::to_string(port);
    }
    return url + path;
}

}  // namespace bed
