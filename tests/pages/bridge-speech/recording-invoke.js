// Stands in for the framework's page interface in the bridge's speech tests
// (page-scripts/tests/bridge_speech_test.cpp), run as a user script; every call is recorded in
// window.__calls. window.__TEST_TTS_MODE__ says how tts_available answers: "true", "false",
// "reject", "pending" (until __resolveProbe(v)), "plain" (a bare true, no promise), "throw"
// (invoke throws), "missing" (no interface at all).
(function () {
    var mode = window.__TEST_TTS_MODE__;
    window.__calls = [];
    if (mode === "missing") return;
    var resolveProbe = null;
    window.__resolveProbe = function (v) { if (resolveProbe) resolveProbe(v); };
    window.__DESK__ = { core: { invoke: function (name, args) {
        window.__calls.push({ name: name, args: JSON.parse(JSON.stringify(args)) });
        if (mode === "throw") throw new Error("no interface");
        if (name === "tts_available") {
            if (mode === "true") return Promise.resolve(true);
            if (mode === "false") return Promise.resolve(false);
            if (mode === "reject") return Promise.reject("refused");
            if (mode === "pending") return new Promise(function (r) { resolveProbe = r; });
            if (mode === "plain") return true;
        }
        if (name === "tts_speak" && mode === "true") return Promise.reject("no speech engine");
        return Promise.resolve(null);
    } } };
})();
