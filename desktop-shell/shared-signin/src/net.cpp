#include "shared_signin/net.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

#include "desk/core/guard.hpp"
#include "shared_signin/context.hpp"
#include "shared_signin/lock.hpp"
#include "shared_signin/marker.hpp"
#include "shared_signin/vault.hpp"

namespace shared_signin {

const char PORTAL_BASE[] = "https://" SHARED_SIGNIN_PORTAL_HOST;

namespace {

using Clock = std::chrono::steady_clock;

// A reply body this large is not one of the portal's small JSON replies; it is cut off and the
// reply counts as unreadable.
constexpr std::size_t kBodyLimit = 16 * 1024 * 1024;

bool curl_ready() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ready;
}

struct CurlEasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using CurlEasyPtr = std::unique_ptr<CURL, CurlEasyCleanup>;

struct CurlSlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlSlistPtr = std::unique_ptr<curl_slist, CurlSlistFree>;

// The state of one transfer as libcurl's callbacks and the transfer loop see it.
//
// Each blocking step has its own bound: connecting, sending and waiting for the final reply head,
// counted from the start of the transfer, and then reading the body, counted afresh from the
// moment the head ended. libcurl's CURLOPT_TIMEOUT would bound both together, so the transfer
// runs on a multi handle whose loop wakes at least every kDeadlineSlice and ends the transfer
// once the current step's deadline has passed. The header callback notes when the head ended,
// and stops the transfer there when the body is not wanted (a status outside 2xx, or the
// logout).
struct Transfer {
    CURL* easy = nullptr;
    BodyPolicy body_policy = BodyPolicy::ReadWhenSuccess;
    Clock::duration step_timeout{};
    Clock::time_point started{};
    Clock::time_point head_done{};
    bool head_complete = false;
    bool body_refused = false;  // stopped on purpose once the head showed the body is not wanted
    long status = 0;
    std::string body;

    Clock::time_point deadline() const {
        return (head_complete ? head_done : started) + step_timeout;
    }
};

// How late past its deadline a step may end at most.
constexpr auto kDeadlineSlice = std::chrono::milliseconds{50};

struct CurlMultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using CurlMultiPtr = std::unique_ptr<CURLM, CurlMultiCleanup>;

bool is_success(long status) {
    return status >= 200 && status <= 299;
}

size_t on_header_line(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    const std::string_view line(data, length);
    if (line != "\r\n" && line != "\n") {
        return length;
    }
    // The end of one header block; an interim 1xx block is followed by the real one.
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) {
        return length;
    }
    transfer.status = status;
    transfer.head_complete = true;
    transfer.head_done = Clock::now();
    if (transfer.body_policy == BodyPolicy::Discard || !is_success(status)) {
        transfer.body_refused = true;
        return 0;  // ends the transfer without reading the body
    }
    return length;
}

size_t on_body_data(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (transfer.body.size() + length > kBodyLimit) {
        return 0;
    }
    // A fault ends the transfer; the body then counts as unreadable.
    return desk::guarded("reading a portal reply", [&] { transfer.body.append(data, length); })
               ? length
               : 0;
}

// RFC 9110, section 5.5: a field value holds visible ASCII, space, horizontal tab and obs-text
// (0x80 to 0xFF); any other control character could end or bend the header.
// https://www.rfc-editor.org/rfc/rfc9110#section-5.5
bool is_field_value_text(std::string_view value) {
    for (const char ch : value) {
        const auto byte = static_cast<unsigned char>(ch);
        const bool allowed = byte == '\t' || (byte >= 0x20 && byte != 0x7F);
        if (!allowed) {
            return false;
        }
    }
    return true;
}

// Runs the transfer, ending it once the current step's deadline has passed. The result is
// libcurl's code for the transfer, CURLE_OPERATION_TIMEDOUT for a step that ran out.
CURLcode perform_within_step_bounds(CURL* easy, Transfer& transfer) {
    CurlMultiPtr multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK) {
        return CURLE_FAILED_INIT;
    }
    CURLcode result = CURLE_OPERATION_TIMEDOUT;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                    result = message->data.result;
                }
            }
            break;
        }
        const auto now = Clock::now();
        const auto deadline = transfer.deadline();
        if (now >= deadline) {
            break;
        }
        const auto wait = std::min<Clock::duration>(deadline - now, kDeadlineSlice);
        const int wait_ms =
            static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
        if (curl_multi_poll(multi.get(), nullptr, 0, wait_ms, nullptr) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
    }
    curl_multi_remove_handle(multi.get(), easy);
    return result;
}

// Finds `name` in an object and gives its string, or nothing when missing or of another type.
const std::string* string_field(const nlohmann::json& value, const char* name) {
    if (!value.is_object()) {
        return nullptr;
    }
    const auto found = value.find(name);
    if (found == value.end() || !found->is_string()) {
        return nullptr;
    }
    return found->get_ptr<const std::string*>();
}

}  // namespace

HttpClient signin_http_client() {
    if (!curl_ready()) {
        return HttpClient(HttpClientSettings{});
    }
    return HttpClient(HttpClientSettings{std::chrono::milliseconds{4000},
                                         std::chrono::milliseconds{8000}, SIGNIN_USER_AGENT});
}

desk::Result<PortalReply, PortalErrorKind> post_json(HttpClient& client, std::string_view address,
                                                     const nlohmann::json& body,
                                                     std::optional<std::string_view> bearer_token,
                                                     BodyPolicy body_policy) {
    const auto unavailable = desk::unexpected(PortalErrorKind::Unavailable);
    if (!curl_ready()) {
        return unavailable;
    }
    // A header value that a field may not hold is refused before anything is sent.
    if (bearer_token && !is_field_value_text(*bearer_token)) {
        return unavailable;
    }
    std::string body_text;
    try {
        body_text = body.dump();  // compact; object keys in ascending byte order
    } catch (const nlohmann::json::exception&) {
        return unavailable;  // a text that is not UTF-8 cannot go into JSON
    }

    CurlEasyPtr easy(curl_easy_init());
    if (!easy) {
        return unavailable;
    }
    CurlSlistPtr headers(curl_slist_append(nullptr, "Content-Type: application/json"));
    // No "Expect: 100-continue" round trip for the larger bodies.
    if (headers && !curl_slist_append(headers.get(), "Expect:")) {
        return unavailable;
    }
    // The token is sensitive: nothing here logs, and no debug or verbose output of libcurl is
    // ever switched on, so the header never reaches a diagnostic.
    std::string authorization;
    if (bearer_token) {
        authorization = "Authorization: Bearer " + std::string(*bearer_token);
        if (headers && !curl_slist_append(headers.get(), authorization.c_str())) {
            return unavailable;
        }
    }
    if (!headers) {
        return unavailable;
    }

    const auto& settings = client.settings();
    Transfer transfer;
    transfer.easy = easy.get();
    transfer.body_policy = body_policy;
    transfer.step_timeout = settings.step_timeout;
    const std::string url(address);
    CURL* handle = easy.get();

    bool configured =
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str()) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_POST, 1L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(body_text.size())) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, body_text.c_str()) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header_line) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body_data) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer) == CURLE_OK &&
        // An outer bound in case the loop's own check is ever starved: both steps and a margin.
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS,
                         static_cast<long>(2 * settings.step_timeout.count() + 2000)) == CURLE_OK;
    if (configured && settings.connect_timeout.count() > 0) {
        configured =
            curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                             static_cast<long>(settings.connect_timeout.count())) == CURLE_OK;
    }
    if (configured && !settings.user_agent.empty()) {
        configured =
            curl_easy_setopt(handle, CURLOPT_USERAGENT, settings.user_agent.c_str()) == CURLE_OK;
    }
    if (!configured) {
        return unavailable;
    }

    transfer.started = Clock::now();
    const CURLcode code = perform_within_step_bounds(handle, transfer);
    if (!transfer.head_complete) {
        return unavailable;  // not sent, TLS failure, or no reply head in time
    }
    PortalReply reply;
    reply.status = transfer.status;
    reply.body = std::move(transfer.body);
    reply.body_complete = code == CURLE_OK && !transfer.body_refused;
    return reply;
}

desk::Result<nlohmann::json, PortalErrorKind> read_portal_reply(PortalReply&& reply) {
    const PortalReply consumed = std::move(reply);
    if (consumed.status == 401 || consumed.status == 403) {
        return desk::unexpected(PortalErrorKind::Refused);
    }
    if (!is_success(consumed.status)) {
        return desk::unexpected(PortalErrorKind::Unavailable);
    }
    if (!consumed.body_complete) {
        return desk::unexpected(PortalErrorKind::BadReply);
    }
    auto value = nlohmann::json::parse(consumed.body, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
        return desk::unexpected(PortalErrorKind::BadReply);
    }
    return value;
}

namespace {

desk::Result<nlohmann::json, PortalErrorKind> exchange(
    HttpClient& client, const char* path, const nlohmann::json& body,
    std::optional<std::string_view> bearer_token = std::nullopt) {
    auto reply = post_json(client, std::string(PORTAL_BASE) + path, body, bearer_token,
                           BodyPolicy::ReadWhenSuccess);
    if (!reply) {
        return desk::unexpected(reply.error());
    }
    return read_portal_reply(std::move(reply).value());
}

}  // namespace

desk::Result<RefreshResult, PortalErrorKind> refresh_session(HttpClient& client,
                                                             std::string_view refresh_token) {
    auto value = exchange(client, "/api/auth/refresh", {{"refreshToken", refresh_token}});
    if (!value) {
        return desk::unexpected(value.error());
    }
    const auto* token = string_field(*value, "token");
    const auto* rotated = token ? string_field(*value, "refreshToken") : nullptr;
    if (!rotated) {
        return desk::unexpected(PortalErrorKind::BadReply);
    }
    return RefreshResult{*token, *rotated};
}

desk::Result<std::string, PortalErrorKind> mint_ticket(HttpClient& client,
                                                       std::string_view access_token) {
    auto value = exchange(client, "/api/sso/ticket", {{"panel", "yelt-desktop"}}, access_token);
    if (!value) {
        return desk::unexpected(value.error());
    }
    const auto* ticket = string_field(*value, "ticket");
    if (!ticket || ticket->size() < 16) {
        return desk::unexpected(PortalErrorKind::BadReply);
    }
    return *ticket;
}

desk::Result<ClientSession, PortalErrorKind> redeem_ticket(HttpClient& client,
                                                           std::string_view ticket) {
    auto value = exchange(client, "/api/sso/client-session", {{"ticket", ticket}});
    if (!value) {
        return desk::unexpected(value.error());
    }
    const auto user = value->is_object() ? value->find("user") : value->end();
    if (user == value->end() || !user->is_object()) {
        return desk::unexpected(PortalErrorKind::BadReply);
    }
    const auto* user_id = string_field(*user, "id");
    if (!user_id || user_id->empty()) {
        return desk::unexpected(PortalErrorKind::BadReply);
    }
    const auto* token = string_field(*value, "token");
    const auto* refresh_token = token ? string_field(*value, "refreshToken") : nullptr;
    if (!refresh_token) {
        return desk::unexpected(PortalErrorKind::BadReply);
    }
    return ClientSession{*user_id, *token, *refresh_token};
}

desk::Result<bool, SigninError> sign_out_everywhere(SigninContext& context) {
    // The record and the marker change together, under the lock.
    auto lock = acquire_device_lock(context.dir, context.lock_timeout);
    if (!lock) {
        return desk::unexpected(SigninError::busy());
    }
    auto record = load_record(context);
    if (!record) {
        return desk::unexpected(SigninError::no_vault());
    }
    // Revoke the token at the portal; whatever happens there does not stop the local sign-out.
    if (record->has_value()) {
        lock->renew();
        const nlohmann::json body = {{"everywhere", true},
                                     {"refreshToken", (*record)->refresh_token}};
        [[maybe_unused]] auto ignored =
            post_json(context.client, std::string(PORTAL_BASE) + "/api/auth/logout", body,
                      std::nullopt, BodyPolicy::Discard);
    }
    // An absent entry counts as removed.
    if (!delete_record(context)) {
        return desk::unexpected(SigninError::no_vault());
    }
    // The marker tells the other programs of the family.
    write_signed_out_at(context.dir);
    // The lock ends with `lock` here, after the marker.
    return record->has_value();
}

}  // namespace shared_signin
