# Throwaway OpenPGP keys, made in a case's work or the build, each in a
# keyring folder of its own (a GNUPGHOME) whose gpg-agent takes the key's
# passphrase from the stand-in pinentry, as it would from a releaser typing
# it; and a signed file's byte changed. Sourced by the scripts whose cases
# make keys or certificates.

# shellcheck shell=bash disable=SC2154  # set by tests/lib.sh

# throwaway_key HOME NAME [ALGORITHM [PASSPHRASE [EXPIRY]]]: makes the
# keyring folder HOME with one secret key, NAME <NAME@example.invalid>, as
# RELEASING.md has the releaser make theirs (new_key), of gpg's ALGORITHM
# (default ed25519; nistp256/ecdsa, say, for ECDSA, as gpg's subkeys take
# it), locked by PASSPHRASE (default none), expiring after EXPIRY (default
# never; `expired` makes one that expired in 2020, `expired_subkey` one
# whose signing subkey did, its primary never expiring), and prints the
# primary's fingerprint. HOME/passphrase is what the pinentry answers: a
# case changes it to give a wrong one.
throwaway_key() {
  local home=$1 name=$2 algorithm=${3:-ed25519} passphrase=${4-} expiry=${5:-never} made=() primary
  throwaway_keyring "$home" "$passphrase" || return 1
  primary=$expiry
  case $expiry in
    expired) made=(--faked-system-time 20200101T000000) expiry=1d primary=1d ;;
    expired_subkey) made=(--faked-system-time 20200101T000000) expiry=1d primary=never ;;
  esac
  new_key "$home" "$name" "$algorithm" "$primary" "$expiry" --passphrase "$passphrase" "${made[@]}"
}

# add_key HOME NAME [SUBKEY]: adds to the keyring folder HOME, whose
# passphrase is none, an Ed25519 key as throwaway_key makes one, expiring
# after 2 years, and prints its primary's fingerprint; SUBKEY `none` makes
# it without its signing subkey, a primary that only certifies.
add_key() { new_key "$1" "$2" ed25519 2y "${3:-2y}" --passphrase '' --yes; }

# new_key HOME NAME ALGORITHM PRIMARY SUBKEY GPG-OPTION...: makes in the
# keyring folder HOME the key NAME <NAME@example.invalid>: a primary of gpg's
# ALGORITHM that only certifies, expiring after PRIMARY, with a subkey of
# it that signs, expiring after SUBKEY (none: no subkey), gpg given the
# options (its passphrase, its clock); prints the primary's fingerprint.
new_key() {
  local home=$1 name=$2 algorithm=$3 primary=$4 subkey=$5 fingerprint
  shift 5
  local gpg=(gpg --batch --pinentry-mode loopback "$@")
  fingerprint=$(GNUPGHOME=$home "${gpg[@]}" --status-fd 1 --quick-gen-key "$name <$name@example.invalid>" "$algorithm" cert "$primary" \
    2>"$home/made.log" | awk '$2 == "KEY_CREATED" { print $4 }') && [ -n "$fingerprint" ] &&
    # (gpg ends well where it makes no subkey: of an algorithm that cannot sign.)
    { [ "$subkey" == none ] || { GNUPGHOME=$home "${gpg[@]}" --quick-add-key "$fingerprint" "$algorithm" sign "$subkey" 2>>"$home/made.log" &&
      [ -n "$(signing_subkey "$home" "$fingerprint")" ]; }; } || { cat "$home/made.log" >&2; return 1; }
  echo "$fingerprint"
}

# signing_subkey HOME KEY: the fingerprint of the signing subkey of the key
# KEY in the keyring folder HOME.
signing_subkey() {
  GNUPGHOME=$1 gpg --batch --with-colons --list-keys -- "$2" 2>/dev/null |
    awk -F: '$1 == "sub" { signing = $12 ~ /s/; next } $1 == "fpr" && signing { print $10; exit }'
}

# throwaway_keyring HOME PASSPHRASE: makes the keyring folder HOME, with no
# key, whose agent's pinentry answers PASSPHRASE (HOME/passphrase).
throwaway_keyring() {
  mkdir -m 700 "$1" || return 1
  printf '%s\n' "$2" >"$1/passphrase"
  printf '#!/bin/sh\nSTAND_IN_PASSPHRASE=%q exec %q\n' "$1/passphrase" "$stand_ins/pinentry" >"$1/pinentry"
  chmod +x "$1/pinentry"
  echo "pinentry-program $1/pinentry" >"$1/gpg-agent.conf"
}

# end_agent HOME: stops the gpg-agent of the keyring folder HOME, if one
# runs, and removes the folder of its sockets where that is the system's
# (/run/user/UID/gnupg/d.*, where it exists).
end_agent() {
  local socket tries=50
  socket=$(gpgconf --homedir "$1" --list-dirs agent-socket 2>/dev/null) || return 0
  gpgconf --homedir "$1" --kill gpg-agent 2>/dev/null || true
  # (The agent removes its sockets as it ends, after --kill has returned.)
  while [ -S "$socket" ] && [ $((tries -= 1)) -gt 0 ]; do sleep 0.1; done
  gpgconf --homedir "$1" --remove-socketdir 2>/dev/null || true
}
# ends_with_case HOME: end_agent HOME as the case ends, however it ends.
ends_with_case() { at_end "end_agent $(printf '%q' "$1")"; }

# copy_keyring FROM TO: the keyring folder FROM copied to TO, which must not
# exist, without the sockets and locks of FROM's agent.
copy_keyring() {
  mkdir -m 700 "$2" && tar -C "$1" --exclude='./S.*' --exclude='*.lock' -cf - . | tar -C "$2" -xf - ||
    fail "the keyring $1 cannot be copied"
}

# The keyring folder of the release the suite makes (release.made), which
# the later releases of the same key need.
release_keyring() { echo "$build_dir/release-key"; }

# lock_certificate_key DIR NAME: DIR/NAME.key locked by the passphrase in
# DIR/NAME.passphrase, as DIR/NAME.locked.key.
lock_certificate_key() {
  echo "the releaser's own" >"$1/$2.passphrase" &&
    openssl pkey -in "$1/$2.key" -aes256 -passout "file:$1/$2.passphrase" -out "$1/$2.locked.key"
}

# The folder of the code-signing CA and certificate of the release the
# suite makes (release.made): ca.pem, releaser.pem, whose key is locked, and
# its timestamp authority's tsa.pem (throwaway_tsa);
# export_release_certificate: exports the settings that sign with it
# (tests/as-releaser's too); with_release_certificate COMMAND...: COMMAND
# run with them, timestamped by that authority, or by none where
# QUEUE_SELFTEST_TIMESTAMP_URLS is given as `none`.
release_certificates() { echo "$build_dir/release-certificate"; }
export_release_certificate() {
  local dir
  dir=$(release_certificates)
  export QUEUE_SELFTEST_CODE_SIGNING_CERT=$dir/releaser.pem QUEUE_SELFTEST_CODE_SIGNING_KEY=$dir/releaser.locked.key \
    QUEUE_SELFTEST_CODE_SIGNING_PASSPHRASE_FILE=$dir/releaser.passphrase
}
with_release_certificate() {
  [ "${QUEUE_SELFTEST_TIMESTAMP_URLS-}" == none ] || start_timestamp_authority "$(release_certificates)"
  (export_release_certificate; "$@")
}

# The timestamp authority the cases sign with, on loopback (its header says
# how it answers and what FAULTs it plays).
timestamp_authority=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/timestamp-authority

# throwaway_tsa DIR [FAULT]: DIR/tsa.pem, a certificate that the CA of DIR
# (throwaway_ca) issued for time-stamping alone, valid for ten years from
# now, of an RSA-3072 key, DIR/tsa.key, and DIR/tsa.time, the time its
# timestamps give (now); or one with the FAULT: expired (in 2020) or
# not_for_time_stamping (for code signing instead).
throwaway_tsa() {
  local dir=$1 usage=critical,timeStamping clock=() days=3650
  case ${2-} in
    expired) clock=(faketime -f "2020-01-01 00:00:00") days=30 ;;
    not_for_time_stamping) usage=codeSigning ;;
  esac
  printf '%s\n' basicConstraints=CA:FALSE keyUsage=critical,digitalSignature "extendedKeyUsage=$usage" >"$dir/tsa.ext"
  openssl req -newkey rsa:3072 -nodes -keyout "$dir/tsa.key" -out "$dir/tsa.csr" -subj "/CN=throwaway timestamp authority" \
    2>"$dir/tsa.log" &&
    "${clock[@]}" openssl x509 -req -in "$dir/tsa.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial \
      -sha256 -days "$days" -extfile "$dir/tsa.ext" -out "$dir/tsa.pem" 2>>"$dir/tsa.log" ||
    { cat "$dir/tsa.log" >&2; return 1; }
  date +%s >"$dir/tsa.time"
}

# start_timestamp_authority DIR [FAULT]: the timestamp authority of DIR
# (throwaway_tsa), with the FAULT, serving until the case ends; exports
# QUEUE_SELFTEST_TIMESTAMP_URLS naming it.
start_timestamp_authority() {
  local url
  coproc tsa { exec "$timestamp_authority" ${2:+--fault "$2"} "$1" {notes}>&-; }
  at_end "kill $tsa_PID 2>/dev/null; wait $tsa_PID 2>/dev/null"
  read -r -t "$run_limit" url <&"${tsa[0]}" || fail "the timestamp authority of $1 did not start"
  export QUEUE_SELFTEST_TIMESTAMP_URLS=$url
}

# Flips the lowest bit of the byte in the middle of the file $1.
change_byte() {
  perl -e 'open(my $f, "+<", $ARGV[0]) or die; my $at = int((-s $f) / 2); seek($f, $at, 0);
    read($f, my $c, 1); seek($f, $at, 0); print $f chr(ord($c) ^ 1); close($f) or die' "$1" ||
    fail "$1 cannot be changed"
}

# Throwaway code-signing certificates (Authenticode): throwaway_ca DIR makes
# DIR/ca.pem, a CA's certificate, and its key; throwaway_certificate DIR
# NAME [FAULT] makes DIR/NAME.pem, a certificate that CA issued to "the
# queue-selftest authors" for code signing, valid for a month from now, of
# an RSA-3072 key, DIR/NAME.key, signed with SHA-256; or one with the FAULT:
# expired (in 2020), ended_yesterday (valid from 31 days ago), not_yet_valid
# (from the day after tomorrow), not_for_code_signing (for a server instead),
# no_digital_signature (its key usage non-repudiation alone), other_key
# (NAME.key is another key), rsa2048, ecdsa (P-256) or sha1 (signed with
# SHA-1).
throwaway_ca() {
  mkdir -p "$1" &&
    openssl req -x509 -newkey rsa:3072 -nodes -keyout "$1/ca.key" -out "$1/ca.pem" -days 60 \
      -subj "/CN=throwaway code-signing CA" -addext "basicConstraints=critical,CA:TRUE" \
      -addext "keyUsage=critical,keyCertSign,cRLSign" 2>"$1/ca.log" || { cat "$1/ca.log" >&2; return 1; }
}
throwaway_certificate() {
  local dir=$1 name=$2 fault=${3-} key=(-newkey rsa:3072) usage=codeSigning uses=digitalSignature hash=-sha256 clock=()
  case $fault in
    expired) clock=(faketime -f "2020-01-01 00:00:00") ;;
    ended_yesterday) clock=(faketime -f -31d) ;;
    not_yet_valid) clock=(faketime -f +2d) ;;
    not_for_code_signing) usage=serverAuth ;;
    no_digital_signature) uses=nonRepudiation ;;
    rsa2048) key=(-newkey rsa:2048) ;;
    ecdsa) key=(-newkey ec -pkeyopt ec_paramgen_curve:P-256) ;;
    sha1) hash=-sha1 ;;
  esac
  printf '%s\n' basicConstraints=CA:FALSE "keyUsage=critical,$uses" "extendedKeyUsage=$usage" >"$dir/$name.ext"
  openssl req "${key[@]}" -nodes -keyout "$dir/$name.key" -out "$dir/$name.csr" -subj "/CN=the queue-selftest authors" 2>"$dir/$name.log" &&
    "${clock[@]}" openssl x509 -req -in "$dir/$name.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial \
      "$hash" -days 30 -extfile "$dir/$name.ext" -out "$dir/$name.pem" 2>>"$dir/$name.log" ||
    { cat "$dir/$name.log" >&2; return 1; }
  [ "$fault" != other_key ] ||
    openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:3072 -out "$dir/$name.key" 2>>"$dir/$name.log"
}

# throwaway_token DIR KEY: a PKCS#11 token of SoftHSM's, "release", in the
# folder DIR (its configuration exported in SOFTHSM2_CONF), holding the
# private key in the PEM file KEY as "codesign"; its PIN in DIR/pin. Sets
# token_module to the PKCS#11 module that reaches it, and token_key to the
# key's pkcs11: URI.
# shellcheck disable=SC2034  # token_key and token_module: read by the cases
throwaway_token() {
  local dir=$1
  token_module=$(dpkg -L libsofthsm2 2>/dev/null | grep -m 1 '/libsofthsm2\.so$')
  [ -n "$token_module" ] || skip "SoftHSM (libsofthsm2) is not installed"
  require_tool softhsm2-util
  mkdir -p "$dir/tokens"
  printf '%s\n' "directories.tokendir = $dir/tokens" "objectstore.backend = file" "log.level = ERROR" >"$dir/softhsm2.conf"
  export SOFTHSM2_CONF=$dir/softhsm2.conf
  echo 24680 >"$dir/pin"
  token_key="pkcs11:token=release;object=codesign"
  openssl pkcs8 -topk8 -nocrypt -in "$2" -out "$dir/key.p8" &&
    softhsm2-util --init-token --free --label release --pin 24680 --so-pin 13579 >"$dir/made.log" &&
    softhsm2-util --import "$dir/key.p8" --token release --label codesign --id 01 --pin 24680 >>"$dir/made.log" ||
    { cat "$dir/made.log" >&2; fail "no token could be made"; }
  rm "$dir/key.p8"
}
