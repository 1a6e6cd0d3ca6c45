#pragma once

// The command channel between the page interface and the framework. The framework's
// web-process extension gives each top-level document the page interface and sends its calls to
// the window as user messages stamped with the document that made them; a window admits a call
// only from its committed document, judged by that document's own address.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "desk/app/window_impl.hpp"

namespace desk::channel {

// The framework's own origin for the application's embedded pages.
inline constexpr std::string_view kLocalScheme = "desk";
inline constexpr std::string_view kLocalOrigin = "desk://localhost";

// 256 bits from getrandom(2), as lower-case hex. Ends the process when the system has no
// randomness to give. The extension puts it on every request, so that no message of another
// sender passes for one.
std::string make_invoke_key();

// Compares in time independent of where the texts differ.
bool key_matches(std::string_view expected, std::string_view given);

// The page interface script that the extension runs in each top-level document.
std::string_view page_interface_script();

// JSON text with every lone surrogate escape ("\ud800" without its pair) written as "\ufffd";
// nothing when it has none.
std::optional<std::string> replace_lone_surrogates(std::string_view text);

// Answers the request of call `call` with `text` ("o" + JSON text or "e" + message), as valid
// UTF-8 and with every byte of it, NULs included (main thread).
void send_answer(WebKitUserMessage* request, std::uint64_t call, std::string_view text);

// Queues the answer to call `call` of a batch that `document` sent; the window's queued answers
// go back together once the main loop turns (main thread).
void queue_answer(const std::shared_ptr<Window::Impl>& window, std::uint64_t document,
                  std::uint64_t call, std::string_view text);

// The window is going: answers still queued are dropped (main thread).
void drop_queued_answers(Window::Impl& window);

// Connects the window's web view to the channel (main thread).
void attach(Window::Impl& window);

// The window's web view has committed a new document: calls of the one before are refused, and
// the first document that offers itself with the committed address becomes the window's.
void document_committed(Window::Impl& window);

}  // namespace desk::channel
