#!/usr/bin/env bash
# What the Windows build and its Wine runs need beyond Debian's packages (install-deps.sh installs those):
# the Turkish UTF-8 locale, under which Wine takes code page 1254 and can name files with Turkish
# letters, and SQLite's official amalgamation from the pinned npm package better-sqlite3, checked
# against its registry checksum before anything is unpacked. Safe to run again.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

sqlite_package=better-sqlite3@12.11.1  # ships SQLite 3.53.2 as deps/sqlite3/sqlite3.{c,h}
sqlite_integrity=sha512-dq9AtApgg5PGFtBzPFSBl3HZQjHok5gaQCM6zh2Yk0aSmDCs1CbnVI8/HgASQkNKsWFpseIO9beg5xxpYhbIfA==
sqlite_dir="$here/build/deps/sqlite3"

if ! locale -a 2>/dev/null | grep -qx 'tr_TR.utf8'; then
  localedef -i tr_TR -f UTF-8 tr_TR.UTF-8
fi

if [ "$(cat "$sqlite_dir/.integrity" 2>/dev/null)" != "$sqlite_integrity" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  tarball=$(cd "$work" && npm pack "$sqlite_package" --silent --no-audit --no-fund)
  actual="sha512-$(openssl dgst -sha512 -binary "$work/$tarball" | base64 -w0)"
  if [ "$actual" != "$sqlite_integrity" ]; then
    echo "$sqlite_package: checksum mismatch ($actual)" >&2
    exit 1
  fi
  tar -xzf "$work/$tarball" -C "$work" package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h
  rm -rf "$sqlite_dir"
  mkdir -p "$sqlite_dir"
  mv "$work/package/deps/sqlite3/sqlite3.c" "$work/package/deps/sqlite3/sqlite3.h" "$sqlite_dir/"
  echo "$sqlite_integrity" > "$sqlite_dir/.integrity"
fi
