#!/usr/bin/env python3
"""Checks a build's list of tests, as CTest runs it.

  check_test_names.py --build DIR [--ctest CTEST] [--fixture NAME]

Fails (1) when two tests share a name: CTest gives a name's properties (its
fixtures, locks, environment) to one test of that name only, so the other
runs without them. With --fixture, also when a test neither sets up or cleans
up that fixture nor requires it: under Wine such a test could be running while
the fixture's teardown stops the Wine server.
"""
import argparse
import collections
import json
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--ctest", default="ctest")
    parser.add_argument("--fixture")
    args = parser.parse_args()

    listing = subprocess.run([args.ctest, "--show-only=json-v1"], cwd=args.build,
                             capture_output=True, text=True)
    if listing.returncode != 0:
        print(listing.stderr, file=sys.stderr)
        print(f"check_test_names: ctest could not list the tests of {args.build}", file=sys.stderr)
        return 2
    tests = json.loads(listing.stdout)["tests"]

    problems = []
    for name, count in collections.Counter(t["name"] for t in tests).items():
        if count > 1:
            problems.append(f"{count} tests are named {name}")
    if args.fixture:
        for test in tests:
            properties = {p["name"]: p["value"] for p in test.get("properties", [])}
            held = [properties.get(k, []) for k in ("FIXTURES_SETUP", "FIXTURES_CLEANUP", "FIXTURES_REQUIRED")]
            if not any(args.fixture in (v if isinstance(v, list) else [v]) for v in held):
                problems.append(f"{test['name']} does not require the fixture {args.fixture}")

    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"{len(tests)} tests, every name once" + (f", each with {args.fixture}" if args.fixture else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
