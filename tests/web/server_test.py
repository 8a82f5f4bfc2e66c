# The local server of the page (harness/page_server.py) against what
# another local user or a page in the browser would ask of it: only the
# page's files, nothing through a link, no listing, only for its own host
# names, idle connections closed and the number served at once bounded.
# Needs no browser and no build: it serves a folder of its own.
import os
import shutil
import socket
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "harness"))
import page_server  # noqa: E402

PAGE_HTML = b"""<!doctype html><html><head>
<link rel="preload" href="vantorel.wasm"><link rel="stylesheet" href="https://example.invalid/a.css">
</head><body><a href="../secret.txt">up</a><img src="linked/inner.png">
<script src="extra.js?v=1"></script><script src="vantorel.data.js"></script></body></html>"""


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


class ServerTest(unittest.TestCase):
    def setUp(self):
        root = tempfile.mkdtemp(prefix="vantorel-server-test-")
        self.addCleanup(shutil.rmtree, root, True)
        self.page = os.path.join(root, "page")
        outside = os.path.join(root, "outside")
        write(os.path.join(outside, "secret.txt"), b"secret")
        write(os.path.join(outside, "inner.png"), b"secret")
        write(os.path.join(self.page, "vantorel.html"), PAGE_HTML)
        write(os.path.join(self.page, "vantorel.js"), b"// js")
        write(os.path.join(self.page, "extra.js"), b"// extra")
        write(os.path.join(self.page, "CMakeCache.txt"), b"CMAKE_HOME_DIRECTORY=/home")
        write(os.path.join(self.page, "CMakeFiles", "a.txt"), b"a")
        # Links planted in the folder, to a file and to a folder outside it.
        os.symlink(os.path.join(outside, "secret.txt"), os.path.join(self.page, "vantorel.wasm"))
        os.symlink(outside, os.path.join(self.page, "linked"))
        self.server = page_server.Server(self.page, page_server.page_files(self.page))
        self.addCleanup(self.server.close)
        self.port = self.server.httpd.server_address[1]

    def connect(self):
        return socket.create_connection(("127.0.0.1", self.port), timeout=60)

    def get(self, path, host=None):
        """The status and body of a GET with this Host header (the
        server's own address if None, no header if empty)."""
        with self.connect() as s:
            reply = self.exchange(s, path, host)
        head, _, body = reply.partition(b"\r\n\r\n")
        return int(head.split(b" ")[1]), body

    def exchange(self, s, path, host=None):
        """The whole reply to a GET on the connection; empty if it was
        closed unanswered."""
        if host is None:
            host = "127.0.0.1:%d" % self.port
        request = "GET %s HTTP/1.0\r\n" % path + ("Host: %s\r\n" % host if host else "") + "\r\n"
        reply = b""
        try:
            s.sendall(request.encode())
            while chunk := s.recv(65536):
                reply += chunk
        except ConnectionResetError:
            pass
        return reply

    def test_page_files_are_the_page_and_the_relative_names_its_html_gives(self):
        self.assertEqual(page_server.page_files(self.page),
                         list(page_server.PAGE) + ["linked/inner.png", "extra.js"])

    def test_serves_the_page_and_nothing_else(self):
        port = self.port
        cases = [
            ("/vantorel.html", None, 200, PAGE_HTML),
            ("/vantorel.html", "localhost:%d" % port, 200, PAGE_HTML),
            ("/extra.js?v=1", None, 200, b"// extra"),
            ("/", None, 404, None),
            ("/CMakeFiles/", None, 404, None),
            ("/CMakeCache.txt", None, 404, None),
            ("/vantorel.wasm", None, 404, None),  # a link to a file outside
            ("/linked/inner.png", None, 404, None),  # through a link to a folder outside
            ("/vantorel.data", None, 404, None),  # named, but not there
            ("/../outside/secret.txt", None, 404, None),
            ("/%2e%2e/outside/secret.txt", None, 404, None),
            ("//etc/passwd", None, 404, None),
            ("/vantorel.html", "attacker.example:%d" % port, 404, None),
            ("/vantorel.html", "127.0.0.1", 404, None),
            ("/vantorel.html", "127.0.0.1:%d" % (port + 1), 404, None),
            ("/vantorel.html", "", 404, None),
        ]
        for path, host, status, body in cases:
            with self.subTest(path=path, host=host):
                got_status, got_body = self.get(path, host)
                self.assertEqual(got_status, status)
                if body is not None:
                    self.assertEqual(got_body, body)
                else:
                    self.assertNotIn(b"secret", got_body)

    def test_closes_a_connection_that_sends_nothing(self):
        with self.connect() as s:
            # Closed by the server, not by the client's far longer timeout.
            self.assertEqual(s.recv(1), b"")

    def test_serves_a_bounded_number_of_connections_at_once(self):
        before = threading.active_count()
        held = [self.connect() for _ in range(page_server.MAX_CONNECTIONS)]
        extra = [self.connect() for _ in range(8)]
        try:
            for s in extra:
                self.assertEqual(self.exchange(s, "/vantorel.js"), b"")  # closed unanswered
            self.assertLessEqual(threading.active_count() - before, page_server.MAX_CONNECTIONS)
        finally:
            for s in held + extra:
                s.close()
        # Served again once the held ones have gone: each ends its thread
        # when it sees its client close, a moment after.
        for _ in range(200):
            try:
                if self.get("/vantorel.js") == (200, b"// js"):
                    return
            except IndexError:  # closed unanswered
                pass
            time.sleep(0.05)
        self.fail("no connection served after the held ones closed")


if __name__ == "__main__":
    unittest.main()
