#!/usr/bin/env python3
"""Makes the web site, a folder of static files, from the pages as the
compiler wrote them and the pages' own files, as the build lists them in
<settings> (JSON: version, policy, the service worker's template, files):

    make-site.py <site folder> <settings> [--version <version>]

The folder is emptied and holds the files listed, by their names, and the
service worker (--version: another version than the build's). In each page:
  - the program's script tag the compiler wrote (in <template id="wzk-program">)
    is left out: page.js loads the program once the browser can run it;
  - @INTEGRITY:<file>@ becomes that file's Subresource Integrity (SHA-384);
  - @SITE:VERSION@ becomes the site's version: <version> and the first digits
    of a SHA-256 over every file, so that any change of any file is a new one.
The service worker is written with the version, the policy and every file
with its SHA-256. PNG files are compressed again (the icons are written
uncompressed), which changes none of their pixels.
"""
import base64
import hashlib
import json
import os
import re
import shutil
import struct
import sys
import zlib

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def compress_png(data):
    if not data.startswith(PNG_SIGNATURE):
        sys.exit("make-site: not a PNG file")
    chunks, idat, at = [], b"", len(PNG_SIGNATURE)
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IDAT":
            if not idat:
                chunks.append((b"IDAT", None))
            idat += body
        else:
            chunks.append((kind, body))
    out = PNG_SIGNATURE
    for kind, body in chunks:
        if body is None:
            body = zlib.compress(zlib.decompress(idat), 9)
        out += struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    return out


def main():
    args = sys.argv[1:]
    if len(args) not in (2, 4) or (len(args) == 4 and args[2] != "--version"):
        sys.exit(__doc__)
    site = args[0]
    with open(args[1], encoding="utf-8") as f:
        settings = json.load(f)
    version = args[3] if len(args) == 4 else settings["version"]
    policy, worker_template, inputs = settings["policy"], settings["worker"], settings["files"]
    files = {}
    for path in inputs:
        name = os.path.basename(path)
        with open(path, "rb") as f:
            data = f.read()
        files[name] = compress_png(data) if name.endswith(".png") else data

    def integrity(match):
        name = match.group(1).decode()
        if name not in files:
            sys.exit(f"make-site: a page names {name}, which is not one of the site's files")
        return b"sha384-" + base64.b64encode(hashlib.sha384(files[name]).digest())

    pages = [n for n in files if n.endswith(".html")]
    for name in pages:
        html = re.sub(rb'<template id="wzk-program">.*?</template>\n', b"", files[name], flags=re.S)
        files[name] = re.sub(rb"@INTEGRITY:([^@]+)@", integrity, html)

    digest = hashlib.sha256()
    for name in sorted(files):
        digest.update(name.encode() + b"\0" + hashlib.sha256(files[name]).digest())
    site_version = f"{version} ({digest.hexdigest()[:10]})"
    for name in pages:
        files[name] = files[name].replace(b"@SITE:VERSION@", site_version.encode())
    for name, data in files.items():
        if re.search(rb"@(SITE|INTEGRITY):", data):
            sys.exit(f"make-site: {name} keeps a placeholder")

    listed = [[name, base64.b64encode(hashlib.sha256(files[name]).digest()).decode()] for name in sorted(files)]
    with open(worker_template, encoding="utf-8") as f:
        worker = f.read()
    worker = (worker.replace("@SITE:VERSION@", site_version)
                    .replace("@SITE:POLICY@", policy.replace("\\", "\\\\").replace("'", "\\'"))
                    .replace("@SITE:FILES@", json.dumps(listed)))
    files["service-worker.js"] = worker.encode()

    if os.path.isdir(site):
        shutil.rmtree(site)
    os.makedirs(site)
    for name, data in files.items():
        with open(os.path.join(site, name), "wb") as f:
            f.write(data)
    print(f"make-site: {site}: version {site_version}, {len(files)} files")


if __name__ == "__main__":
    main()
