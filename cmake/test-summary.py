"""Adds up the results of every test suite of every build tree into one line.

ctest knows each test program only as one entry, while a GoogleTest program holds many
cases; each program therefore writes its own XML report, and ctest's report fills in
the programs that crashed before writing one, or are plain scripts.
"""
import os
import sys
import xml.etree.ElementTree as ET


def gtest_counts(path):
    root = ET.parse(path).getroot()
    total = int(root.get("tests", 0)) - int(root.get("disabled", 0))
    failed = int(root.get("failures", 0)) + int(root.get("errors", 0))
    skipped = sum(1 for case in root.iter("testcase") if case.find("skipped") is not None)
    return total - failed - skipped, failed


def tree_counts(tree):
    results = os.path.join(tree, "test-results")
    ctest_report = os.path.join(results, "ctest.xml")
    if not os.path.exists(ctest_report):
        return 0, 0, []
    passed = failed = 0
    broken = []
    for case in ET.parse(ctest_report).getroot().iter("testcase"):
        name = case.get("name")
        ok = case.get("status") == "run" and case.find("failure") is None
        # Disabled, or skipped by its own word (a suite without the trees it needs).
        if case.get("status") == "disabled" or case.find("skipped") is not None:
            continue
        report = os.path.join(results, name + ".xml")
        if os.path.exists(report):
            p, f = gtest_counts(report)
            if not ok and f == 0:
                f = 1  # the program failed after its cases passed (a crash, a leak report)
            passed += p
            failed += f
        elif ok:
            passed += 1
        else:
            failed += 1
        if not ok:
            broken.append(f"{os.path.basename(tree)}/{name}")
    return passed, failed, broken


def main(trees):
    passed = failed = 0
    broken = []
    for tree in trees:
        p, f, b = tree_counts(tree)
        passed, failed, broken = passed + p, failed + f, broken + b
    for name in broken:
        print(f"failed: {name}")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
