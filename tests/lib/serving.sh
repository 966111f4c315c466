# The release served as it is published: over HTTP on this machine's
# loopback, at a port of the build's own, which the release made in the build
# (release.made) names in its .sources and .repo files. Two builds, of two
# clones say, serve on two ports, and a case serves only what it can prove is
# its own server's. Sourced by the scripts whose cases make the release or
# read it at its URL.

# shellcheck shell=bash disable=SC2154  # set by tests/lib.sh and the facts

# The file in the build that holds the release's port, chosen as the
# release is made.
release_port_file() { echo "$build_dir/release-port"; }

# Chooses the port of the release the build makes, and records it: one
# derived from the build folder (its path, and its device and inode, which
# tell apart two builds of one path in two roots of one machine), between
# 20000 and 31999 (below the ports the kernel hands out of itself), or the
# first free one after it.
choose_release_port() {
  local port tries
  port=$((20000 + $(cksum <<<"$build_dir $(stat -c '%d %i' "$build_dir")" | cut -d ' ' -f 1) % 12000))
  for ((tries = 0; tries < 100; tries++)); do
    if /usr/bin/python3 -c 'import socket, sys; socket.socket().bind(("127.0.0.1", int(sys.argv[1])))' "$port" 2>/dev/null; then
      echo "$port" >"$(release_port_file)"
      return 0
    fi
    port=$((port + 1))
  done
  fail "no free port from $((port - 100)) to $((port - 1)) for the release"
}

# The port and the URL of the release, as its .sources and .repo files name it.
release_port() {
  local port
  read -r port <"$(release_port_file)" 2>/dev/null || fail "the build has no release port: release.made chooses it"
  echo "$port"
}
release_url() { echo "http://127.0.0.1:$(release_port)"; }

# Serves the folder $published at the release's URL until the case ends; fails
# unless the server that answers there is this one (expect_own_server).
published=$work/published
served_by=$(od -An -N8 -tx8 /dev/urandom | tr -d ' ')
serve() {
  mkdir -p "$published"
  echo "$served_by" >"$published/.served-by"
  start_server "$published"
  expect_own_server
}

# Serves the folder $1 at the release's port until the case ends, its log
# beside it: `server` is its process, `server_log` its log.
start_server() {
  server_log=$1.log
  /usr/bin/python3 -m http.server --bind 127.0.0.1 --directory "$1" "$(release_port)" >"$server_log" 2>&1 </dev/null {notes}>&- &
  server=$!
  at_end "kill $server 2>/dev/null; wait $server 2>/dev/null"
}

# Prints the .served-by that the server answering at the release's URL
# serves ("HTTP 404" where it has none), once one answers: failing when the
# server $server ends first, or when none answers within run_limit seconds.
answering_server() {
  local started=$SECONDS
  until /usr/bin/python3 - "$(release_url)/.served-by" <<'EOF'
import sys, urllib.error, urllib.request
try:
    print(urllib.request.urlopen(sys.argv[1], timeout=30).read().decode().strip())
except urllib.error.HTTPError as error:
    print(f"HTTP {error.code}")
except OSError:
    sys.exit(2)
EOF
  do
    kill -0 "$server" 2>/dev/null || fail "no server on port $(release_port): $(cat "$server_log")"
    [ $((SECONDS - started)) -lt "$run_limit" ] || fail "no server answered on port $(release_port) within $run_limit s"
    sleep 0.1
  done
}

# Fails unless the server answering at the release's URL is the case's own:
# it serves the file .served-by that only this case wrote.
expect_own_server() {
  local found
  found=$(answering_server) || exit 1
  [ "$found" == "$served_by" ] ||
    fail "another server answers on port $(release_port): its .served-by is '$found', not this case's"
}

# Publishes the release folder $1, with the fault $2 if one is given (the
# script's tamper FAULT): its files in place of those published, newer than
# any before (a server tells a client that has a file whether it changed by
# its time, to the second); the server still the case's own.
published_at=0
publish() {
  local at
  at=$(date +%s)
  [ "$at" -gt "$published_at" ] || at=$((published_at + 1))
  published_at=$at
  find "$published" -mindepth 1 -delete && cp -r "$1/." "$published/" || fail "$1 cannot be published"
  echo "$served_by" >"$published/.served-by"
  [ -z "${2-}" ] || tamper "$2"
  find "$published" -exec touch -d "@$at" {} + || fail "$1 cannot be published"
  expect_own_server
}
