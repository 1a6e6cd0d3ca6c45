#pragma once

// An invocation's shared core, behind the `Invocation` handle. Framework-internal.

#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "desk/app/app.hpp"
#include "desk/app/invocation.hpp"
#include "desk/glib/glib_ptr.hpp"

namespace desk {

struct Invocation::Impl {
    std::string command;
    Json args;
    std::shared_ptr<App::Impl> app;
    std::weak_ptr<Window::Impl> window;
    // The calling document: its token from the web process and its address.
    std::uint64_t document = 0;
    url::Url document_address;
    access::CallOrigin origin;
    std::vector<const access::CommandGrant*> grants;
    std::atomic<bool> answered{false};

    // Main thread only: the call's number in its document and its request, answered by the
    // request's reply; a call that came in a batch has no request and is answered with the
    // window's next answers. No number for invocations made without a page (tests), whose
    // answer is kept in `recorded`.
    std::uint64_t call = 0;
    WebKitUserMessage* message = nullptr;
    std::string recorded;

    bool answers_page() const { return call != 0; }
    bool batched() const { return call != 0 && message == nullptr; }

    ~Impl();
    // Main thread: hands `text` ("o" + JSON or "e" + message) to the page.
    void send(const std::string& text);
};

// An invocation that answers no page; its answer is readable with `recorded_answer`.
Invocation make_detached_invocation(std::string command, Json args);
std::string recorded_answer(const Invocation& invocation);

// The JSON text of `value` as the page reads it: ASCII only, invalid UTF-8 replaced.
std::string to_page_json(const Json& value);

}  // namespace desk
