// libcurl, opened when the first portal exchange runs instead of at program start: its TLS,
// LDAP and SSH stacks then cost a program that never talks to the portal neither start-up time
// nor memory. This file defines the few libcurl functions the library calls and forwards each to
// libcurl once it is open, so the exchange code is written against libcurl's own interface.
//
// curl_global_init only notes its flags: the first call that needs libcurl opens it and
// initialises it with them (libcurl's own curl_easy_init likewise initialises on first use).
// When libcurl cannot be opened, one line says why and every call fails the way libcurl reports
// failure: no handle, no list, CURLE_FAILED_INIT.

// The system headers come first, so that only libcurl's own declarations are made hidden below.
#include <limits.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/types.h>

// The definitions stay inside the program: exported, they would stand in for libcurl's own
// functions when libcurl calls itself.
#pragma GCC visibility push(hidden)
#define CURL_DISABLE_TYPECHECK  // the setopt and getinfo macros would rename the definitions
#include <curl/curl.h>
#pragma GCC visibility pop

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "desk/core/on_demand_library.hpp"

namespace {

struct Curl {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
};

std::atomic<long> g_init_flags{CURL_GLOBAL_DEFAULT};

const Curl* open_curl() {
    static desk::OnDemandLibrary library(SHARED_SIGNIN_CURL_SONAME);
    static Curl curl;
    std::string error;
    const bool resolved =
        library.resolve(curl.global_init, "curl_global_init", error) &&
        library.resolve(curl.easy_init, "curl_easy_init", error) &&
        library.resolve(curl.easy_cleanup, "curl_easy_cleanup", error) &&
        library.resolve(curl.easy_setopt, "curl_easy_setopt", error) &&
        library.resolve(curl.easy_getinfo, "curl_easy_getinfo", error) &&
        library.resolve(curl.easy_perform, "curl_easy_perform", error) &&
        library.resolve(curl.slist_append, "curl_slist_append", error) &&
        library.resolve(curl.slist_free_all, "curl_slist_free_all", error) &&
        library.resolve(curl.multi_init, "curl_multi_init", error) &&
        library.resolve(curl.multi_cleanup, "curl_multi_cleanup", error) &&
        library.resolve(curl.multi_add_handle, "curl_multi_add_handle", error) &&
        library.resolve(curl.multi_remove_handle, "curl_multi_remove_handle", error) &&
        library.resolve(curl.multi_perform, "curl_multi_perform", error) &&
        library.resolve(curl.multi_poll, "curl_multi_poll", error) &&
        library.resolve(curl.multi_info_read, "curl_multi_info_read", error);
    if (!resolved) {
        std::fprintf(stderr, "shared sign-in: %s; portal exchanges are unavailable\n",
                     error.c_str());
        return nullptr;
    }
    if (curl.global_init(g_init_flags.load()) != CURLE_OK) {
        std::fprintf(stderr,
                     "shared sign-in: %s did not initialise; portal exchanges are "
                     "unavailable\n",
                     library.soname().c_str());
        return nullptr;
    }
    return &curl;
}

// libcurl's functions, or nullptr when it could not be opened; opened once, thread-safe.
const Curl* curl() {
    static const Curl* const opened = open_curl();
    return opened;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
    g_init_flags.store(flags);
    return CURLE_OK;
}

CURL* curl_easy_init(void) {
    const Curl* api = curl();
    return api ? api->easy_init() : nullptr;
}

void curl_easy_cleanup(CURL* handle) {
    // A handle exists only when libcurl was opened.
    if (const Curl* api = curl(); api && handle) {
        api->easy_cleanup(handle);
    }
}

CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    const Curl* api = curl();
    if (!api) {
        return CURLE_FAILED_INIT;
    }
    // The option number tells the type of its one argument.
    va_list args;
    va_start(args, option);
    CURLcode code;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        code = api->easy_setopt(handle, option, va_arg(args, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        code = api->easy_setopt(handle, option, va_arg(args, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        code = api->easy_setopt(handle, option, va_arg(args, void (*)()));
    } else if (option < CURLOPTTYPE_BLOB) {
        code = api->easy_setopt(handle, option, va_arg(args, curl_off_t));
    } else {
        code = api->easy_setopt(handle, option, va_arg(args, void*));
    }
    va_end(args);
    return code;
}

CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    const Curl* api = curl();
    if (!api) {
        return CURLE_FAILED_INIT;
    }
    // Every kind of information is written through one pointer.
    va_list args;
    va_start(args, info);
    void* out = va_arg(args, void*);
    va_end(args);
    return api->easy_getinfo(handle, info, out);
}

CURLcode curl_easy_perform(CURL* handle) {
    const Curl* api = curl();
    return api ? api->easy_perform(handle) : CURLE_FAILED_INIT;
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    const Curl* api = curl();
    return api ? api->slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (const Curl* api = curl(); api && list) {
        api->slist_free_all(list);
    }
}

CURLM* curl_multi_init(void) {
    const Curl* api = curl();
    return api ? api->multi_init() : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
    // A multi handle exists only when libcurl was opened.
    const Curl* api = curl();
    return api && multi ? api->multi_cleanup(multi) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle) {
    const Curl* api = curl();
    return api ? api->multi_add_handle(multi, handle) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle) {
    const Curl* api = curl();
    return api ? api->multi_remove_handle(multi, handle) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    const Curl* api = curl();
    return api ? api->multi_perform(multi, running) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd* extra, unsigned int extra_count,
                          int timeout_ms, int* ready) {
    const Curl* api = curl();
    return api ? api->multi_poll(multi, extra, extra_count, timeout_ms, ready) : CURLM_BAD_HANDLE;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* queued) {
    const Curl* api = curl();
    return api ? api->multi_info_read(multi, queued) : nullptr;
}

}  // extern "C"
