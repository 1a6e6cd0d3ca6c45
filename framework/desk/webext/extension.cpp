// The framework's web-process extension: it gives each top-level document the page interface
// natively and sends the document's calls to its window as user messages, each stamped with the
// document it came from and that document's address as the web process knows it. No page script
// can reach the messaging itself or change the stamp, and no other frame gets anything.

#include <sys/random.h>
#include <webkit2/webkit-web-extension.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "desk/webext/protocol.hpp"

// The mark that the program reads from this file before it starts a web process.
extern "C" __attribute__((visibility("default"), used)) const char desk_webext_build_mark[] =
    "desk-webext-build:" DESK_WEBEXT_BUILD_ID_TEXT;

namespace {

static_assert(sizeof("desk-webext-build:") - 1 == desk::webext::kBuildMarkPrefix.size());

// The page interface script: a function that takes the native request function and gives back
// the event dispatcher. Set once at initialisation.
std::string* g_page_interface = nullptr;
// The process's invoke key, sent with every request.
std::string* g_invoke_key = nullptr;

// A call waiting for its document's next batch.
struct QueuedCall {
    std::uint64_t number = 0;
    GBytes* name = nullptr;
    GBytes* args = nullptr;
};

// One top-level document that has the page interface. Referenced by the document's native
// functions (for the document's whole life), by its pending batch and by its calls on their
// way. The promises of its calls live in the page interface, which the window's answers reach
// through `answer`.
struct Document {
    gint refs = 1;
    std::uint64_t token = 0;
    WebKitWebPage* page = nullptr;  // weak: cleared when the page goes
    // The document's address, read when it got the interface: its frame's address moves to the
    // next document's as soon as a load starts, while this document may still be calling.
    std::string address;
    // The page interface's answer function, weakly: the document's own listeners keep it as long
    // as the document lives, and a strong reference here would keep the document for ever.
    JSCWeakValue* answer = nullptr;

    // A call goes to the window at once when it is the first of a script run; the calls that
    // follow while that run goes on wait in `queued` and leave together when it has ended (the
    // `batch` source), or when the batch is full. Their answers come back together too.
    guint batch = 0;
    std::vector<QueuedCall> queued;
    std::size_t queued_bytes = 0;
    std::uint64_t next_number = 1;
};

// The batch that a document sends before the current script run ends, in bytes of its texts.
constexpr std::size_t kBatchBytes = 256 * 1024;

// Every living document by token, so that batched answers find theirs.
std::unordered_map<std::uint64_t, Document*>* g_documents = nullptr;

void forget_queued(Document& document) {
    for (QueuedCall& call : document.queued) {
        g_bytes_unref(call.name);
        g_bytes_unref(call.args);
    }
    document.queued.clear();
    document.queued_bytes = 0;
}

// The page, its frames and their scripts are gone, and with them the calls' promises.
void on_page_gone(gpointer data, GObject*) {
    auto* document = static_cast<Document*>(data);
    document->page = nullptr;
    forget_queued(*document);
}

Document* document_ref(Document* document) {
    g_atomic_int_inc(&document->refs);
    return document;
}

void document_unref(gpointer data) {
    auto* document = static_cast<Document*>(data);
    if (!g_atomic_int_dec_and_test(&document->refs)) {
        return;
    }
    if (document->page) {
        g_object_weak_unref(G_OBJECT(document->page), on_page_gone, document);
    }
    forget_queued(*document);
    if (document->answer) {
        g_object_unref(document->answer);
    }
    g_documents->erase(document->token);
    delete document;
}

// The page's current document as events see it, owned by the page: it holds the dispatcher
// and the answer function only while the document is current, so that a document gone from its
// page can be collected (its dispatcher keeps its native functions, and they keep their
// Document).
struct CurrentDocument {
    std::uint64_t token = 0;
    JSCValue* dispatch = nullptr;
    JSCValue* answer = nullptr;
};

void current_document_free(gpointer data) {
    auto* target = static_cast<CurrentDocument*>(data);
    g_object_unref(target->dispatch);
    g_object_unref(target->answer);
    delete target;
}

constexpr const char* kCurrentDocument = "desk-document";

// A random token per document: documents of different web processes never share one, and 0
// stands for none.
std::uint64_t make_token() {
    std::uint64_t token = 0;
    while (token == 0) {
        std::size_t filled = 0;
        auto* bytes = reinterpret_cast<unsigned char*>(&token);
        while (filled < sizeof token) {
            ssize_t got = getrandom(bytes + filled, sizeof token - filled, 0);
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                std::fputs("desk: no randomness for a document token\n", stderr);
                std::abort();
            }
            filled += static_cast<std::size_t>(got);
        }
    }
    return token;
}

// ---- calls ---------------------------------------------------------------------------------

// Hands answers as the window wrote them (JSON text of a flat array: number, 1 and the value, or
// number, 0 and the message, for each call) to the document's page interface.
void deliver_answers(Document& document, const char* text, gsize size) {
    JSCValue* answer = document.answer ? jsc_weak_value_get_value(document.answer) : nullptr;
    if (!answer) {
        return;  // the document's scripts are gone
    }
    JSCContext* context = jsc_value_get_context(answer);
    GBytes* bytes = g_bytes_new_static(text, size);
    JSCValue* list = jsc_value_new_string_from_bytes(context, bytes);
    JSCValue* result = jsc_value_function_call(answer, JSC_TYPE_VALUE, list, G_TYPE_NONE);
    if (result) {
        g_object_unref(result);
    }
    if (jsc_context_get_exception(context)) {
        std::fputs("desk: malformed answers\n", stderr);
        jsc_context_clear_exception(context);
    }
    g_object_unref(list);
    g_bytes_unref(bytes);
    g_object_unref(answer);
}

// The JSON text of `text` as a string, for a failure that the window could not answer.
std::string json_string(const char* text) {
    std::string out = "\"";
    for (const char* at = text; *at; ++at) {
        const auto c = static_cast<unsigned char>(*at);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    out.push_back('"');
    return out;
}

// One call sent on its own, answered by the reply to its request.
struct DirectCall {
    Document* document;  // a reference
    std::uint64_t number;
};

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<DirectCall*>(data);
    GError* error = nullptr;
    WebKitUserMessage* reply =
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
    GVariant* parameters = reply ? webkit_user_message_get_parameters(reply) : nullptr;
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ay)"))) {
        GVariant* bytes = g_variant_get_child_value(parameters, 0);
        gsize size = 0;
        const auto* text = static_cast<const char*>(g_variant_get_fixed_array(bytes, &size, 1));
        deliver_answers(*call->document, text, size);
        g_variant_unref(bytes);
    } else {
        // No answer from the window (it is gone, or the message was lost): the call fails with
        // the reason.
        std::string failure = "[";
        failure.append(std::to_string(call->number));
        failure.append(",0,");
        failure.append(json_string(error ? error->message : "malformed answer"));
        failure.push_back(']');
        deliver_answers(*call->document, failure.data(), failure.size());
    }
    if (error) {
        g_error_free(error);
    }
    if (reply) {
        g_object_unref(reply);
    }
    document_unref(call->document);
    delete call;
}

GVariant* take_bytes_variant(GBytes* bytes) {
    GVariant* value = g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, bytes, TRUE);
    g_bytes_unref(bytes);
    return value;
}

// Sends the document's queued calls as one message; their answers come as kAnswersMessage.
void send_batch(Document& document) {
    if (document.queued.empty() || !document.page) {
        return;
    }
    GVariantBuilder calls;
    g_variant_builder_init(&calls, G_VARIANT_TYPE("a(tayay)"));
    for (QueuedCall& call : document.queued) {
        GVariant* fields[] = {g_variant_new_uint64(call.number), take_bytes_variant(call.name),
                              take_bytes_variant(call.args)};
        g_variant_builder_add_value(&calls, g_variant_new_tuple(fields, 3));
    }
    document.queued.clear();
    document.queued_bytes = 0;
    GVariant* children[] = {
        g_variant_new_string(g_invoke_key->c_str()),
        g_variant_new_uint64(document.token),
        g_variant_new_string(document.address.c_str()),
        g_variant_builder_end(&calls),
    };
    WebKitUserMessage* message =
        webkit_user_message_new(desk::webext::kCallsMessage, g_variant_new_tuple(children, 4));
    webkit_web_page_send_message_to_view(document.page, message, nullptr, nullptr, nullptr);
}

gboolean on_script_run_ended(gpointer data) {
    auto* document = static_cast<Document*>(data);
    document->batch = 0;
    send_batch(*document);
    return G_SOURCE_REMOVE;
}

// What post gives the page interface when no request goes out.
constexpr double kMalformedRequest = 0;
constexpr double kWindowClosed = -1;

// The native request function of one document: post(command, arguments), both as JSON text;
// gives the request's number.
double on_post(const char* name, JSCValue* args, gpointer data) {
    auto* document = static_cast<Document*>(data);
    WebKitWebPage* page = document->page;
    if (!page) {
        return kWindowClosed;
    }
    if (!name || !args || !jsc_value_is_string(args)) {
        return kMalformedRequest;
    }
    // The texts go into the message as UTF-8 bytes, unchecked here: the window reads them as
    // JSON, which checks them anyway. The arguments, perhaps large, are copied out of the script
    // engine only once.
    GBytes* args_bytes = jsc_value_to_string_as_bytes(args);
    if (!args_bytes) {
        return kMalformedRequest;
    }
    GBytes* name_bytes = g_bytes_new(name, std::strlen(name));
    const std::uint64_t number = document->next_number++;
    if (document->batch != 0) {
        document->queued_bytes += g_bytes_get_size(name_bytes) + g_bytes_get_size(args_bytes);
        document->queued.push_back({number, name_bytes, args_bytes});
        if (document->queued.size() >= desk::webext::kBatchLimit ||
            document->queued_bytes >= kBatchBytes) {
            send_batch(*document);
        }
        return static_cast<double>(number);
    }
    GVariant* children[] = {
        g_variant_new_string(g_invoke_key->c_str()),
        g_variant_new_uint64(document->token),
        g_variant_new_string(document->address.c_str()),
        g_variant_new_uint64(number),
        take_bytes_variant(name_bytes),
        take_bytes_variant(args_bytes),
    };
    WebKitUserMessage* message =
        webkit_user_message_new(desk::webext::kCallMessage, g_variant_new_tuple(children, 6));
    webkit_web_page_send_message_to_view(page, message, nullptr, on_reply,
                                         new DirectCall{document_ref(document), number});
    // Any call that this script run makes after this one waits for the batch.
    document->batch = g_idle_add_full(G_PRIORITY_DEFAULT, on_script_run_ended,
                                      document_ref(document), document_unref);
    return static_cast<double>(number);
}

// ---- documents -----------------------------------------------------------------------------

// Makes the document its page's current one, for events, and offers it to its window.
void make_current(Document& document, JSCValue* dispatch, JSCValue* answer) {
    if (!document.page) {
        return;
    }
    // The one before loses its events.
    g_object_set_data_full(G_OBJECT(document.page), kCurrentDocument,
                           new CurrentDocument{document.token, JSC_VALUE(g_object_ref(dispatch)),
                                               JSC_VALUE(g_object_ref(answer))},
                           current_document_free);
    WebKitUserMessage* message = webkit_user_message_new(
        desk::webext::kDocumentMessage,
        g_variant_new("(ts)", static_cast<guint64>(document.token), document.address.c_str()));
    webkit_web_page_send_message_to_view(document.page, message, nullptr, nullptr, nullptr);
}

bool is_function(JSCValue* value) {
    return value && jsc_value_is_function(value);
}

// A document restored from the back-forward cache is committed again without a new window
// object: the page interface hands its two functions back to be made current again.
void on_restored(JSCValue* dispatch, JSCValue* answer, gpointer data) {
    if (is_function(dispatch) && is_function(answer)) {
        make_current(*static_cast<Document*>(data), dispatch, answer);
    }
}

JSCValue* property(JSCValue* object, const char* name) {
    return object && jsc_value_is_object(object) ? jsc_value_object_get_property(object, name)
                                                 : nullptr;
}

void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
    if (!g_page_interface || !webkit_frame_is_main_frame(frame)) {
        return;
    }
    JSCContext* context = webkit_frame_get_js_context(frame);
    if (!context) {
        return;
    }
    auto* document = new Document;
    do {
        document->token = make_token();
    } while (g_documents->contains(document->token));
    document->page = page;
    g_object_weak_ref(G_OBJECT(page), on_page_gone, document);
    g_documents->emplace(document->token, document);
    const char* address = webkit_frame_get_uri(frame);
    document->address = address ? address : "";

    JSCValue* install = jsc_context_evaluate_with_source_uri(
        context, g_page_interface->data(), static_cast<gssize>(g_page_interface->size()),
        "desk:page-interface", 1);
    JSCValue* post =
        jsc_value_new_function(context, "post", G_CALLBACK(on_post), document_ref(document),
                               document_unref, G_TYPE_DOUBLE, 2, G_TYPE_STRING, JSC_TYPE_VALUE);
    JSCValue* again =
        jsc_value_new_function(context, "restored", G_CALLBACK(on_restored), document_ref(document),
                               document_unref, G_TYPE_NONE, 2, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
    JSCValue* channel = nullptr;
    if (is_function(install)) {
        channel = jsc_value_function_call(install, JSC_TYPE_VALUE, post, JSC_TYPE_VALUE, again,
                                          G_TYPE_NONE);
    }
    JSCValue* dispatch = property(channel, "dispatch");
    JSCValue* answer = property(channel, "answer");
    if (JSCException* exception = jsc_context_get_exception(context)) {
        std::fprintf(stderr, "desk: page interface failed: %s\n",
                     jsc_exception_get_message(exception));
        jsc_context_clear_exception(context);
    }
    if (is_function(dispatch) && is_function(answer)) {
        document->answer = jsc_weak_value_new(answer);
        make_current(*document, dispatch, answer);
    }
    for (JSCValue* value : {answer, dispatch, channel, install}) {
        if (value) {
            g_object_unref(value);
        }
    }
    g_object_unref(again);
    g_object_unref(post);
    g_object_unref(context);
    document_unref(document);
}

// ---- answers and events --------------------------------------------------------------------

// Answers to a document's batched calls.
void on_answers(GVariant* parameters) {
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(tay)"))) {
        return;
    }
    GVariant* token = g_variant_get_child_value(parameters, 0);
    auto found = g_documents->find(g_variant_get_uint64(token));
    g_variant_unref(token);
    if (found == g_documents->end()) {
        return;
    }
    // The page script that the answers run may let the document go: it is held until they are
    // through.
    Document* document = document_ref(found->second);
    GVariant* bytes = g_variant_get_child_value(parameters, 1);
    gsize size = 0;
    const auto* text = static_cast<const char*>(g_variant_get_fixed_array(bytes, &size, 1));
    deliver_answers(*document, text, size);
    g_variant_unref(bytes);
    document_unref(document);
}

gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    const char* name = webkit_user_message_get_name(message);
    if (std::strcmp(name, desk::webext::kAnswersMessage) == 0) {
        on_answers(webkit_user_message_get_parameters(message));
        return TRUE;
    }
    if (std::strcmp(name, desk::webext::kEventMessage) != 0) {
        return FALSE;
    }
    GVariant* parameters = webkit_user_message_get_parameters(message);
    auto* document =
        static_cast<CurrentDocument*>(g_object_get_data(G_OBJECT(page), kCurrentDocument));
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(tssat)")) || !document ||
        !document->dispatch) {
        return TRUE;
    }
    guint64 token = 0;
    const char* event = nullptr;
    const char* payload = nullptr;
    GVariant* ids = nullptr;
    g_variant_get(parameters, "(t&s&s@at)", &token, &event, &payload, &ids);
    // Only the document that registered the listeners gets their event.
    if (token == document->token) {
        JSCContext* context = jsc_value_get_context(document->dispatch);
        gsize count = 0;
        const auto* values =
            static_cast<const guint64*>(g_variant_get_fixed_array(ids, &count, sizeof(guint64)));
        GPtrArray* list = g_ptr_array_new_with_free_func(g_object_unref);
        for (gsize i = 0; i < count; ++i) {
            g_ptr_array_add(list, jsc_value_new_number(context, static_cast<double>(values[i])));
        }
        JSCValue* array = jsc_value_new_array_from_garray(context, list);
        JSCValue* event_value = jsc_value_new_string(context, event);
        JSCValue* payload_value = jsc_value_new_string(context, payload);
        JSCValue* result =
            jsc_value_function_call(document->dispatch, JSC_TYPE_VALUE, event_value, JSC_TYPE_VALUE,
                                    payload_value, JSC_TYPE_VALUE, array, G_TYPE_NONE);
        if (result) {
            g_object_unref(result);
        }
        g_object_unref(payload_value);
        g_object_unref(event_value);
        g_object_unref(array);
        g_ptr_array_unref(list);
    }
    g_variant_unref(ids);
    return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void
webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                               const GVariant* data) {
    auto* user_data = const_cast<GVariant*>(data);
    if (!user_data || !g_variant_is_of_type(user_data, G_VARIANT_TYPE("(sss)"))) {
        std::fputs("desk: web extension started without its settings\n", stderr);
        return;
    }
    const char* build = nullptr;
    const char* key = nullptr;
    const char* script = nullptr;
    g_variant_get(user_data, "(&s&s&s)", &build, &key, &script);
    if (std::strcmp(build, desk::webext::kBuildId) != 0) {
        // Another build of the program: no page gets the interface, so no call can be made.
        std::fprintf(stderr, "desk: web extension of build %s refuses program build %s\n",
                     desk::webext::kBuildId, build);
        return;
    }
    g_page_interface = new std::string(script);
    g_documents = new std::unordered_map<std::uint64_t, Document*>;
    g_invoke_key = new std::string(key);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(on_window_object_cleared), nullptr);
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
