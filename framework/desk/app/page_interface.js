// The framework's page interface, injected at document start into the top-level document.
// Everything it needs is captured now, before any page script runs, and the invoke key lives
// only in this closure: a page that later replaces globals or prototypes cannot reach it or
// intercept a request.
(function () {
    "use strict";
    var handlers = window.webkit && window.webkit.messageHandlers;
    var channel = handlers && handlers.__DESK_CHANNEL__;
    if (!channel || window.__DESK__) {
        return;
    }
    var key = "__DESK_INVOKE_KEY__";
    var post = channel.postMessage.bind(channel);
    var stringify = JSON.stringify;
    var parse = JSON.parse;
    var NativePromise = Promise;
    var then = Promise.prototype.then;
    var apply = Reflect.apply;
    var freeze = Object.freeze;
    var define = Object.defineProperty;
    var create = Object.create;
    var toText = String;
    var slice = String.prototype.slice;
    var charAt = String.prototype.charAt;
    var listeners = new Map();
    var mapGet = Map.prototype.get;
    var mapSet = Map.prototype.set;
    var mapDelete = Map.prototype.delete;
    var nextListenerId = 1;
    var LARGE_ARGUMENTS = 65536;

    function invoke(name, args) {
        return new NativePromise(function (resolve, reject) {
            var argsText;
            try {
                argsText = args === undefined ? "{}" : stringify(args);
            } catch (error) {
                reject(toText(error && error.message !== undefined ? error.message : error));
                return;
            }
            if (argsText === undefined) {
                argsText = "null";
            }
            // Built here from texts, so no object of ours with the key in it passes through
            // page-replaceable hooks (toJSON, getters). One text is the quickest form for the
            // engine to pass on; arguments of many kilobytes go as their own part of a fresh
            // array instead, so that they are not copied once more into one joined text.
            var command = stringify(toText(name));
            var reply =
                argsText.length < LARGE_ARGUMENTS
                    ? post('{"k":"' + key + '","c":' + command + ',"a":' + argsText + "}")
                    : post([key, command, argsText]);
            apply(then, reply, [
                function (answer) {
                    var text = toText(answer);
                    var body = apply(slice, text, [1]);
                    if (apply(charAt, text, [0]) === "o") {
                        resolve(parse(body));
                    } else {
                        reject(body);
                    }
                },
                function (error) {
                    reject(toText(error && error.message !== undefined ? error.message : error));
                },
            ]);
        });
    }

    function listen(event, handler) {
        var id = nextListenerId++;
        apply(mapSet, listeners, [id, { event: toText(event), handler: handler }]);
        var registered = invoke("event.listen", { event: event, handler: id });
        return apply(then, registered, [
            function () {
                return function unlisten() {
                    apply(mapDelete, listeners, [id]);
                    return invoke("event.unlisten", { event: event, eventId: id });
                };
            },
            function (error) {
                apply(mapDelete, listeners, [id]);
                throw error;
            },
        ]);
    }

    // Called by the framework with the event name, the payload as JSON text and the ids of the
    // listeners of this document that should receive it.
    function dispatch(event, payloadText, ids) {
        var payload = parse(payloadText);
        for (var i = 0; i < ids.length; i++) {
            var entry = apply(mapGet, listeners, [ids[i]]);
            if (entry && entry.event === event) {
                try {
                    entry.handler(freeze({ event: event, payload: payload }));
                } catch (error) {
                    // A failing handler must not keep the others from their event.
                }
            }
        }
    }

    var desk = create(null);
    desk.core = freeze({ invoke: invoke });
    desk.event = freeze({
        listen: listen,
        emit: function (event, payload) {
            return invoke("event.emit", { event: event, payload: payload === undefined ? null : payload });
        },
        emitTo: function (label, event, payload) {
            return invoke("event.emit_to", {
                target: label,
                event: event,
                payload: payload === undefined ? null : payload,
            });
        },
    });
    define(desk, "__dispatch", { value: dispatch });
    define(window, "__DESK__", {
        value: freeze(desk),
        writable: false,
        configurable: false,
        enumerable: false,
    });
})();
