// The framework's page interface for a top-level document. The web-process extension evaluates
// this function in each new top-level document, before any page script runs, and calls it with
// its native functions: post(command, arguments), both as JSON text, sends a request stamped
// with this document and gives the request's number (0 for a malformed request, -1 once the
// window is gone); restored(dispatch, answer) makes the document current again when it comes
// back from the back-forward cache. It gives back the two functions that the extension calls:
// `dispatch` for events and `answer` for the answers to requests. Everything is captured now,
// so a page that later replaces globals or prototypes cannot intercept a request, an answer or
// an event.
(function (post, restored) {
    "use strict";
    if (window.__DESK__) {
        return undefined;
    }
    var stringify = JSON.stringify;
    var parse = JSON.parse;
    var NativePromise = Promise;
    var rejected = Promise.reject;
    var then = Promise.prototype.then;
    var apply = Reflect.apply;
    var freeze = Object.freeze;
    var define = Object.defineProperty;
    var create = Object.create;
    var toText = String;
    var listen_to = EventTarget.prototype.addEventListener;
    var persisted = Object.getOwnPropertyDescriptor(PageTransitionEvent.prototype, "persisted").get;
    var listeners = new Map();
    var mapGet = Map.prototype.get;
    var mapSet = Map.prototype.set;
    var mapDelete = Map.prototype.delete;
    var mapForEach = Map.prototype.forEach;
    var nextListenerId = 1;
    // The settlers of each request still waiting for its answer, by number. No prototype: no
    // page script can reach into it.
    var waiting = create(null);

    function failure(error) {
        return apply(rejected, NativePromise, [
            toText(error && error.message !== undefined ? error.message : error),
        ]);
    }

    function invoke(name, args) {
        var nameText;
        var argsText;
        try {
            nameText = stringify(toText(name));
            argsText = args === undefined ? "{}" : stringify(args);
        } catch (error) {
            return failure(error);
        }
        var number = post(nameText, argsText === undefined ? "null" : argsText);
        if (number <= 0) {
            return failure(number === 0 ? "malformed request" : "window closed");
        }
        return new NativePromise(function (resolve, reject) {
            waiting[number] = [resolve, reject];
        });
    }

    // Called by the extension with answers as JSON text: a flat array of number, 1 and the
    // value, or number, 0 and the error message, for each answered request.
    function answer(text) {
        var list = parse(text);
        for (var i = 0; i + 2 < list.length; i += 3) {
            var settlers = waiting[list[i]];
            if (settlers !== undefined) {
                delete waiting[list[i]];
                settlers[list[i + 1] === 1 ? 0 : 1](list[i + 2]);
            }
        }
    }

    // The handler enters the table only once the window has taken the listener.
    function listen(event, handler) {
        var id = nextListenerId++;
        var registered = invoke("event.listen", { event: event, handler: id });
        return apply(then, registered, [
            function () {
                apply(mapSet, listeners, [id, { event: toText(event), handler: handler }]);
                return function unlisten() {
                    apply(mapDelete, listeners, [id]);
                    return invoke("event.unlisten", { event: event, eventId: id });
                };
            },
        ]);
    }

    // Called by the extension with the event name, the payload as JSON text and the ids of this
    // document's listeners that should receive it.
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

    apply(listen_to, window, [
        "pageshow",
        function (event) {
            if (event.isTrusted && apply(persisted, event, [])) {
                restored(dispatch, answer);
                // The window let this document's listeners go when it left; they register again.
                apply(mapForEach, listeners, [
                    function (entry, id) {
                        var again = invoke("event.listen", { event: entry.event, handler: id });
                        apply(then, again, [undefined, function () {}]);
                    },
                ]);
            }
        },
    ]);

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
    define(window, "__DESK__", {
        value: freeze(desk),
        writable: false,
        configurable: false,
        enumerable: false,
    });
    var channel = create(null);
    channel.dispatch = dispatch;
    channel.answer = answer;
    return channel;
});
