/* The bare WebKitGTK script-message channel with big strings: the yardstick for handing an
 * installer down from a page.
 *
 *   minimal_transfer URL    opens URL; its page posts text messages on the "bench" handler
 *                           (window.webkit.messageHandlers.bench, with reply); each is copied
 *                           out of the script engine and answered with its length in bytes.
 *                           A message that is not a string ends the program.
 *
 * The page measures and reports on its own; this side only does what any native end of the
 * channel must do with a message: take its text and answer.
 */
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

static gboolean on_script_message_with_reply_received(WebKitUserContentManager* manager,
                                                      JSCValue* value,
                                                      WebKitScriptMessageReply* reply,
                                                      gpointer data) {
    (void)manager;
    (void)data;
    if (!jsc_value_is_string(value)) {
        gtk_main_quit();
        return TRUE;
    }
    char* text = jsc_value_to_string(value);
    JSCValue* answer = jsc_value_new_number(jsc_value_get_context(value), (double)strlen(text));
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    g_free(text);
    return TRUE;
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc != 2) {
        fprintf(stderr, "usage: %s URL\n", argv[0]);
        return 2;
    }
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "bench", NULL);
    g_signal_connect(manager, "script-message-with-reply-received::bench",
                     G_CALLBACK(on_script_message_with_reply_received), NULL);
    GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);
    gtk_main();
    g_object_unref(manager);
    return 0;
}
