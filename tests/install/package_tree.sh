# Sourced by the package tests: source_tree SOURCE TREE copies a source folder as a release tarball
# holds it, without its build folders or .git: a checkout's files as they stand (committed or not,
# less those git ignores), else every file but build/.
source_tree() {
  local source="$1" tree="$2"
  mkdir -p "$tree"
  if [ "$(git -C "$source" rev-parse --show-toplevel 2>/dev/null)" = "$source" ]; then
    (cd "$source" && git ls-files -z --cached --others --exclude-standard |
      tar --null --ignore-failed-read -T - -cf -) 2>/dev/null | tar -xf - -C "$tree"
  else
    tar -C "$source" --exclude=./build -cf - . | tar -xf - -C "$tree"
  fi
}

# build_package TREE LOG builds the .deb and its debug symbols in TREE as a distribution does, with
# no SOURCE_DATE_EPOCH given (dpkg-buildpackage takes it from debian/changelog), unsigned; the
# packages land beside TREE.
build_package() {
  local tree="$1" log="$2"
  (cd "$tree" && env -u SOURCE_DATE_EPOCH DEB_BUILD_OPTIONS="parallel=${ZANDREL_JOBS:-4}" \
    dpkg-buildpackage -b -us -uc) >"$log" 2>&1
}
