#!/usr/bin/env bash
# The release as the repositories it makes are published: the next release
# (next_release, which the apt and dnf cases upgrade to: apt_test.sh,
# dnf_test.sh), made here of the release's source archive, and the server
# that publishes them, which must be the case's own (lib/serving.sh).
# usage: see lib.sh
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=scripts/toolchains.sh
source "$(dirname "$0")/../scripts/toolchains.sh"
# shellcheck source=tests/lib/signing.sh
source "$lib/signing.sh"
# shellcheck source=tests/lib/serving.sh
source "$lib/serving.sh"
# shellcheck source=tests/lib/release.sh
source "$lib/release.sh"
suite_label=install
default_on=host

# The next release and the one after it: the release's source archive
# unpacked, for this machine's target alone (the other targets' toolchain
# files gone), its version one higher in its last number each time, with a
# changelog entry of its own, into next-release/ and release-after-next/ of
# the build folder. Their keys are a copy of the release's keyring
# (next-release-key), in which the key's life goes on (lib/release.sh): the
# next release is signed now by the release's key, extended, and its
# keyring package holds that key and its successor, made here; the one after
# next, at a day after the extended key's end, by the successor alone.
# Released again without a key, from the same builds, it is unsigned, says
# so in one line, and holds no signature, key or repository.
# (On one core: CTest starts a case that takes several only when that many
# are free at once, which, the release made, the other cases it lets start
# one at a time never leave on a machine of few cores, and the cases that
# need this one wait.)
properties next_release plain needs=release sets=next_release timeout=900
case_next_release() {
  local tree=$work/queue-selftest-$version next after target keys key successor found
  next=$(next_version "$version")
  after=$(next_version "$next")
  tar -xJf "$build_dir/release/$(release_file source)" -C "$work" || fail "the source archive cannot be unpacked"
  rm "$tree/packaging/source-date-epoch"
  for target in $(cross_targets); do rm "$tree/cmake/toolchains/$target.cmake"; done
  key=$(release_key)
  keys=$(next_keyring)
  [ ! -d "$keys" ] || { end_agent "$keys"; rm -rf "$keys"; }
  ends_with_case "$keys"
  copy_keyring "$(release_keyring)" "$keys"
  GNUPGHOME=$keys gpg --batch --quick-set-expire "$key" "$key_second_life" 2>"$work/keys.log" &&
    GNUPGHOME=$keys gpg --batch --quick-set-expire "$key" "$key_second_life" '*' 2>>"$work/keys.log" ||
    { cat "$work/keys.log" >&2; fail "the key cannot be extended"; }
  successor=$(add_key "$keys" successor) || fail "the key's successor cannot be made"

  new_version "$tree" "$version" "$next"
  next_release_of "$tree" "$build_dir/next-release" "$next" "$key" "$key $successor" $(($(date +%s) - 1))
  new_version "$tree" "$next" "$after"
  next_release_of "$tree" "$build_dir/release-after-next" "$after" "$successor" "$successor" \
    $(($(key_end "$keys" "$key") + 86400))

  local unsigned=$work/unsigned expected
  run_limit=800 run_status "$tree/scripts/release" "$unsigned" >"$out" 2>"$err"
  expect_status 0
  grep -qx "scripts/release: writing the release unsigned, without repositories: QUEUE_SELFTEST_SIGNING_KEY names no key" "$out" ||
    fail "the unsigned release did not say so: $(head -n 3 "$out")"
  found=$(cd "$unsigned" && find . -mindepth 1 -maxdepth 1 -printf '%f\n' | sort)
  expected=$(cmake -DVERSION="$after" -P "$tree/cmake/scripts/release_manifest.cmake" | manifest_select signed=no | cut -f 1 | sort)
  [ "$found" == "$expected" ] || fail "the unsigned release holds $(echo $found), expected $(echo $expected)"
  local sums
  sums=$(release_file sums)
  (cd "$unsigned" && sha256sum --strict --quiet -c "$sums") || fail "the unsigned release's $sums fails"
  [ "$(sed 's/^[0-9a-f]*  //' "$unsigned/$sums" | sort)" == "$(cd "$unsigned" && find . -type f ! -name "$sums" -printf '%P\n' | sort)" ] ||
    fail "the unsigned release's $sums does not list its other files"
}

# Gives the sources $1 of the version $2 the version $3, with a changelog
# entry of its own, dated now.
new_version() {
  local tree=$1 trailer
  sed -i "s/^  VERSION $2\$/  VERSION $3/" "$tree/CMakeLists.txt"
  grep -qx "  VERSION $3" "$tree/CMakeLists.txt" || fail "CMakeLists.txt names no version $2"
  trailer=$(grep -m 1 '^ -- ' "$tree/packaging/changelog" | sed 's/>  .*/>/')
  { printf 'queue-selftest (%s) unstable; urgency=medium\n\n  * The next release.\n\n%s  %s\n\n' \
      "$3" "$trailer" "$(date -u -R)"
    cat "$tree/packaging/changelog"; } >"$work/changelog"
  mv "$work/changelog" "$tree/packaging/changelog"
}

# Releases the sources $1, of the version $3, into $2, signed by the key $4
# of the next releases' keyring, its keyring package holding the keys $5,
# at the time $6; fails unless it holds the files of its own manifest.
next_release_of() {
  local tree=$1 dir=$2 found manifest
  GNUPGHOME=$(next_keyring) QUEUE_SELFTEST_SIGNING_KEY=$4 QUEUE_SELFTEST_ARCHIVE_KEYS=$5 \
    QUEUE_SELFTEST_RELEASE_URL=$(release_url) SOURCE_DATE_EPOCH=$6 \
    run_limit=800 limited "$tree/scripts/release" "$dir" >"$work/$3.log" 2>&1 ||
    { tail -n 30 "$work/$3.log" >&2; fail "the release of $3 failed"; }
  grep -qx "scripts/release: the keyring package carries the keys $5" "$work/$3.log" ||
    fail "the release of $3 did not say it carries the keys $5"
  manifest=$(cmake -DVERSION="$3" -P "$tree/cmake/scripts/release_manifest.cmake") || fail "no manifest of $3"
  found=$(cd "$dir" && ls -A | sort)
  [ "$found" == "$(cut -f 1 <<<"$manifest" | sort)" ] ||
    fail "the release of $3 holds $(echo $found), expected $(cut -f 1 <<<"$manifest" | paste -s -d ' ')"
}

# A server of another's on the release's port, answering before the case's
# own: serve fails, naming it, and no case reads another's repository.
properties served_by_another plain needs=release lock=release_url
case_served_by_another() {
  local other=$work/other port
  port=$(release_port)
  mkdir "$other"
  echo "another" >"$other/.served-by"
  start_server "$other"
  [ "$(answering_server)" == another ] || exit 1
  (trap 'kill "$server" 2>/dev/null' EXIT; exec {notes}>"$work/refusal"; serve) &&
    fail "serve took another's server for its own"
  grep -qx "FAIL: another server answers on port $port: its .served-by is 'another', not this case's" "$work/refusal" ||
    fail "serve said $(cat "$work/refusal")"
}

# The release's port, where another program listens on the one the build
# folder gives (chosen for a folder of the case's, made twice: the second
# time with that port held): the next free one after it, the same each time
# it is chosen so.
properties port_taken plain
case_port_taken() {
  local first second holder
  build_dir=$work/build
  mkdir "$build_dir"
  choose_release_port
  first=$(release_port)
  /usr/bin/python3 -c 'import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(); print("held", flush=True); time.sleep(600)' "$first" >"$work/held" &
  holder=$!
  at_end "kill $holder 2>/dev/null"
  until grep -q held "$work/held"; do kill -0 "$holder" 2>/dev/null || fail "the port $first cannot be held"; sleep 0.1; done
  choose_release_port
  second=$(release_port)
  [ "$second" -gt "$first" ] && [ "$second" -le $((first + 100)) ] ||
    fail "with the port $first held, the release's port is $second, not one after it"
  echo "the port $first held: $second chosen"
}

run_case "$@"
