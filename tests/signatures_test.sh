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
properties refused plain params=missing,two_of_the_name,expired,expired_subkey,revoked,wrong_passphrase,rsa2048,dsa,ecdsa
case_refused() {
  local row=$1 keys=$work/keys key expected
  ends_with_case "$keys"
  case $row in
    missing) key=$(throwaway_key "$keys" other) && key=0123456789ABCDEF0123456789ABCDEF01234567
             expected="the keyring ($keys) holds no secret key '$key'" ;;
    two_of_the_name) key=$(throwaway_key "$keys" twin) && add_key "$keys" twin >/dev/null && key=twin
                     expected="'twin' names 2 secret keys: name one by its fingerprint" ;;
    expired) key=$(throwaway_key "$keys" old ed25519 "" expired)
             expected="the key $key expired on 2020-01-02" ;;
    expired_subkey) key=$(throwaway_key "$keys" old ed25519 "" expired_subkey)
                    expected="the key $key has no signing key that is not expired or revoked" ;;
    # (Its revocation certificate, as gpg keeps it, imported.)
    revoked) key=$(throwaway_key "$keys" withdrawn) &&
               sed 's/^:-----/-----/' "$keys/openpgp-revocs.d/$key.rev" | GNUPGHOME=$keys gpg --batch --import 2>/dev/null
             expected="the key $key is revoked" ;;
    wrong_passphrase) key=$(throwaway_key "$keys" locked ed25519 "the right one") &&
                        echo "a wrong one" >"$keys/passphrase"
                      expected="the passphrase given for the key $key is wrong" ;;
    rsa2048) key=$(throwaway_key "$keys" short rsa2048)
             expected="the key $(subkey) is RSA of 2048 bits: apt cuts off RSA under 3072 bits; use Ed25519" ;;
    dsa) key=$(throwaway_key "$keys" old-style dsa2048)
         expected="the key $(subkey) is DSA, which apt refuses: use Ed25519" ;;
    ecdsa) key=$(throwaway_key "$keys" curved nistp256/ecdsa)
           expected="the key $(subkey) is ECDSA, whose signatures differ at each signing: use Ed25519" ;;
  esac
  [ -n "$key" ] || fail "no key could be made"
  expect_release_refused "$keys" "$key" file:///srv/queue-selftest "the signing key: $expected"
}
# (The name of the row's key whose type is refused: its signing subkey.)
subkey() { echo "$key's signing subkey $(signing_subkey "$keys" "$key")"; }

# A QUEUE_SELFTEST_RELEASE_URL that is not one line of an http, https or
# file URL, as a row of the table below, stops the release with one line
# that names it quoted as the shell would, having written nothing: the
# .sources and .repo files would carry the rest as lines of their own.
properties refused_url plain params=newline_inside,trailing_newline,trailing_return,trailing_blank,trailing_tab,trailing_delete,blank_inside,single_quote,double_quote,backslash,trailing_slash,ftp,javascript
case_refused_url() {
  local keys=$work/keys key url
  declare -A urls=([newline_inside]=$'file:///srv/queue-selftest\ngpgcheck=0' [trailing_newline]=$'https://example.org/r\n'
    [trailing_return]=$'https://example.org/r\r' [trailing_blank]='https://example.org/r '
    [trailing_tab]=$'https://example.org/r\t' [trailing_delete]=$'https://example.org/r\x7f'
    [blank_inside]='https://example.org/a b' [single_quote]="https://example.org/a'b" [double_quote]='https://example.org/a"b'
    [backslash]='https://example.org/a\b' [trailing_slash]=https://example.org/r/
    [ftp]=ftp://example.org/r [javascript]='javascript:/alert(1)')
  url=${urls[$1]}
  ends_with_case "$keys"
  key=$(throwaway_key "$keys" releaser) || fail "no key could be made"
  expect_release_refused "$keys" "$key" "$url" \
    "QUEUE_SELFTEST_RELEASE_URL: ${url@Q} is not an http, https or file URL with no blank, quote, backslash or control character and no trailing slash"
}

# A code-signing certificate scripts/release must refuse, as a row of the
# table below (lib/signing.sh makes each), and a key, passphrase or token it
# cannot sign with: it stops with one line that says why, having written
# nothing.
properties refused_certificate plain params=expired,ended_yesterday,not_yet_valid,not_for_code_signing,no_digital_signature,other_key,rsa2048,ecdsa,sha1,wrong_passphrase,token_other_key,token_wrong_pin,token_pin_in_uri,token_pin_in_query,token_without_module
case_refused_certificate() {
  local row=$1 dir=$work/certificates certificate key expected passphrase='' module=''
  throwaway_ca "$dir" || fail "no CA could be made"
  certificate=$dir/$row.pem key=$dir/$row.key
  case $row in
    wrong_passphrase) throwaway_certificate "$dir" "$row" && lock_certificate_key "$dir" "$row" &&
                        echo "a wrong one" >"$dir/$row.passphrase" && passphrase=$dir/$row.passphrase ;;
    # (The token holds the key of another certificate than the one given.)
    token_other_key) throwaway_certificate "$dir" token && throwaway_certificate "$dir" "$row" &&
                       throwaway_token "$work/token" "$dir/token.key" ;;
    token_*) throwaway_certificate "$dir" "$row" && throwaway_token "$work/token" "$dir/$row.key" ;;
    *) throwaway_certificate "$dir" "$row" "$row" ;;
  esac || fail "no certificate could be made"
  case $row in token_*) key=$token_key passphrase=$work/token/pin module=$token_module ;; esac
  case $row in
    token_wrong_pin) echo 11111 >"$work/token/pin" ;;
    token_pin_in_uri) key="$token_key;pin-value=24680" passphrase='' ;;
    token_pin_in_query) key="$token_key?pin-value=24680" passphrase='' ;;
    token_without_module) module='' ;;
  esac
  case $row in
    expired | ended_yesterday) expected="the certificate $certificate expired on $(openssl x509 -noout -enddate -in "$certificate" |
                                 cut -d = -f 2 | date -u -f - +%F)" ;;
    not_yet_valid) expected="the certificate $certificate is not valid before $(openssl x509 -noout -startdate -in "$certificate" |
                     cut -d = -f 2 | date -u -f - +%F)" ;;
    not_for_code_signing) expected="the certificate $certificate is not for code signing (no Code Signing among its extended key usages)" ;;
    no_digital_signature) expected="the certificate $certificate is not for code signing (no Digital Signature among its key usages)" ;;
    other_key) expected="the key of $certificate is not its certificate's" ;;
    rsa2048) expected="the certificate $certificate is of an RSA key of 2048 bits: code signing takes 3072 or more" ;;
    ecdsa) expected="the certificate $certificate is of an ECDSA key, whose signatures differ at each signing: use RSA" ;;
    sha1) expected="the certificate $certificate is signed with sha1WithRSAEncryption, which Windows no longer trusts: it needs SHA-256 or stronger" ;;
    wrong_passphrase) key=$dir/$row.locked.key expected="the key $key cannot be read: bad decrypt" ;;
    token_other_key) expected="the key of $certificate is not its certificate's" ;;
    token_wrong_pin) expected="the key $key cannot be read: PIN incorrect" ;;
    token_pin_in_uri | token_pin_in_query) expected="the key's URI holds its PIN: give it in QUEUE_SELFTEST_CODE_SIGNING_PASSPHRASE_FILE" ;;
    token_without_module) expected="the key $key is on a token: QUEUE_SELFTEST_CODE_SIGNING_PKCS11_MODULE must name its PKCS#11 module" ;;
  esac
  # (Sources three days old, a certificate that ended yesterday: refused
  # all the same, as the timestamps that date the signatures are of now.)
  [ "$row" != ended_yesterday ] || export SOURCE_DATE_EPOCH=$(($(date +%s) - 3 * 86400))
  QUEUE_SELFTEST_CODE_SIGNING_CERT=$certificate QUEUE_SELFTEST_CODE_SIGNING_KEY=$key \
    QUEUE_SELFTEST_CODE_SIGNING_PASSPHRASE_FILE=$passphrase QUEUE_SELFTEST_CODE_SIGNING_PKCS11_MODULE=$module \
    run_status "$source_dir/scripts/release" "$work/release" >"$out" 2>"$err"
  expect_status 1
  [ "$(cat "$err")" == "scripts/release: FAILED: the code-signing certificate: $expected" ] ||
    fail "scripts/release said $(cat "$err"), expected the code-signing certificate: $expected"
  [ ! -e "$work/release" ] || fail "scripts/release made $work/release before it stopped"
}

# Timestamp authorities scripts/release must refuse for a release whose
# Windows files it signs, as a row of the table below: none named, one that
# nothing answers at, one that never answers (within the limit the releaser
# sets: 2 s here), one out of service (HTTP 503), one that stamps another
# digest than it was asked, and one whose certificate has expired or is not
# for time-stamping: it stops with one line that names it and says why,
# having written nothing.
properties refused_timestamp plain params=unnamed,down,silent,refusing,other_digest,expired,not_for_time_stamping
case_refused_timestamp() {
  local row=$1 dir=$work/certificates fault=$1 url expected
  throwaway_ca "$dir" && throwaway_certificate "$dir" releaser || fail "no code-signing certificate could be made"
  case $row in
    expired) throwaway_tsa "$dir" expired && fault='' ;;
    not_for_time_stamping) throwaway_tsa "$dir" not_for_time_stamping && fault=any_certificate ;;
    *) throwaway_tsa "$dir" ;;
  esac || fail "no timestamp authority could be made"
  if [ "$row" == unnamed ]; then export QUEUE_SELFTEST_TIMESTAMP_URLS=' '; else start_timestamp_authority "$dir" $fault; fi
  url=$QUEUE_SELFTEST_TIMESTAMP_URLS
  case $row in
    unnamed) expected="a signed Windows file needs a timestamp: QUEUE_SELFTEST_TIMESTAMP_URLS names no timestamp authority (say none to sign without one)" ;;
    down) expected="the timestamp authority $url did not answer: (7) *" ;;
    silent) expected="the timestamp authority $url did not answer within 2 s" ;;
    refusing) expected="the timestamp authority $url did not answer: (22) *503*" ;;
    other_digest) expected="the timestamp authority $url answered with a timestamp of another digest" ;;
    expired) expected="the timestamp authority $url signs with a certificate that expired on $(openssl x509 -noout -enddate -in "$dir/tsa.pem" |
               cut -d = -f 2 | date -u -f - +%F)" ;;
    not_for_time_stamping) expected="the timestamp authority $url signs with a certificate not for time-stamping (its extended key usage is not Time Stamping alone, critical)" ;;
  esac
  # (The limit is short only where nothing answers: a busy machine's authority may take seconds to.)
  local limit=${QUEUE_SELFTEST_TIMESTAMP_LIMIT-}
  [ "$row" != silent ] || limit=2
  QUEUE_SELFTEST_CODE_SIGNING_CERT=$dir/releaser.pem QUEUE_SELFTEST_CODE_SIGNING_KEY=$dir/releaser.key QUEUE_SELFTEST_TIMESTAMP_LIMIT=$limit \
    run_status "$source_dir/scripts/release" "$work/release" >"$out" 2>"$err"
  expect_status 1
  # shellcheck disable=SC2053  # (a pattern: curl words its errors as its version does)
  [[ $(cat "$err") == "scripts/release: FAILED: the timestamps: "$expected ]] ||
    fail "scripts/release said $(cat "$err"), expected the timestamps: $expected"
  [ ! -e "$work/release" ] || fail "scripts/release made $work/release before it stopped"
}

# RELEASING.md's naming of two timestamp authorities, run as it stands,
# with its first authority the suite's own and its second one that nothing
# answers at: the release asks both, in the guide's order, and stops naming
# the second, before it writes anything (so a first that answers does not
# hide a second that does not).
properties timestamp_urls_as_written plain
case_timestamp_urls_as_written() {
  local dir=$work/certificates block first second
  block=$(guide_block "$source_dir/RELEASING.md" "### The timestamp authorities" 1)
  read -r first second < <(grep -o 'QUEUE_SELFTEST_TIMESTAMP_URLS="[^"]*"' <<<"$block" | cut -d '"' -f 2)
  [ -n "$second" ] || fail "RELEASING.md names no two timestamp authorities: $block"
  throwaway_ca "$dir" && throwaway_certificate "$dir" releaser && throwaway_tsa "$dir" ||
    fail "no code-signing certificate or timestamp authority could be made"
  start_timestamp_authority "$dir"
  block=${block//$first/$QUEUE_SELFTEST_TIMESTAMP_URLS}
  block=${block//$second/http://127.0.0.1:9/}
  block=${block//scripts\/release/$source_dir/scripts/release}
  mkdir "$work/releaser"
  QUEUE_SELFTEST_CODE_SIGNING_CERT=$dir/releaser.pem QUEUE_SELFTEST_CODE_SIGNING_KEY=$dir/releaser.key \
    capture bash -c "cd $(printf %q "$work/releaser") && $block"
  expect_status 1
  [[ $(cat "$err") == "scripts/release: FAILED: the timestamps: the timestamp authority http://127.0.0.1:9/ did not answer: (7) "* ]] ||
    fail "scripts/release said $(cat "$err")"
  [ ! -e "$work/release" ] || fail "scripts/release made ../release before it stopped"
}

# Archive keys (QUEUE_SELFTEST_ARCHIVE_KEYS) scripts/release must refuse, as
# a row of the table below, each with the one line that says why, having
# written nothing: keys that leave out the signing key (a keyring package
# whose keys do not verify its own release), a key the keyring does not
# hold, one expired at the release's time, a revoked one, a name that
# matches two keys, and a successor that cannot sign (its subkey only
# encrypts) or whose primary key has no subkey at all (either would verify
# nothing of the releases it is to sign).
properties refused_archive_keys plain params=without_the_signing_key,unknown,expired,revoked,several,cannot_sign,successor_without_subkey
case_refused_archive_keys() {
  local keys=$work/keys key other archive expected
  ends_with_case "$keys"
  key=$(throwaway_key "$keys" releaser) || fail "no key could be made"
  case $1 in
    without_the_signing_key)
      other=$(add_key "$keys" successor) || fail "no successor could be made"
      archive=$other
      expected="they do not hold the signing key $key, which signs the release" ;;
    unknown) other=0123456789ABCDEF0123456789ABCDEF01234567 archive="$key $other"
             expected="the keyring ($keys) holds no key '$other'" ;;
    expired) GNUPGHOME=$keys gpg --batch --pinentry-mode loopback --passphrase '' --faked-system-time 20200101T000000 \
               --quick-gen-key "old <old@example.invalid>" ed25519 sign 1d 2>/dev/null || fail "no expired key could be made"
             other=$(GNUPGHOME=$keys gpg --batch --with-colons --list-keys old@example.invalid | awk -F: '$1 == "fpr" { print $10; exit }')
             archive="$key $other"
             expected="the key $other expired on 2020-01-02, before the release's time: drop it" ;;
    revoked) other=$(add_key "$keys" successor) &&
               sed 's/^:-----/-----/' "$keys/openpgp-revocs.d/$other.rev" | GNUPGHOME=$keys gpg --batch --import 2>/dev/null ||
               fail "no revoked successor could be made"
             archive="$key $other"
             expected="the key $other is revoked" ;;
    several) add_key "$keys" successor >/dev/null && add_key "$keys" successor >/dev/null || fail "no successors could be made"
             archive="$key successor@example.invalid"
             expected="'successor@example.invalid' names several keys: name each by its fingerprint" ;;
    cannot_sign) other=$(add_key "$keys" successor none) &&
                   GNUPGHOME=$keys gpg --batch --pinentry-mode loopback --passphrase '' --quick-add-key "$other" cv25519 encr 2y 2>/dev/null ||
                   fail "no successor that only encrypts could be made"
                 archive="$key $other"
                 expected="the key $other has no signing key that is not expired or revoked" ;;
    successor_without_subkey) other=$(add_key "$keys" successor none) || fail "no successor could be made"
                              archive="$key $other"
                              expected="the key $other has no signing key that is not expired or revoked" ;;
  esac
  QUEUE_SELFTEST_ARCHIVE_KEYS=$archive expect_release_refused "$keys" "$key" file:///srv/queue-selftest "QUEUE_SELFTEST_ARCHIVE_KEYS: $expected"
}

# scripts/release, signing with the key $2 of the keyring $1 for the URL $3,
# stops with the one line "FAILED: $4", having written nothing.
expect_release_refused() {
  GNUPGHOME=$1 QUEUE_SELFTEST_ARCHIVE_KEYS=${QUEUE_SELFTEST_ARCHIVE_KEYS-} QUEUE_SELFTEST_SIGNING_KEY=$2 QUEUE_SELFTEST_RELEASE_URL=$3 \
    run_status "$source_dir/scripts/release" "$work/release" >"$out" 2>"$err"
  expect_status 1
  expect_stderr "scripts/release: FAILED: $4"$'\n'
  [ ! -e "$work/release" ] || fail "scripts/release made $work/release before it stopped"
}

# Keys the release signs with: RSA of exactly the bits apt keeps taking, as
# gpg makes it, passes the whole check of scripts/signing.sh; and of each
# kind of key that gpg lists (its OpenPGP algorithm, bits and curve), the
# ones taken and the ones refused, with what the refusal says. (Ed448 is a
# row of its own: Debian 13's gpg makes such keys, which apt and rpm cannot
# verify; Debian 12's gpg makes none.)
properties accepted plain
case_accepted() {
  local keys=$work/keys key refusal signing_key signing_time row algorithm bits curve expected
  # shellcheck source=scripts/signing.sh
  source "$source_dir/scripts/signing.sh"
  ends_with_case "$keys"
  key=$(throwaway_key "$keys" long "rsa$signing_rsa_bits") || fail "no key could be made"
  GNUPGHOME=$keys signing_check "$key" "$(date +%s)" || fail "an RSA key of $signing_rsa_bits bits is refused: $refusal"
  [ "$signing_key" == "$key" ] || fail "signing_check took $signing_key for $key"
  while read -r row algorithm bits curve expected; do
    refusal=
    signing_algorithm_check KEY "$algorithm" "$bits" "$curve" || true
    [ "$refusal" == "${expected#-}" ] || fail "$row: '$refusal', expected '${expected#-}'"
  done <<'ROWS'
ed25519  22  255  ed25519  -
rsa3072  1   3072 -        -
rsa4096  1   4096 -        -
rsa3071  1   3071 -        the key KEY is RSA of 3071 bits: apt cuts off RSA under 3072 bits; use Ed25519
ed448    22  448  ed448    the key KEY is EdDSA on ed448, not Ed25519, which apt and rpm take
dsa      17  3072 -        the key KEY is DSA, which apt refuses: use Ed25519
ecdsa    19  256  nistp256 the key KEY is ECDSA, whose signatures differ at each signing: use Ed25519
elgamal  16  3072 -        the key KEY is of OpenPGP algorithm 16, not Ed25519 or RSA: use Ed25519
ROWS
}

# The release's key, as a user checks what they downloaded with it: the
# fingerprint published beside it is of the one key in each keyring file, an
# Ed25519 one; SHA256SUMS.asc is armoured; gpg, the key imported into a keyring of the user's, finds
# SHA256SUMS.asc a good signature of SHA256SUMS by it, made at the release's
# time (or the key's own, where it is later); and a byte changed in
# SHA256SUMS, a bad one.
properties sha256sums plain needs=release
case_sha256sums() {
  local dir=$build_dir/release key file found status time sums signature
  sums=$(release_file sums)
  signature=$(release_file signature)
  key=$(cat "$dir/$(release_file key-fingerprint)")
  export GNUPGHOME=$work/user
  mkdir -m 700 "$GNUPGHOME"
  ends_with_case "$GNUPGHOME"
  for file in "$(release_file key)" "$(release_file key-armoured)"; do
    found=$(gpg --batch --with-colons --show-keys "$dir/$file" 2>/dev/null |
      awk -F: '$1 == "pub" { algorithm = $4 ":" $17 } $1 == "fpr" && !seen++ { print algorithm, $10 }')
    [ "$found" == "22:ed25519 $key" ] || fail "$file holds '$found', expected the Ed25519 key $key alone"
  done
  [ "$(head -n 1 "$dir/$signature")" == "-----BEGIN PGP SIGNATURE-----" ] || fail "$signature is not armoured"
  gpg --batch --import "$dir/$(release_file key-armoured)" 2>/dev/null || fail "gpg cannot import the key"
  status=$(gpg --batch --status-fd 1 --verify "$dir/$signature" "$dir/$sums" 2>"$work/gpg.log")
  grep -q "^\[GNUPG:\] GOODSIG " <<<"$status" || { cat "$work/gpg.log" >&2; fail "gpg does not find $signature good"; }
  # VALIDSIG SIGNING-KEY DATE TIMESTAMP ... PRIMARY-KEY
  read -r _ _ _ _ time _ <<<"$(grep '^\[GNUPG:\] VALIDSIG ' <<<"$status")"
  found=$(awk '$2 == "VALIDSIG" { print $NF }' <<<"$status")
  [ "$found" == "$key" ] || fail "$sums is signed by $found, not by $key"
  [ "$time" -eq "$(signature_time)" ] ||
    fail "$sums was signed at $time, not at the release's time $(release_time) (or the key's, if later): $(signature_time)"
  cp "$dir/$sums" "$work/$sums"
  change_byte "$work/$sums"
  gpg --batch --verify "$dir/$signature" "$work/$sums" 2>"$work/gpg.log" &&
    fail "gpg finds $signature good for a $sums with a byte changed"
  grep -q 'BAD signature' "$work/gpg.log" || { cat "$work/gpg.log" >&2; fail "gpg did not call it a BAD signature"; }
  echo "refused: $(grep 'BAD signature' "$work/gpg.log")"
}

# The README's first check of a download, run as written (a shell that
# stops at the first command that fails) in a folder of what it says to
# take: the host's .deb, SHA256SUMS, its signature and the keyring; with
# the fingerprint the release is announced with, as a row of the table
# below: of the release as it is, it says the .deb is OK; given another
# key's fingerprint, or a SHA256SUMS with a byte changed, it stops with its
# STOP line; with the .deb changed, sha256sum fails it.
properties readme_download_check plain needs=release params=genuine,other_fingerprint,changed_sums,changed_file
case_readme_download_check() {
  local dir=$build_dir/release folder=$work/download deb sums signature keyring fingerprint block
  deb=$(release_file deb "$(host_arch)")
  sums=$(release_file sums)
  signature=$(release_file signature)
  keyring=$(release_file key)
  mkdir "$folder"
  cp "$dir/$deb" "$dir/$sums" "$dir/$signature" "$dir/$keyring" "$folder/" || fail "the download cannot be copied"
  fingerprint=$(release_key)
  case $1 in
    other_fingerprint) fingerprint=0123456789ABCDEF0123456789ABCDEF01234567 ;;
    changed_sums) change_byte "$folder/$sums" ;;
    changed_file) change_byte "$folder/$deb" ;;
  esac
  block=$(guide_block "$source_dir/README.md" "## Install" 1 | sed "s|<fingerprint>|$fingerprint|")
  [ -n "$block" ] || fail "the README has no check of a download"
  run_status bash -e -c "cd $(printf '%q' "$folder")"$'\n'"$block" >"$out" 2>"$err"
  case $1 in
    genuine)
      expect_status 0
      grep -qx "$deb: OK" "$out" || fail "the check did not say $deb: OK: $(cat "$out" "$err")" ;;
    other_fingerprint | changed_sums)
      expect_status 1
      [ "$(tail -n 1 "$err")" == "STOP: $sums is not signed by $fingerprint" ] || fail "the check did not stop: $(cat "$out" "$err")"
      ! grep -q ": OK$" "$out" || fail "the check went on to sha256sum" ;;
    changed_file)
      expect_status 1
      grep -qx "$deb: FAILED" "$out" || fail "sha256sum did not fail $deb: $(cat "$out" "$err")" ;;
  esac
}

# Each signature of the repositories, as the package managers read them (a
# row of the table below: the file, the signed file, where that is another,
# and the first line the signature begins with): armoured, and found good
# by gpgv with the release's keyring alone, made by the release's key at the
# release's time. (Debian's apt reads InRelease; older apt and other
# clients of the archive, Release and Release.gpg.)
properties repository_signatures plain needs=release
case_repository_signatures() {
  local dir=$build_dir/release row file signed first status found time
  local suite repodata
  suite=$(suite_path)
  repodata=$(release_file dnf-index)
  local rows=("$suite/InRelease||-----BEGIN PGP SIGNED MESSAGE-----"
    "$suite/Release.gpg|$suite/Release|-----BEGIN PGP SIGNATURE-----"
    "$repodata/repomd.xml.asc|$repodata/repomd.xml|-----BEGIN PGP SIGNATURE-----")
  for row in "${rows[@]}"; do
    IFS='|' read -r file signed first <<<"$row"
    [ -f "$dir/$file" ] || fail "the release has no $file"
    [ "$(head -n 1 "$dir/$file")" == "$first" ] || fail "$file begins '$(head -n 1 "$dir/$file")', not '$first'"
    status=$(gpgv --status-fd 1 --keyring "$dir/$(release_file key)" "$dir/$file" ${signed:+"$dir/$signed"} 2>"$work/gpgv.log") ||
      { cat "$work/gpgv.log" >&2; fail "gpgv does not find $file good"; }
    read -r _ _ _ _ time _ <<<"$(grep '^\[GNUPG:\] VALIDSIG ' <<<"$status")"
    found=$(awk '$2 == "VALIDSIG" { print $NF }' <<<"$status")
    [ "$found $time" == "$(release_key) $(signature_time)" ] ||
      fail "$file is signed by $found at $time, not by $(release_key) at $(signature_time)"
    echo "good: $file"
  done
}

run_case "$@"
