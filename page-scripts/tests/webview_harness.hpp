#pragma once

// A real WebKitGTK web view in an off-screen window, for tests that run page scripts in the
// engine the shell ships with. Everything runs on the test's thread, which owns the GTK main
// context; waits turn the main loop until their condition holds or the time is up.

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace talvo::testing_support {

using namespace std::chrono_literals;

// Where user scripts go: the top-level document only (as the shell registers them), or every
// frame (as WebView2 runs them), to see the scripts guard themselves.
enum class InjectInto { top_frame, all_frames };

// What to do with navigations that a page starts by itself.
enum class PageNavigations { allow, record_and_block };

struct HarnessOptions {
    // Document-start scripts, in order (the shell's script last, stand-ins before it).
    std::vector<std::string> user_scripts;
    InjectInto inject_into = InjectInto::top_frame;
    PageNavigations page_navigations = PageNavigations::allow;
    int width = 800;
    int height = 600;
};

// The result of a script: its value as UTF-8 bytes (strings), or JSON text (everything else),
// or the exception's message.
struct ScriptResult {
    bool ok = false;
    std::string value;
    std::string error;
};

class WebViewHarness {
  public:
    explicit WebViewHarness(HarnessOptions options);
    ~WebViewHarness();
    WebViewHarness(const WebViewHarness&) = delete;
    WebViewHarness& operator=(const WebViewHarness&) = delete;

    WebKitWebView* view() const { return view_; }

    // Loads and waits for the load to finish (or fail).
    bool load_html(const std::string& html, const std::string& base_uri,
                   std::chrono::milliseconds timeout = 10s);
    bool load_uri(const std::string& uri, std::chrono::milliseconds timeout = 10s);
    // Waits for the next finished load after this call (loads that the page starts itself).
    bool wait_for_load_finished(std::chrono::milliseconds timeout);
    int finished_loads() const { return finished_loads_; }

    // Runs `script` as a program in the main world of the top-level document. A string result is
    // returned as its exact UTF-8 bytes (NUL included); any other value as JSON.
    ScriptResult evaluate(const std::string& script, std::chrono::milliseconds timeout = 10s);
    // Like evaluate, for a script that gives a string; empty optional on error.
    std::optional<std::string> evaluate_string(const std::string& script);
    // An array of strings, each as exact bytes.
    std::optional<std::vector<std::string>> evaluate_strings(const std::string& script);

    // Navigations the page tried to start (record_and_block), in order.
    const std::vector<std::string>& blocked_navigations() const { return blocked_; }
    void clear_blocked_navigations() { blocked_.clear(); }

    // Turns the main loop until `done` holds; false when `timeout` passed first.
    static bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    static void spin_for(std::chrono::milliseconds duration);

  private:
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

    HarnessOptions options_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    int finished_loads_ = 0;
    // The navigation the harness itself starts passes; every other one is the page's.
    std::string own_uri_;
    std::vector<std::string> blocked_;
};

// Makes sure GTK is initialised once for the process (needs DISPLAY).
bool ensure_gtk();

// `utf8` as a JSON (and so JavaScript) string literal, for test data written into scripts.
std::string json_quote(const std::string& utf8);

}  // namespace talvo::testing_support
