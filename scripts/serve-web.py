#!/usr/bin/env python3
"""Serves a folder of the web pages on 127.0.0.1 only, with the two headers
that make the page cross-origin isolated (its WebAssembly threads need shared
memory), compressed with gzip for browsers that ask for it, as a production
web server would serve them.

    serve-web.py <folder> [port]      (port 0 or none: any free port)

Prints "serving http://127.0.0.1:<port>/" once it listens.
"""
import gzip
import http.server
import os
import sys

COMPRESSED_TYPES = {".html", ".js", ".wasm", ".css"}


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
    }
    _gzipped = {}  # path -> (mtime, compressed bytes)

    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cross-Origin-Resource-Policy", "same-origin")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def list_directory(self, path):
        self.send_error(404, "No listing")
        return None

    def do_GET(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        ext = os.path.splitext(path)[1]
        wants_gzip = "gzip" in self.headers.get("Accept-Encoding", "")
        if not (wants_gzip and ext in COMPRESSED_TYPES and os.path.isfile(path)):
            return super().do_GET()
        mtime = os.path.getmtime(path)
        last_modified = self.date_time_string(int(mtime))
        if self.headers.get("If-Modified-Since") == last_modified:
            self.send_response(304)
            self.end_headers()
            return None
        cached = self._gzipped.get(path)
        if cached is None or cached[0] != mtime:
            with open(path, "rb") as f:
                cached = (mtime, gzip.compress(f.read(), compresslevel=9))
            self._gzipped[path] = cached
        body = cached[1]
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("Last-Modified", last_modified)
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, format, *args):
        pass  # quiet: the pages are the interesting part


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    folder = os.path.abspath(sys.argv[1])
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    handler = lambda *a, **k: Handler(*a, directory=folder, **k)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    print(f"serving http://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
