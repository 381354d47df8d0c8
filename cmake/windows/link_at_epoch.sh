#!/bin/sh
# The Windows build's linker launcher: links with SOURCE_DATE_EPOCH set, from the environment or
# else the last commit's time, so that the linker writes that time into the PE header instead of
# the time of the build, as the package's files carry it.
#   link_at_epoch.sh <source folder> <link command...>
source_folder="$1"
shift
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  epoch="$(git -C "$source_folder" log -1 --format=%ct 2>/dev/null)" && [ -n "$epoch" ] &&
    SOURCE_DATE_EPOCH="$epoch" && export SOURCE_DATE_EPOCH
fi
exec "$@"
