/* The smallest web-process extension for the minimal program: a native function benchUser(text)
 * in each top-level document sends the text to the UI process as a user message and gives the
 * promise of the reply's text. The bare engine's user-message round trip, the yardstick for the
 * framework's extension. */
#include <webkit2/webkit-web-extension.h>

/* Carries one benchUser call from page script to the UI process and back. The call creates a
   Pending, the promise's executor stores the two settling functions in it, and the reply callback
   calls one of them and then frees everything. The struct therefore lives exactly as long as the
   message is in flight, and on_reply is its last user. */
typedef struct {
    JSCValue* resolve;
    JSCValue* reject;
} Pending;

static void take_settlers(JSCValue* resolve, JSCValue* reject, gpointer data) {
    Pending* pending = data;
    /* The arguments are only borrowed for this callback; the references keep both functions alive
       until on_reply drops them. */
    pending->resolve = g_object_ref(resolve);
    pending->reject = g_object_ref(reject);
}

static void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
    Pending* pending = data;
    /* A failed send gives NULL here, and the promise is then rejected with an empty string. */
    WebKitUserMessage* reply =
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, NULL);
    const char* text = "";
    if (reply) {
        /* "&s" lends a pointer into the message's own parameters, so reply must not be released
           until the text has been copied into a script value. */
        g_variant_get(webkit_user_message_get_parameters(reply), "(&s)", &text);
    }
    JSCValue* value = jsc_value_new_string(jsc_value_get_context(pending->resolve), text);
    JSCValue* done = jsc_value_function_call(reply ? pending->resolve : pending->reject,
                                             JSC_TYPE_VALUE, value, G_TYPE_NONE);
    g_object_unref(done);
    g_object_unref(value);
    if (reply) {
        g_object_unref(reply);
    }
    g_object_unref(pending->resolve);
    g_object_unref(pending->reject);
    g_free(pending);
}

static JSCValue* on_post(GPtrArray* args, gpointer data) {
    WebKitWebPage* page = data;
    Pending* pending = g_new0(Pending, 1);
    /* The executor runs during this call, so pending holds both functions before the message is
       sent. */
    JSCValue* promise = jsc_value_new_promise(jsc_context_get_current(), take_settlers, pending);
    char* text = args->len > 0 ? jsc_value_to_string(g_ptr_array_index(args, 0)) : g_strdup("");
    /* The variant copies the text, which can be freed at once. */
    WebKitUserMessage* message = webkit_user_message_new("bench", g_variant_new("(s)", text));
    g_free(text);
    webkit_web_page_send_message_to_view(page, message, NULL, on_reply, pending);
    return promise;
}

static void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page,
                                     WebKitFrame* frame, gpointer data) {
    (void)world;
    (void)data;
    if (!webkit_frame_is_main_frame(frame)) {
        return;
    }
    JSCContext* context = webkit_frame_get_js_context(frame);
    /* Variadic, so on_post receives the arguments as an array and can handle a call with none. */
    JSCValue* function = jsc_value_new_function_variadic(context, "benchUser", G_CALLBACK(on_post),
                                                         page, NULL, JSC_TYPE_VALUE);
    jsc_context_set_value(context, "benchUser", function);
    g_object_unref(function);
    g_object_unref(context);
}

G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    (void)extension;
    /* The signal comes anew for each document, so the function is installed again after every
       navigation. */
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(on_window_object_cleared), NULL);
}
