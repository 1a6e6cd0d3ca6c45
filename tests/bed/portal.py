#!/usr/bin/env python3
"""Scriptable test portal of the test bed.

Serves the portal's host names over TLS on 443 and 8443 (certificate from the bed CA), over TLS on
9443 with a certificate from a CA nobody trusts, and over plain HTTP on 80. Every request on those
ports is recorded. Tests script answers per path and read the record through a small control API
on 127.0.0.1:8088 (plain HTTP, JSON bodies).

Python standard library only, so the bed needs nothing beyond python3.
"""

import argparse
import http.server
import json
import mimetypes
import os
import posixpath
import signal
import socket
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse

PORTAL_PORTS = (443, 8443, 80)
UNKNOWN_CA_PORT = 9443
CONTROL_PORT = 8088
LISTEN_ADDRESS = "127.0.0.1"
STALL_KINDS = ("none", "accept", "body")
# Content-Length announced by a "body" stall whose script has no body.
STALLED_BODY_LENGTH = 100


def log(message):
    sys.stderr.write("portal: %s\n" % message)
    sys.stderr.flush()


class ScriptError(ValueError):
    pass


def parse_script(entry):
    """Checks a script entry from the control API and fills in the defaults."""
    if not isinstance(entry, dict):
        raise ScriptError("a script entry is a JSON object")
    path = entry.get("path")
    if not isinstance(path, str) or not path.startswith("/"):
        raise ScriptError('"path" must be a string starting with "/"')
    method = entry.get("method")
    if method is not None and (not isinstance(method, str) or not method):
        raise ScriptError('"method" must be a non-empty string')
    status = entry.get("status", 200)
    if not isinstance(status, int) or isinstance(status, bool) or not 100 <= status <= 999:
        raise ScriptError('"status" must be an integer from 100 to 999')
    body = entry.get("body", "")
    if not isinstance(body, str):
        raise ScriptError('"body" must be a string')
    headers = entry.get("headers")
    if headers is None:
        looks_like_json = body.lstrip()[:1] in ("{", "[")
        headers = {"content-type": "application/json" if looks_like_json
                   else "text/html; charset=utf-8"}
    if not isinstance(headers, dict):
        raise ScriptError('"headers" must be an object of name: value')
    for name, value in headers.items():
        values = value if isinstance(value, list) else [value]
        if not all(isinstance(v, str) for v in values):
            raise ScriptError('header "%s" must be a string or a list of strings' % name)
    delay_ms = entry.get("delay_ms", 0)
    if not isinstance(delay_ms, (int, float)) or isinstance(delay_ms, bool) or delay_ms < 0:
        raise ScriptError('"delay_ms" must be a number >= 0')
    body_delay_ms = entry.get("body_delay_ms", 0)
    if (not isinstance(body_delay_ms, (int, float)) or isinstance(body_delay_ms, bool)
            or body_delay_ms < 0):
        raise ScriptError('"body_delay_ms" must be a number >= 0')
    stall = entry.get("stall", "none")
    if stall not in STALL_KINDS:
        raise ScriptError('"stall" must be one of %s' % ", ".join(STALL_KINDS))
    times = entry.get("times")
    if times is not None and (not isinstance(times, int) or isinstance(times, bool) or times < 1):
        raise ScriptError('"times" must be an integer >= 1')
    host = entry.get("host")
    if host is not None and not isinstance(host, str):
        raise ScriptError('"host" must be a string')
    return {
        "path": path,
        "method": method.upper() if method else None,
        "host": host.lower() if host else None,
        "status": status,
        "body": body,
        "headers": headers,
        "delay_ms": delay_ms,
        "body_delay_ms": body_delay_ms,
        "stall": stall,
        "times": times,
    }


class State:
    """Scripts, the request log and the open connections, shared by every thread."""

    def __init__(self, pages_dirs):
        self.lock = threading.Lock()
        self.pages_dirs = pages_dirs
        self.scripts = []
        self.requests = []
        # Set when the portal goes down or stops; wakes delayed and stalled answers.
        self.closing = threading.Event()
        self.connections = set()

    def reset(self):
        with self.lock:
            self.scripts = []
            self.requests = []

    def add_script(self, script):
        key = (script["path"], script["method"], script["host"])
        with self.lock:
            self.scripts = [s for s in self.scripts
                            if (s["path"], s["method"], s["host"]) != key]
            self.scripts.append(script)

    def take_script(self, method, host, path):
        """The script that answers this request, counting one use of it."""
        def rank(script):
            return (script["method"] is not None) + (script["host"] is not None)
        with self.lock:
            candidates = [s for s in self.scripts
                          if s["path"] == path
                          and s["method"] in (None, method)
                          and s["host"] in (None, host)]
            if not candidates:
                return None
            script = max(candidates, key=rank)
            if script["times"] is not None:
                script["times"] -= 1
                if script["times"] == 0:
                    self.scripts.remove(script)
            return dict(script)

    def record(self, entry):
        with self.lock:
            self.requests.append(entry)

    def recorded(self, path=None):
        with self.lock:
            return [r for r in self.requests if path is None or r["path"] == path]

    def track(self, sock):
        with self.lock:
            self.connections.add(sock)

    def untrack(self, sock):
        with self.lock:
            self.connections.discard(sock)

    def drop_connections(self):
        with self.lock:
            connections = list(self.connections)
            self.connections.clear()
        for sock in connections:
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def host_without_port(host_header):
    host = (host_header or "").strip().lower()
    if host.startswith("["):
        return host.split("]")[0] + "]"
    return host.rsplit(":", 1)[0] if ":" in host else host


class PortalHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "TalvoTestPortal/1.0"

    def setup(self):
        context = self.server.tls_context
        if context is not None:
            self.request.settimeout(10)
            self.request = context.wrap_socket(self.request, server_side=True)
            self.request.settimeout(None)
        self.server.state.track(self.request)
        super().setup()

    def finish(self):
        try:
            super().finish()
        finally:
            self.server.state.untrack(self.request)

    def log_message(self, format, *args):
        pass

    # Every method goes through one path: record, then answer.
    def do_GET(self):
        self.serve()

    do_POST = do_PUT = do_DELETE = do_PATCH = do_OPTIONS = do_HEAD = do_GET

    def read_body(self):
        if "chunked" in self.headers.get("transfer-encoding", "").lower():
            chunks = []
            while True:
                size_line = self.rfile.readline()
                size = int(size_line.split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    break
                chunks.append(self.rfile.read(size))
                self.rfile.readline()
            return b"".join(chunks)
        length = int(self.headers.get("content-length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def serve(self):
        state = self.server.state
        target = urllib.parse.urlsplit(self.path)
        path = target.path or "/"
        host = host_without_port(self.headers.get("host"))
        body = self.read_body()
        state.record({
            "method": self.command,
            "host": host,
            "port": self.server.server_address[1],
            "path": path,
            "query": target.query,
            "headers": {name.lower(): value for name, value in self.headers.items()},
            "body": body.decode("utf-8", errors="replace"),
            "time_ms": int(time.time() * 1000),
        })
        script = state.take_script(self.command, host, path)
        if script is not None:
            self.answer_script(script)
        elif path == "/__report" and self.command in ("POST", "OPTIONS"):
            self.answer_report()
        elif self.command in ("GET", "HEAD"):
            self.answer_page(path)
        else:
            self.answer(404, {"content-type": "text/plain; charset=utf-8"}, b"not found\n")

    def answer(self, status, headers, body, send_body=True, body_delay_ms=0):
        self.send_response(status)
        names = set()
        for name, value in headers.items():
            names.add(name.lower())
            for v in (value if isinstance(value, list) else [value]):
                self.send_header(name, v)
        if "content-length" not in names and status != 204 and status >= 200 and status != 304:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body_delay_ms:
            # The head goes out now, the body only after the pause.
            self.wfile.flush()
            if self.server.state.closing.wait(body_delay_ms / 1000.0):
                self.close_connection = True
                return
        if send_body and self.command != "HEAD":
            self.wfile.write(body)
        self.wfile.flush()

    def answer_script(self, script):
        state = self.server.state
        if script["delay_ms"] and state.closing.wait(script["delay_ms"] / 1000.0):
            self.close_connection = True
            return
        if script["stall"] == "accept":
            self.stall()
            return
        body = script["body"].encode("utf-8")
        if script["stall"] == "body":
            headers = dict(script["headers"])
            headers.setdefault("content-length", str(len(body) or STALLED_BODY_LENGTH))
            self.answer(script["status"], headers, body, send_body=False)
            self.stall()
            return
        self.answer(script["status"], script["headers"], body,
                    body_delay_ms=script["body_delay_ms"])

    def stall(self):
        """Holds the connection open without answering until the client or the portal closes it."""
        self.close_connection = True
        sock = self.request
        sock.settimeout(0.2)
        while not self.server.state.closing.is_set():
            try:
                if not sock.recv(4096):
                    return
            except (socket.timeout, ssl.SSLWantReadError):
                continue
            except OSError:
                return

    def cors_headers(self):
        origin = self.headers.get("origin")
        headers = {
            "access-control-allow-origin": origin or "*",
            "access-control-allow-methods": "GET, POST, OPTIONS",
            "access-control-allow-headers":
                self.headers.get("access-control-request-headers") or "*",
            "access-control-max-age": "600",
            "vary": "Origin",
        }
        if origin:
            headers["access-control-allow-credentials"] = "true"
        return headers

    def answer_report(self):
        self.answer(204, self.cors_headers(), b"")

    def answer_page(self, path):
        file_path = self.find_page(path)
        if file_path is None:
            self.answer(404, {"content-type": "text/plain; charset=utf-8"}, b"not found\n")
            return
        with open(file_path, "rb") as f:
            content = f.read()
        content_type = mimetypes.guess_type(file_path)[0] or "application/octet-stream"
        if content_type.startswith("text/") or content_type in ("application/javascript",
                                                                "application/json"):
            content_type += "; charset=utf-8"
        self.answer(200, {"content-type": content_type, "cache-control": "no-store"}, content)

    def find_page(self, path):
        relative = urllib.parse.unquote(path)
        if relative.endswith("/"):
            relative += "index.html"
        relative = posixpath.normpath(relative).lstrip("/")
        if relative.startswith("..") or "\0" in relative:
            return None
        for folder in self.server.state.pages_dirs:
            candidate = os.path.join(folder, relative)
            if os.path.isfile(candidate):
                return candidate
        return None


class ControlHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def reply(self, status, value=None):
        body = b"" if value is None else json.dumps(value).encode("utf-8")
        self.send_response(status)
        if value is not None:
            self.send_header("Content-Type", "application/json")
        if status != 204:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def read_json(self):
        length = int(self.headers.get("content-length") or 0)
        raw = self.rfile.read(length) if length else b""
        return json.loads(raw.decode("utf-8")) if raw.strip() else None

    def do_GET(self):
        target = urllib.parse.urlsplit(self.path)
        if target.path == "/requests":
            query = urllib.parse.parse_qs(target.query)
            path = query.get("path", [None])[0]
            self.reply(200, self.server.state.recorded(path))
        elif target.path == "/health":
            self.reply(200, {"up": self.server.portal.is_up()})
        else:
            self.reply(404, {"error": "unknown control path %s" % target.path})

    def do_POST(self):
        target = urllib.parse.urlsplit(self.path)
        portal = self.server.portal
        try:
            entry = self.read_json()
        except (ValueError, UnicodeDecodeError) as error:
            self.reply(400, {"error": "body is not JSON: %s" % error})
            return
        if target.path == "/reset":
            self.server.state.reset()
            self.reply(204)
        elif target.path == "/script":
            try:
                self.server.state.add_script(parse_script(entry))
            except ScriptError as error:
                self.reply(400, {"error": str(error)})
                return
            self.reply(204)
        elif target.path == "/down":
            error = portal.down()
            self.reply(204) if error is None else self.reply(500, {"error": error})
        elif target.path == "/up":
            error = portal.up()
            self.reply(204) if error is None else self.reply(500, {"error": error})
        else:
            self.reply(404, {"error": "unknown control path %s" % target.path})


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    # Keep-alive clients and stalled answers hold threads; never wait for them on close.
    block_on_close = False

    def __init__(self, port, handler, state, tls_context=None, portal=None):
        self.state = state
        self.tls_context = tls_context
        self.portal = portal
        super().__init__((LISTEN_ADDRESS, port), handler)

    def server_bind(self):
        # HTTPServer.server_bind looks up the host name; nothing to look up here.
        socketserver.TCPServer.server_bind(self)

    def handle_error(self, request, client_address):
        error = sys.exc_info()[1]
        if isinstance(error, (ssl.SSLError, ConnectionError, socket.timeout, BrokenPipeError)):
            return
        log("error while answering %s: %r" % (client_address, error))


class Portal:
    def __init__(self, state, tls, unknown_tls):
        self.state = state
        self.contexts = {443: tls, 8443: tls, 80: None, UNKNOWN_CA_PORT: unknown_tls}
        self.servers = {}
        self.lock = threading.Lock()

    def start(self, ports):
        for port in ports:
            server = Server(port, PortalHandler, self.state, self.contexts[port])
            threading.Thread(target=server.serve_forever, args=(0.05,), daemon=True).start()
            self.servers[port] = server

    def is_up(self):
        with self.lock:
            return all(port in self.servers for port in PORTAL_PORTS)

    def down(self):
        with self.lock:
            for port in PORTAL_PORTS:
                server = self.servers.pop(port, None)
                if server is not None:
                    server.shutdown()
                    server.server_close()
            # Kept-alive connections would still reach a portal that is meant to be gone.
            self.state.closing.set()
            self.state.drop_connections()
            self.state.closing = threading.Event()
        return None

    def up(self):
        with self.lock:
            try:
                self.start([p for p in PORTAL_PORTS if p not in self.servers])
            except OSError as error:
                return "cannot listen again: %s" % error
        return None


def tls_context(cert, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    # Only HTTP/1.1 is served; a client offering h2 falls back to it.
    context.set_alpn_protocols(["http/1.1"])
    return context


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--unknown-cert", required=True)
    parser.add_argument("--unknown-key", required=True)
    parser.add_argument("--pages", action="append", default=[],
                        help="folder of static pages; the first that has a file wins")
    parser.add_argument("--ready-file", help="written once every port listens")
    args = parser.parse_args()

    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    state = State(args.pages)
    portal = Portal(state, tls_context(args.cert, args.key),
                    tls_context(args.unknown_cert, args.unknown_key))
    try:
        portal.start(PORTAL_PORTS + (UNKNOWN_CA_PORT,))
        control = Server(CONTROL_PORT, ControlHandler, state, portal=portal)
    except OSError as error:
        log("cannot listen: %s" % error)
        return 1
    if args.ready_file:
        with open(args.ready_file + ".part", "w") as f:
            f.write("%d\n" % os.getpid())
        os.rename(args.ready_file + ".part", args.ready_file)
    control.serve_forever(0.05)
    return 0


if __name__ == "__main__":
    sys.exit(main())
