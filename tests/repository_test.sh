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

# The next release: the release's source archive unpacked, its version one
# higher in its last number, with a changelog entry of its own, for this
# machine's target alone (the other targets' toolchain files gone), released
# at this time with the same key into next-release/ of the build folder.
# Released again without a key, from the same builds, it is unsigned, says
# so in one line, and holds no signature, key or repository.
properties next_release plain cores needs=release sets=next_release timeout=900
case_next_release() {
  local tree=$work/queue-selftest-$version next trailer target
  next=$(next_version "$version")
  tar -xJf "$build_dir/release/$(release_file source)" -C "$work" || fail "the source archive cannot be unpacked"
  sed -i "s/^  VERSION $version\$/  VERSION $next/" "$tree/CMakeLists.txt"
  grep -qx "  VERSION $next" "$tree/CMakeLists.txt" || fail "CMakeLists.txt names no version $version"
  trailer=$(grep -m 1 '^ -- ' "$tree/packaging/changelog" | sed 's/>  .*/>/')
  { printf 'queue-selftest (%s) unstable; urgency=medium\n\n  * The next release.\n\n%s  %s\n\n' \
      "$next" "$trailer" "$(date -u -R)"
    cat "$tree/packaging/changelog"; } >"$work/changelog"
  mv "$work/changelog" "$tree/packaging/changelog"
  rm "$tree/packaging/source-date-epoch"
  for target in $(cross_targets); do rm "$tree/cmake/toolchains/$target.cmake"; done
  ends_with_case "$(release_keyring)"
  GNUPGHOME=$(release_keyring) QUEUE_SELFTEST_SIGNING_KEY=$(release_key) QUEUE_SELFTEST_RELEASE_URL=$(release_url) \
    SOURCE_DATE_EPOCH=$(($(date +%s) - 1)) run_limit=800 limited "$tree/scripts/release" "$build_dir/next-release" >"$work/log" 2>&1 ||
    { tail -n 30 "$work/log" >&2; fail "the next release failed"; }
  # (The manifest of the next release's own sources: this machine's target
  # alone.)
  local next_manifest found
  next_manifest=$(cmake -DVERSION="$next" -P "$tree/cmake/scripts/release_manifest.cmake") || fail "no manifest of the next release"
  found=$(cd "$build_dir/next-release" && ls -A | sort)
  [ "$found" == "$(cut -f 1 <<<"$next_manifest" | sort)" ] ||
    fail "the next release holds $(echo $found), expected $(cut -f 1 <<<"$next_manifest" | paste -s -d ' ')"

  local unsigned=$work/unsigned expected
  run_limit=800 run_status "$tree/scripts/release" "$unsigned" >"$out" 2>"$err"
  expect_status 0
  grep -qx "scripts/release: writing the release unsigned, without repositories: QUEUE_SELFTEST_SIGNING_KEY names no key" "$out" ||
    fail "the unsigned release did not say so: $(head -n 3 "$out")"
  found=$(cd "$unsigned" && find . -mindepth 1 -maxdepth 1 -printf '%f\n' | sort)
  expected=$(manifest_select signed=no <<<"$next_manifest" | cut -f 1 | sort)
  [ "$found" == "$expected" ] || fail "the unsigned release holds $(echo $found), expected $(echo $expected)"
  (cd "$unsigned" && sha256sum --strict --quiet -c SHA256SUMS) || fail "the unsigned release's SHA256SUMS fails"
  [ "$(wc -l <"$unsigned/SHA256SUMS")" -eq $(($(wc -l <<<"$found") - 1)) ] ||
    fail "the unsigned release's SHA256SUMS does not list its other files"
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

run_case "$@"
