#!/usr/bin/env bash
# Runs the Windows program named by ZANDREL_WINDOWS_PROGRAM under wine with this script's standard
# streams, for tests that start "the program" as a Linux command (the sound capture).
exec wine "$ZANDREL_WINDOWS_PROGRAM" "$@"
