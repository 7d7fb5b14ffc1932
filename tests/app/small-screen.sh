#!/usr/bin/env bash
# The main window on a screen of 800 x 600 at 96 dots per inch: its definition's place, 247, 240,
# would put the button column and the close box off the screen, so it moves in just as far as needed.
#   small-screen.sh <app_dpi_probe.exe> <prefix folder>
# Wine gives a process the screen size that its prefix's wine server started with, so the probe runs
# in a prefix of its own, whose Xvfb has an 800 x 600 screen; both are stopped at the end.
set -euo pipefail
probe=$1
export TARNWERK_WINEPREFIX=$2 TARNWERK_SCREEN=800x600x24
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine-env"
report=$(mktemp)
trap 'rm -f "$report"; tarnwerk_wine_stop' EXIT
tarnwerk_wine_ready </dev/null >/dev/null 2>&1
wine "$probe" "$(winepath -w "$report")" </dev/null

status=0
expect() {
  local line actual
  line=$(tr -d "\r" <"$report" | grep "^$1 " || true)
  actual=${line#"$1 "}
  if [ "$actual" != "$2" ]; then
    echo "FAIL $1 ($3)"; echo "  expected: $2"; echo "  actual:   ${actual:-none}"; status=1
  else
    echo "ok   $1 $actual"
  fi
}
# The probe saw the small screen, or the check below would check nothing.
expect screen "800 600" "the screen the prefix's wine server started with"
expect work "0 0 800 600" "the work area of the one monitor, no taskbar"
expect dpi "96" "96 dots per inch"
# The frame is 623 x 408 at 96 dots per inch (the window test reads 247,240 - 870,648 at 1024 x 768):
# 247 + 623 and 240 + 408 are beyond 800 and 600, so it ends at the right and bottom edges.
expect frame "$((800 - 623)) $((600 - 408)) 800 600" "the whole frame on the screen, moved no further than needed"
expect client "617 386" "the client area of the layout"
exit $status
