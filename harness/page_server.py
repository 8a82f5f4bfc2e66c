# The local HTTP server of the browser tests, the benchmark and
# scripts/run --web: a list of files of one folder on 127.0.0.1 at a free
# port, and nothing else; any local user and any page in a browser
# (through DNS rebinding) can reach the port. Standard library only.
import html.parser
import http.server
import os
import shutil
import stat
import threading
import urllib.parse

# What the page loads whatever its HTML says: the scripts fetch the
# program and its data by these names.
PAGE = ("vantorel.html", "vantorel.js", "vantorel.wasm", "vantorel.data", "vantorel.data.js")

# A connection that sends nothing for this long is closed; at most this
# many are served at once, the rest closed when they come.
IDLE_SECONDS = 10
MAX_CONNECTIONS = 32

TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript",
         ".wasm": "application/wasm", ".css": "text/css", ".png": "image/png"}


class _Names(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.names = []

    def handle_starttag(self, tag, attrs):
        for key, value in attrs:
            if key in ("src", "href") and value:
                self.names.append(value)


def data_files(build):
    """The files the program reads, by their paths in its working
    directory, as the build lists them."""
    with open(os.path.join(build, "data-files.txt"), encoding="utf-8") as listed:
        return listed.read().split("\n")[:-1]


def page_files(directory):
    """The files of the page in directory: those above and the relative
    ones its HTML names (src, href), without query or fragment."""
    parser = _Names()
    with open(os.path.join(directory, "vantorel.html"), encoding="utf-8") as page:
        parser.feed(page.read())
    names = list(PAGE)
    for value in parser.names:
        parts = urllib.parse.urlsplit(value)
        path = urllib.parse.unquote(parts.path)
        if parts.scheme or parts.netloc or not path or path.startswith("/"):
            continue
        if ".." in path.split("/") or path in names:
            continue
        names.append(path)
    return names


class Server:
    """Serves the named files of directory on 127.0.0.1 at a free port,
    until closed. Anything else, a file reached through a link, and a
    request for another host get 404."""

    def __init__(self, directory, names):
        self.httpd = _HTTPServer(("127.0.0.1", 0), _Handler)
        port = self.httpd.server_address[1]
        self.httpd.directory = os.path.realpath(directory)
        self.httpd.names = frozenset(names)
        self.httpd.hosts = frozenset(("127.0.0.1:%d" % port, "localhost:%d" % port))
        self.url = "http://127.0.0.1:%d/" % port
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class _HTTPServer(http.server.ThreadingHTTPServer):
    def __init__(self, *args):
        super().__init__(*args)
        self.slots = threading.BoundedSemaphore(MAX_CONNECTIONS)

    def process_request(self, request, client_address):
        if not self.slots.acquire(blocking=False):
            self.shutdown_request(request)
            return
        super().process_request(request, client_address)

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self.slots.release()


class _Handler(http.server.BaseHTTPRequestHandler):
    timeout = IDLE_SECONDS

    def do_GET(self):
        self._serve(body=True)

    def do_HEAD(self):
        self._serve(body=False)

    def _serve(self, body):
        name = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)[1:]
        f = self._open(name)
        if f is None:
            self.send_error(404)
            return
        with f:
            self.send_response(200)
            self.send_header("Content-Type", TYPES.get(os.path.splitext(name)[1],
                                                       "application/octet-stream"))
            self.send_header("Content-Length", str(os.fstat(f.fileno()).st_size))
            # Every load reads the files afresh: a test's variant is never
            # mistaken for the build's own.
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            if body:
                shutil.copyfileobj(f, self.wfile)

    def _open(self, name):
        """The named file, open, or None if it is not to be served."""
        if self.headers.get("Host") not in self.server.hosts:
            return None
        if name not in self.server.names:
            return None
        path = os.path.join(self.server.directory, name)
        # No link anywhere below the folder: the last one is refused by
        # O_NOFOLLOW, those before it here.
        if os.path.realpath(os.path.dirname(path)) != os.path.dirname(path):
            return None
        try:
            fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC | os.O_NONBLOCK)
        except OSError:
            return None
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            os.close(fd)
            return None
        return os.fdopen(fd, "rb")

    def log_message(self, *args):
        pass
