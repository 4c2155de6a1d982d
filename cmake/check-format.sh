#!/usr/bin/env bash
# Every C++ source of the project against .clang-format: one entry in ./tevra test, which
# fails with the files and lines that are off, so that a formatting slip shows at once.
set -euo pipefail
cd "$1"
find src tests tools bench \( -name '*.cpp' -o -name '*.h' \) -print0 |
	xargs -0 clang-format --dry-run -Werror
