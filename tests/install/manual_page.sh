#!/usr/bin/env bash
# The manual page formats without a single groff warning, and has the sections a reader looks for.
# Usage: manual_page.sh PAGE
set -euo pipefail
page="$1"

warnings="$(groff -man -ww -z "$page" 2>&1)"
if [ -n "$warnings" ]; then
  echo "groff warns about $page:"
  echo "$warnings"
  exit 1
fi

for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS FILES ENVIRONMENT "EXIT STATUS" EXAMPLES; do
  grep -qx "\.SH \"\?$section\"\?" "$page" || { echo "no section $section in $page"; exit 1; }
done
echo "manual page: no warnings, every section there"
