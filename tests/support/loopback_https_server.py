#!/usr/bin/env python3
"""A loopback HTTPS server for the update and feedback tests.

Usage: loopback_https_server.py ROOT CERT KEY
Prints its port on the first line of standard output. Each reply comes from ROOT/routes.json, read on
every request: {path: {"status", "body" or "body_file", "headers", "omit_length", "declare_length",
"delay"}}. Every request is appended to ROOT/requests.jsonl as {"method", "path", "headers", "body"}.
"""
import ctypes
import http.server
import json
import os
import ssl
import sys
import threading
import time

ROOT, CERT, KEY = sys.argv[1:4]
# End with the test program, however it ends.
ctypes.CDLL(None).prctl(1, 15)  # PR_SET_PDEATHSIG, SIGTERM
LOG_LOCK = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        with LOG_LOCK, open(os.path.join(ROOT, "requests.jsonl"), "a", encoding="utf-8") as log:
            log.write(json.dumps({"method": self.command, "path": self.path,
                                  "headers": [[k, v] for k, v in self.headers.items()],
                                  "body": body.decode("utf-8", "replace")}) + "\n")
        try:
            with open(os.path.join(ROOT, "routes.json"), encoding="utf-8") as f:
                route = json.load(f).get(self.path)
        except FileNotFoundError:
            route = None
        if route is None:
            route = {"status": 404, "body": "not found"}
        if route.get("delay"):
            time.sleep(route["delay"])
        if "body_file" in route:
            with open(os.path.join(ROOT, route["body_file"]), "rb") as f:
                payload = f.read()
        else:
            payload = route.get("body", "").encode("utf-8")
        self.send_response(route.get("status", 200))
        for name, value in route.get("headers", {}).items():
            self.send_header(name, value)
        if "declare_length" in route:
            self.send_header("Content-Length", str(route["declare_length"]))
        elif not route.get("omit_length"):
            self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        try:
            for at in range(0, len(payload), 65536):
                self.wfile.write(payload[at:at + 65536])
                self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    do_GET = answer
    do_POST = answer


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(CERT, KEY)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
