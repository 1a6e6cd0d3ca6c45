// Injected at the start of every document of a panel window, child frames included, before any
// script of the page (after the boot variables in the top-level document). Two private scopes:
// the desktop bridge (answers the panel's window-message speech protocol with the shell's speech
// commands) and the launcher guard (sends the window back to its own panel when it lands on, or
// comes from, the portal's launcher page). In a child frame only the guard's __tlScopeTarget is
// offered: no command reaches a child frame, and the panel speaks from its top-level document.
//
// The value of PORTAL_DOMAIN below is a marker that the shell replaces at start-up with the
// build's portal domain written as a string literal (page_scripts.cpp), so the domain lives in
// exactly one place: the TALVO_PORTAL_DOMAIN build setting.

// Desktop bridge.
(function () {
    "use strict";
    var w = window;
    try {
        if (w.top !== w) {
            return;
        }
    } catch (e) {
        return;
    }
    if (w.__TALVO_DESKTOP_BRIDGE_INSTALLED__) {
        return;
    }
    w.__TALVO_DESKTOP_BRIDGE_INSTALLED__ = true;
    w.__TALVO_DESKTOP__ = true;

    var PORTAL_DOMAIN = __TALVO_PORTAL_DOMAIN__;
    var MAX_TEXT = 400;
    // Taken now, before the page's own scripts can replace them.
    var PromiseCtor = w.Promise;
    var URLCtor = w.URL;
    var trim = String.prototype.trim;
    var slice = String.prototype.slice;
    var charCodeAt = String.prototype.charCodeAt;

    var nativeTtsProbed = false;
    var nativeTtsAvailable = false;

    function noop() {}

    // A call that nobody awaits must not leave an unhandled rejection behind in the console.
    function ignoreOutcome(result) {
        try {
            if (result && typeof result.then === "function") {
                result.then(noop, noop);
            }
        } catch (e) {
            // The outcome is not observed.
        }
    }

    function invoke(name, args) {
        try {
            var desk = w.__DESK__;
            var core = desk && desk.core;
            if (!core || typeof core.invoke !== "function") {
                return null;
            }
            return core.invoke(name, args);
        } catch (e) {
            return null;
        }
    }

    // Asks once per document. Until the first answer has come, later callers get false at once
    // rather than waiting: a panel that gets no pong keeps its own speech.
    function probeNativeTts() {
        if (nativeTtsProbed) {
            return PromiseCtor.resolve(nativeTtsAvailable);
        }
        nativeTtsProbed = true;
        var call = invoke("tts_available", {});
        var then = null;
        try {
            then = call !== null && call !== undefined ? call.then : null;
        } catch (e) {
            then = null;
        }
        if (typeof then !== "function") {
            nativeTtsAvailable = false;
            return PromiseCtor.resolve(false);
        }
        return new PromiseCtor(function (resolve) {
            function unavailable() {
                nativeTtsAvailable = false;
                resolve(false);
            }
            try {
                then.call(
                    call,
                    function (value) {
                        nativeTtsAvailable = !!value;
                        resolve(nativeTtsAvailable);
                    },
                    unavailable
                );
            } catch (e) {
                unavailable();
            }
        });
    }

    function endsWith(text, tail) {
        return text.length >= tail.length && text.slice(text.length - tail.length) === tail;
    }

    function isTrustedOrigin(origin) {
        if (typeof origin !== "string") {
            return false;
        }
        // An opaque origin ("null") is the same as no other, its own text notwithstanding.
        if (origin !== "null" && origin === w.location.origin) {
            return true;
        }
        var host;
        try {
            host = new URLCtor(origin).hostname;
        } catch (e) {
            return false; // "null" and other texts that are no address
        }
        return (
            host === PORTAL_DOMAIN ||
            endsWith(host, "." + PORTAL_DOMAIN) ||
            host === "localhost" ||
            host === "127.0.0.1"
        );
    }

    // The first MAX_TEXT code units, less a surrogate pair that would be split: half a pair is
    // no text the speech command can be given.
    function cutText(text) {
        var end = MAX_TEXT;
        if (text.length > end) {
            var last = charCodeAt.call(text, end - 1);
            if (last >= 0xd800 && last <= 0xdbff) {
                end -= 1;
            }
        }
        return slice.call(text, 0, end);
    }

    function speak(data) {
        var text = typeof data.text === "string" ? trim.call(cutText(data.text)) : "";
        if (text === "") {
            return;
        }
        var lang = typeof data.lang === "string" ? data.lang : "fa-IR";
        var rate = typeof data.rate === "number" && data.rate > 0 && data.rate <= 2 ? data.rate : 1.0;
        probeNativeTts().then(function (available) {
            if (available) {
                ignoreOutcome(invoke("tts_speak", { text: text, lang: lang, rate: rate }));
            }
        });
    }

    function stop() {
        if (nativeTtsAvailable) {
            ignoreOutcome(invoke("tts_stop", {}));
        }
    }

    function ping(event) {
        var source = event.source;
        var origin = event.origin;
        probeNativeTts().then(function (available) {
            if (!available) {
                return;
            }
            try {
                var target = source || w;
                target.postMessage({ type: "talvo.tts.pong" }, origin === "null" ? "*" : origin);
            } catch (e) {
                // A window that went away or refuses the message gets no pong.
            }
        });
    }

    w.addEventListener("message", function (event) {
        try {
            var data = event.data;
            if (!data || typeof data.type !== "string" || data.type.indexOf("talvo.tts.") !== 0) {
                return;
            }
            if (!isTrustedOrigin(event.origin)) {
                return;
            }
            if (data.type === "talvo.tts.speak") {
                speak(data);
            } else if (data.type === "talvo.tts.stop") {
                stop();
            } else if (data.type === "talvo.tts.ping") {
                ping(event);
            }
        } catch (e) {
            // Nothing is reported to the page.
        }
    });
})();

// Launcher guard.
(function () {
    "use strict";
    var w = window;
    if (w.__TL_SCOPE_GUARD__) {
        return;
    }
    w.__TL_SCOPE_GUARD__ = true;

    // A query with one of these keys is a sign-in or hand-off route that returns by itself.
    var KEEP_PARAMS = ["auth", "next", "redirect", "share", "talvo_sso", "signin", "login", "ticket"];
    var LAUNCHER_ENTRY_PATHS = ["", "/", "/index.html", "/index.htm", "/home"];
    var BROWSER_PANEL_PATH = "/app/browser";
    var BOUNCE_KEY = "talvo.scope.bounce";
    var BOUNCE_WINDOW_MS = 15000;
    var MAX_STORED_BOUNCES = 3;
    var MAX_ADDRESS_BOUNCES = 2;
    var URLCtor = w.URL;

    function parse(text) {
        try {
            return new URLCtor(text);
        } catch (e) {
            return null;
        }
    }

    function isLauncherEntry(path) {
        return LAUNCHER_ENTRY_PATHS.indexOf(path) !== -1;
    }

    function sameOrigin(a, b) {
        return a.protocol === b.protocol && a.hostname === b.hostname && a.port === b.port;
    }

    function ownPanelPath(start) {
        var match = /^\/app\/([^\/]+)/.exec(start.pathname);
        return match ? "/app/" + match[1] : null;
    }

    // The address the window must go back to, or "" to leave it alone.
    function scopeTarget(startText, hereText, referrerText) {
        try {
            var start = parse(startText);
            var here = parse(hereText);
            if (!start || !here) {
                return "";
            }
            if (!sameOrigin(here, start)) {
                return "";
            }
            var own = ownPanelPath(start);
            if (own === null || own === BROWSER_PANEL_PATH) {
                return "";
            }
            if (here.pathname === own || here.pathname.indexOf(own + "/") === 0) {
                return "";
            }
            for (var i = 0; i < KEEP_PARAMS.length; i++) {
                if (here.searchParams.has(KEEP_PARAMS[i])) {
                    return "";
                }
            }
            if (isLauncherEntry(here.pathname)) {
                return start.href;
            }
            if (typeof referrerText === "string" && referrerText !== "") {
                var referrer = parse(referrerText);
                if (referrer && sameOrigin(referrer, start) && isLauncherEntry(referrer.pathname)) {
                    return start.href;
                }
            }
            return "";
        } catch (e) {
            return "";
        }
    }

    // Without session storage the count rides in the address as "tlb".
    function bounceByAddress(target, here) {
        try {
            var match = /[?&]tlb=(\d*)/.exec(here);
            var seen = match && match[1] !== "" ? parseInt(match[1], 10) : 0;
            if (seen >= MAX_ADDRESS_BOUNCES) {
                return;
            }
            var next = new URLCtor(target);
            next.searchParams.set("tlb", String(seen + 1));
            w.location.replace(next.href);
        } catch (e) {
            // Left where it is.
        }
    }

    function bounce(target, here) {
        try {
            var store = w.sessionStorage;
            var now = Date.now();
            var n = 0;
            var stored = store.getItem(BOUNCE_KEY);
            if (stored !== null) {
                var record = JSON.parse(stored);
                if (
                    record !== null &&
                    typeof record === "object" &&
                    typeof record.t === "number" &&
                    now - record.t < BOUNCE_WINDOW_MS &&
                    typeof record.n === "number"
                ) {
                    n = record.n | 0;
                }
            }
            if (n >= MAX_STORED_BOUNCES) {
                return; // a loop: stay here, and do not push the time on
            }
            store.setItem(BOUNCE_KEY, JSON.stringify({ n: n + 1, t: now }));
        } catch (e) {
            bounceByAddress(target, here);
            return;
        }
        w.location.replace(target);
    }

    w.__tlScopeTarget = scopeTarget;

    try {
        if (w.top !== w) {
            return;
        }
        var start = w.__TL_PANEL_URL;
        if (typeof start !== "string" || start === "") {
            return;
        }
        var here = String(w.location.href);
        var referrer = "";
        try {
            referrer = String(w.document.referrer || "");
        } catch (e) {
            referrer = "";
        }
        var target = scopeTarget(start, here, referrer);
        if (target === "") {
            return;
        }
        bounce(target, here);
    } catch (e) {
        // When in doubt the window stays where it is.
    }
})();
