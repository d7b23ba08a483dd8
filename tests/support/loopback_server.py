"""A real HTTP, HTTPS or FTP server on a free loopback port: loopback_server.py KIND FOLDER

Prints the port, then serves until its parent closes standard input. Beside the folder's files the
web servers have the misbehaving paths of Handler, "/silent", which never answers, and "/slow",
which answers after a third of a second.
"""
import http.server
import logging
import os
import ssl
import sys
import threading
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    CHUNKED = b"HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n"
    CANNED = {
        "/chunked": CHUNKED + b"6;x=y\r\nabc</ \r\nA\r\nHTML\r\n>def\r\n0\r\n\r\n",
        "/cut-chunked": CHUNKED + b"6\r\nabc",
        "/cut": b"HTTP/1.1 200 OK\r\ncontent-length: 10\r\n\r\nabc",
        "/unannounced": b"HTTP/1.1 200 OK\r\n\r\nabc",
        "/stall": b"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc",
        "/stall-after-pages": b"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + b"x" * 40000,
        "/old": b"HTTP/1.0 200 OK\r\n\r\n",
        "/continuation": b"HTTP/1.1 200 OK\r\n folded\r\n\r\n",
        "/endless-line": b"HTTP/1.1 200 OK\r\n" + b"x" * (3 << 20),
        "/redirect": b"HTTP/1.1 302 Found\r\nLocation: /unannounced\r\nContent-Length: 0\r\n\r\n",
        "/redirect-to-file": b"HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\n\r\n",
    }

    def do_GET(self):
        if self.path == "/silent":
            self.close_connection = True
            return self.rfile.read()
        if self.path == "/slow":
            time.sleep(0.3)
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
            self.close_connection = True
            return None
        if self.path not in self.CANNED:
            return super().do_GET()
        self.wfile.write(self.CANNED[self.path])
        self.close_connection = True
        if self.path.startswith("/stall"):
            self.rfile.read()

    def do_POST(self):
        body = self.rfile.read(int(self.headers["Content-Length"]))
        echo = f"{self.path}|{self.headers['User-Agent']}|{self.headers['Cookie']}|".encode() + body
        self.wfile.write(b"HTTP/1.1 100 Continue\r\n\r\n")
        self.send_response(200)
        self.send_header("Content-Length", len(echo))
        self.end_headers()
        self.wfile.write(echo)

    def log_message(self, *_):
        pass


def make_web_server(secure):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.handle_error = lambda *_: None
    if secure:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain("certificate.pem", "key.pem")
        server.socket = context.wrap_socket(server.socket, server_side=True)
    return server


def make_ftp_server():
    from pyftpdlib import authorizers, handlers, servers

    class FtpHandler(handlers.FTPHandler):
        authorizer = authorizers.DummyAuthorizer()
        auth_failed_timeout = 0
        banner = "A greeting that is long enough to be sent as a reply of several lines. " * 2

    logging.basicConfig(level=logging.CRITICAL)
    FtpHandler.authorizer.add_anonymous(".")
    FtpHandler.authorizer.add_user("player", "secret", ".", perm="elrw")
    return servers.FTPServer(("127.0.0.1", 0), FtpHandler)


kind, folder = sys.argv[1:]
os.chdir(folder)
server = make_ftp_server() if kind == "ftp" else make_web_server(kind == "https")
print(server.socket.getsockname()[1], flush=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
sys.stdin.read()
os._exit(0)
