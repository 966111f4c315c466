#!/usr/bin/env bash
# The release's signatures as a user checks them (SHA256SUMS.asc, with the
# key the release publishes), and the keys scripts/release refuses to sign
# with, each stopping it before it writes anything.
# usage: see lib.sh
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=tests/lib/signing.sh
source "$lib/signing.sh"
# shellcheck source=tests/lib/release.sh
source "$lib/release.sh"
suite_label=install
default_on=host

# A key scripts/release must refuse, as a row of the table below: it stops
# with one line that says why, having written nothing. Each row's key is made
# with its own keyring folder; the release is made of these sources into a
# folder that must not come to be.
properties refused plain params=missing,two_of_the_name,expired,wrong_passphrase,rsa2048,ecdsa,url_with_newline
case_refused() {
  local row=$1 keys=$work/keys key url=file:///srv/queue-selftest expected
  ends_with_case "$keys"
  case $row in
    missing) key=$(throwaway_key "$keys" other) && key=0123456789ABCDEF0123456789ABCDEF01234567
             expected="the keyring ($keys) holds no secret key '$key'" ;;
    two_of_the_name) key=$(throwaway_key "$keys" twin) &&
                       GNUPGHOME=$keys gpg --batch --yes --pinentry-mode loopback --passphrase '' \
                         --quick-gen-key "twin <twin@example.invalid>" ed25519 sign never 2>/dev/null && key=twin
                     expected="'twin' names 2 secret keys: name one by its fingerprint" ;;
    expired) key=$(throwaway_key "$keys" old ed25519 "" expired)
             expected="the key $key expired on 2020-01-02" ;;
    wrong_passphrase) key=$(throwaway_key "$keys" locked ed25519 "the right one") &&
                        echo "a wrong one" >"$keys/passphrase"
                      expected="the passphrase given for the key $key is wrong" ;;
    rsa2048) key=$(throwaway_key "$keys" short rsa2048)
             expected="the key $key is RSA of 2048 bits: apt cuts off RSA under 3072 bits; use Ed25519" ;;
    ecdsa) key=$(throwaway_key "$keys" curved nistp256)
           expected="the key $key is ECDSA, whose signatures differ at each signing: use Ed25519" ;;
    url_with_newline) key=$(throwaway_key "$keys" releaser) && url=$'file:///srv/queue-selftest\ngpgcheck=0'
                      expected="'$url' is not an http, https or file URL with no blank and no trailing slash" ;;
  esac
  [ -n "$key" ] || fail "no key could be made"
  [ "$row" != url_with_newline ] || expected="QUEUE_SELFTEST_RELEASE_URL: $expected"
  [ "$row" == url_with_newline ] || expected="the signing key: $expected"
  GNUPGHOME=$keys QUEUE_SELFTEST_SIGNING_KEY=$key QUEUE_SELFTEST_RELEASE_URL=$url \
    run_status "$source_dir/scripts/release" "$work/release" >"$out" 2>"$err"
  expect_status 1
  expect_stderr "scripts/release: FAILED: $expected"$'\n'
  [ ! -e "$work/release" ] || fail "scripts/release made $work/release before it stopped"
}

# The release's key, as a user checks what they downloaded with it: the
# fingerprint published beside it is of the one key in each keyring file, an
# Ed25519 one; gpg, the key imported into a keyring of the user's, finds
# SHA256SUMS.asc a good signature of SHA256SUMS by it, made at the release's
# time (or the key's own, where it is later); and a byte changed in
# SHA256SUMS, a bad one.
properties sha256sums plain needs=release
case_sha256sums() {
  local dir=$build_dir/release key file found status time created
  key=$(cat "$dir/queue-selftest-archive-keyring.fingerprint")
  export GNUPGHOME=$work/user
  mkdir -m 700 "$GNUPGHOME"
  ends_with_case "$GNUPGHOME"
  for file in queue-selftest-archive-keyring.{gpg,asc}; do
    found=$(gpg --batch --with-colons --show-keys "$dir/$file" 2>/dev/null |
      awk -F: '$1 == "pub" { algorithm = $4 ":" $17 } $1 == "fpr" && !seen++ { print algorithm, $10 }')
    [ "$found" == "22:ed25519 $key" ] || fail "$file holds '$found', expected the Ed25519 key $key alone"
  done
  gpg --batch --import "$dir/queue-selftest-archive-keyring.asc" 2>/dev/null || fail "gpg cannot import the key"
  status=$(gpg --batch --status-fd 1 --verify "$dir/SHA256SUMS.asc" "$dir/SHA256SUMS" 2>"$work/gpg.log")
  grep -q "^\[GNUPG:\] GOODSIG " <<<"$status" || { cat "$work/gpg.log" >&2; fail "gpg does not find SHA256SUMS.asc good"; }
  # VALIDSIG FINGERPRINT DATE TIMESTAMP ...
  read -r _ _ found _ time _ <<<"$(grep '^\[GNUPG:\] VALIDSIG ' <<<"$status")"
  [ "$found" == "$key" ] || fail "SHA256SUMS is signed by $found, not by $key"
  created=$(gpg --batch --with-colons --list-keys "$key" | awk -F: '$1 == "pub" { print $6 }')
  [ "$time" -eq "$(( $(release_time) > created ? $(release_time) : created ))" ] ||
    fail "SHA256SUMS was signed at $time, not at the release's time $(release_time) (or the key's, $created)"
  cp "$dir/SHA256SUMS" "$work/SHA256SUMS"
  change_byte "$work/SHA256SUMS"
  gpg --batch --verify "$dir/SHA256SUMS.asc" "$work/SHA256SUMS" 2>"$work/gpg.log" &&
    fail "gpg finds SHA256SUMS.asc good for a SHA256SUMS with a byte changed"
  grep -q 'BAD signature' "$work/gpg.log" || { cat "$work/gpg.log" >&2; fail "gpg did not call it a BAD signature"; }
  echo "refused: $(grep 'BAD signature' "$work/gpg.log")"
}

run_case "$@"
