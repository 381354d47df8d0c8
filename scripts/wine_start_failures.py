#!/usr/bin/env python3
"""The failed tests of a ctest JUnit report that wine never started, one name a line.

A test program that wine fails to start shows no output at all: every test that ran printed
something (a GoogleTest program its "Running main()" line first, a script its own words). Exits 1
when a failed test did show output, which is a real failure and is not to be tried again, or when
the report names no failure at all.
"""
import sys
import xml.etree.ElementTree as ElementTree


def main(report):
    unstarted, ran_and_failed = [], []
    for case in ElementTree.parse(report).getroot().iter("testcase"):
        if case.find("failure") is None and case.get("status") != "fail":
            continue
        output = (case.findtext("system-out") or "").strip()
        (ran_and_failed if output else unstarted).append(case.get("name"))
    for name in ran_and_failed:
        print(f"failed, not for wine: {name}", file=sys.stderr)
    if ran_and_failed or not unstarted:
        return 1
    print("\n".join(unstarted))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
