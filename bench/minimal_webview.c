/* The smallest GTK + WebKitGTK program that opens a page: the yardstick the framework's
 * start-up, memory and channel benchmarks are compared with.
 *
 *   minimal_webview URL                 open URL maximized; print the milliseconds from process
 *                                       start (BENCH_START_NS, see below) to the first finished
 *                                       load, as "load-finished-ms N"; with MINIMAL_WEBVIEW_EXIT
 *                                       set it then exits"
 *   minimal_webview --round-trips N     a local page makes N script-message-with-reply round
 *                                       trips; print "round-trips N mean-us M p99-us P"
 *   minimal_webview --bench URL         open URL with both bare channels for its page: the
 *                                       script-message handler "bench" (with reply) and, from
 *                                       the minimal web-process extension, benchUser(text); both
 *                                       answer every message with "onull", as the framework
 *                                       answers a call that gives null
 */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <webkit2/webkit2.h>

static double realtime_ms(void) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

/* The launcher's clock reading just before exec (BENCH_START_NS, CLOCK_REALTIME nanoseconds, as
 * `date +%s%N` prints it), so that loading the libraries counts; without it, entry into main. */
static double process_start_ms(void) {
    const char* given = getenv("BENCH_START_NS");
    if (given && *given) {
        return (double)strtoull(given, NULL, 10) / 1e6;
    }
    return realtime_ms();
}

static double started_ms;
static gboolean reported;

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    (void)view;
    (void)data;
    if (event == WEBKIT_LOAD_FINISHED && !reported) {
        reported = TRUE;
        printf("load-finished-ms %.1f\n", realtime_ms() - started_ms);
        fflush(stdout);
        if (getenv("MINIMAL_WEBVIEW_EXIT")) {
            gtk_main_quit();
        }
    }
}

static gboolean on_script_message_with_reply_received(WebKitUserContentManager* manager,
                                                      JSCValue* value,
                                                      WebKitScriptMessageReply* reply,
                                                      gpointer data) {
    (void)manager;
    (void)data;
    if (jsc_value_is_object(value)) {
        /* The page's final report: {"n", "mean", "p99"} in microseconds. */
        char* json = jsc_value_to_json(value, 0);
        printf("round-trips %s\n", json);
        fflush(stdout);
        g_free(json);
        gtk_main_quit();
        return TRUE;
    }
    char* text = jsc_value_to_string(value);
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), text);
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    g_free(text);
    return TRUE;
}

/* The bench page's bare channels answer like the framework's a call that gives null. */
static gboolean on_bench_script_message(WebKitUserContentManager* manager, JSCValue* value,
                                        WebKitScriptMessageReply* reply, gpointer data) {
    (void)manager;
    (void)data;
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "onull");
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
}

static gboolean on_bench_user_message(WebKitWebView* view, WebKitUserMessage* message,
                                      gpointer data) {
    (void)view;
    (void)data;
    webkit_user_message_send_reply(message,
                                   webkit_user_message_new("bench", g_variant_new("(s)", "onull")));
    return TRUE;
}

static const char round_trip_page[] =
    "<!doctype html><script>"
    "(async () => {"
    "  const channel = window.webkit.messageHandlers.bench;"
    "  const ping = () => channel.postMessage('{\"c\":\"ping\",\"a\":{}}');"
    "  const n = %d, batch = 10, times = [], batches = [];"
    /* The page clock moves in 1 ms steps: batches of 10 give a usable spread. */
    "  for (let b = 0; b < n / batch; b++) {"
    "    const t = performance.now();"
    "    for (let i = 0; i < batch; i++) await ping();"
    "    batches.push((performance.now() - t) * 1000 / batch);"
    "  }"
    "  for (let i = 0; i < n; i++) {"
    "    const t = performance.now();"
    "    await ping();"
    "    times.push((performance.now() - t) * 1000);"
    "  }"
    "  const pick = (v, q) => v.slice().sort((a, b) => a - b)[Math.min(v.length - 1,"
    "      Math.floor(v.length * q))];"
    "  const mean = times.reduce((a, b) => a + b, 0) / n;"
    "  channel.postMessage({ n, mean, p99: pick(times, 0.99), batch_p50: pick(batches, 0.5),"
    "      batch_p99: pick(batches, 0.99) });"
    "})();"
    "</script>";

int main(int argc, char** argv) {
    started_ms = process_start_ms();
    gtk_init(&argc, &argv);
    int round_trips = 0;
    const char* url = NULL;
    gboolean bench = FALSE;
    if (argc == 3 && strcmp(argv[1], "--round-trips") == 0) {
        round_trips = atoi(argv[2]);
    } else if (argc == 3 && strcmp(argv[1], "--bench") == 0) {
        bench = TRUE;
        url = argv[2];
        webkit_web_context_set_web_extensions_directory(webkit_web_context_get_default(),
                                                        MINIMAL_EXTENSION_DIR);
    } else if (argc == 2) {
        url = argv[1];
    } else {
        fprintf(stderr, "usage: %s URL | --round-trips N | --bench URL\n", argv[0]);
        return 2;
    }

    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
    if (bench) {
        webkit_user_content_manager_register_script_message_handler_with_reply(manager, "bench",
                                                                               NULL);
        g_signal_connect(manager, "script-message-with-reply-received::bench",
                         G_CALLBACK(on_bench_script_message), NULL);
        g_signal_connect(view, "user-message-received", G_CALLBACK(on_bench_user_message), NULL);
    }
    if (round_trips > 0) {
        webkit_user_content_manager_register_script_message_handler_with_reply(manager, "bench",
                                                                               NULL);
        g_signal_connect(manager, "script-message-with-reply-received::bench",
                         G_CALLBACK(on_script_message_with_reply_received), NULL);
        char* page = g_strdup_printf(round_trip_page, round_trips);
        webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, "https://bench.invalid/");
        g_free(page);
    } else {
        gtk_window_maximize(GTK_WINDOW(window));
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
    }
    gtk_widget_show_all(window);
    gtk_main();
    g_object_unref(manager);
    return 0;
}
