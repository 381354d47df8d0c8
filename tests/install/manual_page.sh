#!/usr/bin/env bash
# The manual page formats without a single groff warning, and has the sections a reader looks for
# in the order man-pages(7) gives them (KEYS, a section of its own, after OPTIONS; other sections
# of its own may stand between them).
# Usage: manual_page.sh PAGE
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/owned_programs.sh"
page="$1"

warnings="$(groff -man -ww -z "$page" 2>&1)"
if [ -n "$warnings" ]; then
  echo "groff warns about $page:"
  echo "$warnings"
  exit 1
fi

expected=(NAME SYNOPSIS DESCRIPTION OPTIONS KEYS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "REPORTING BUGS" "SEE ALSO")
sections="$(sed -n 's/^\.SH "\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$page" | grep -Fx "${expected[@]/#/-e}" | paste -sd,)"
expected="$(IFS=,; echo "${expected[*]}")"
if [ "$sections" != "$expected" ]; then
  echo "the sections of $page are: $sections"
  echo "expected:                  $expected"
  exit 1
fi
echo "manual page: no warnings, every section there in order"
