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
// Web process to window, one page call: (s invoke key, t document, s address, t number, ay command
// as JSON text, ay arguments as JSON text), the texts as UTF-8 bytes without a NUL; the address
// is the one the calling document was committed with, the number the call's, unique within the
// document. The window replies with kAnswerMessage.
inline constexpr const char* kCallMessage = "desk.call";
// Web process to window, the calls a document made while one of its calls was on its way:
// (s invoke key, t document, s address, a(tayay) calls), each call its number and its command
// and arguments as in kCallMessage. No reply: the window answers them with kAnswersMessage.
inline constexpr const char* kCallsMessage = "desk.calls";
// Window to web process, the reply to kCallMessage: (ay answers), answers as UTF-8 JSON text of
// a flat array: the call's number, then 1 and the value or 0 and the error message.
inline constexpr const char* kAnswerMessage = "desk.answer";
// Window to web process, answers to calls of kCallsMessage: (t document, ay answers), the
// answers as in kAnswerMessage.
inline constexpr const char* kAnswersMessage = "desk.answers";
// The most calls, or answers, that one such message carries.
inline constexpr unsigned kBatchLimit = 512;
// Window to web process, an event for listeners of one document: (t document, s event,
// s payload as JSON text, at listener ids).
inline constexpr const char* kEventMessage = "desk.event";

// The extension's file, in a folder of its own: WebKit loads every module of that folder.
inline constexpr std::string_view kModuleFileName = "libdesk-webext.so";
// The mark in the module's data: this prefix, the build id and a NUL.
inline constexpr std::string_view kBuildMarkPrefix = "desk-webext-build:";

}  // namespace desk::webext
