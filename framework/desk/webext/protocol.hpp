#pragma once

// The messages between the framework's web-process extension and the windows of the program,
// and the mark by which the program knows the extension was built with it. Plain constants: both
// sides include this header, the program side without any web-process headers.

#include <string_view>

#include "desk/webext/build_id.hpp"  // generated

namespace desk::webext {

// Web process to window, once for each top-level document that gets the page interface:
// (t document, s address). The document is a random 64-bit number made in the web process.
inline constexpr const char* kDocumentMessage = "desk.document";
// Web process to window, one page call: (s invoke key, t document, s address, ay command as JSON
// text, ay arguments as JSON text), the texts as UTF-8 bytes without a NUL; the address is the one the calling document was committed
// with. The window replies with kAnswerMessage.
inline constexpr const char* kCallMessage = "desk.call";
// Web process to window, the calls a document made while one of its calls was on its way:
// (s invoke key, t document, s address, a(tayay) calls), each call its number, unique within
// the document, and its command and arguments as in kCallMessage. No reply: the window answers
// them with kAnswersMessage.
inline constexpr const char* kCallsMessage = "desk.calls";
// Window to web process, answers to calls of kCallsMessage: (t document, a(tay) answers), each
// the call's number and its answer as in kAnswerMessage.
inline constexpr const char* kAnswersMessage = "desk.answers";
// The most calls, or answers, that one such message carries.
inline constexpr unsigned kBatchLimit = 512;
// Window to web process: (ay answer), "o" + JSON text of the value or "e" + the message, as
// UTF-8 bytes followed by one NUL.
inline constexpr const char* kAnswerMessage = "desk.answer";
// Window to web process, an event for listeners of one document: (t document, s event,
// s payload as JSON text, at listener ids).
inline constexpr const char* kEventMessage = "desk.event";

// The extension's file, in a folder of its own: WebKit loads every module of that folder.
inline constexpr std::string_view kModuleFileName = "libdesk-webext.so";
// The mark in the module's data: this prefix, the build id and a NUL.
inline constexpr std::string_view kBuildMarkPrefix = "desk-webext-build:";

}  // namespace desk::webext
