# shellcheck shell=bash
# Signing with the releaser's OpenPGP key, for scripts/release: the key is
# checked once before anything is written (signing_check), then every
# signature is made at one time, the release's, so that the same key and
# sources give the same bytes (Ed25519 and RSA signatures are deterministic).
# gpg is the releaser's own: their keyring (GNUPGHOME, else ~/.gnupg), and
# their gpg-agent, which asks for the passphrase through its pinentry and
# keeps it for the rest of the release.

# shellcheck disable=SC2034  # refusal: read by the caller

# The algorithms and hashes of every signature: apt's verifier in Debian 13
# (sqv) takes them without warning, as rpm does; it has cut off DSA and RSA
# under 2048 bits, and cuts off RSA under 3072 bits from 2030.
signing_digest=SHA512
rpm_signing_digest=sha256
signing_rsa_bits=3072

# signing_check KEY TIME: fails, saying in one line why (in `refusal`), unless
# KEY names one secret key of the keyring that can sign now, of a type
# accepted above, unlocked by the passphrase the agent is given. Sets
# signing_key to its fingerprint and signing_time to TIME, or the time the
# key was made where that is later (gpg makes no signature older than the
# key that makes it).
signing_check() {
  local key=$1 time=$2 listing keys created status algorithm bits curve
  command -v gpg >/dev/null || { refusal="gpg is not installed"; return 1; }
  listing=$(gpg --batch --with-colons --fixed-list-mode --list-secret-keys -- "$key" 2>/dev/null) ||
    { refusal="the keyring (${GNUPGHOME:-~/.gnupg}) holds no secret key '$key'"; return 1; }
  keys=$(awk -F: '$1 == "sec"' <<<"$listing" | wc -l)
  [ "$keys" -eq 1 ] || { refusal="'$key' names $keys secret keys: name one by its fingerprint"; return 1; }
  signing_key=$(awk -F: '$1 == "fpr" { print $10; exit }' <<<"$listing")
  listing=$(gpg --batch --with-colons --fixed-list-mode --list-keys -- "$signing_key" 2>/dev/null)
  case $(awk -F: '$1 == "pub" { print $2 }' <<<"$listing") in
    e) refusal="the key $signing_key expired on $(date -u -d "@$(awk -F: '$1 == "pub" { print $7 }' <<<"$listing")" +%F)"
       return 1 ;;
    r) refusal="the key $signing_key is revoked"; return 1 ;;
  esac
  # (The key's capabilities, in capitals: those of its usable keys.)
  [[ $(awk -F: '$1 == "pub" { print $12 }' <<<"$listing") == *S* ]] ||
    { refusal="the key $signing_key has no signing key that is not expired or revoked"; return 1; }
  created=$(awk -F: '$1 == "pub" || $1 == "sub" { print $6 }' <<<"$listing" | sort -n | tail -n 1)
  signing_time=$((time > created ? time : created))

  # A signature made as the release's are: the passphrase, the key's type.
  # (Into a pipe: gpg deletes an output file it names when signing fails.)
  local errors code
  errors=$(mktemp)
  status=$(echo probe | gpg_sign --status-fd 3 --detach-sign 3>&1 >/dev/null 2>"$errors")
  if ! grep -q '^\[GNUPG:\] SIG_CREATED ' <<<"$status"; then
    code=$(sed -n 's/^\[GNUPG:\] FAILURE sign \([0-9]*\).*/\1/p' <<<"$status")
    if [ -n "$code" ] && [ $((code & 0xffff)) -eq 11 ]; then # GPG_ERR_BAD_PASSPHRASE
      refusal="the passphrase given for the key $signing_key is wrong"
    else
      refusal="the key $signing_key cannot sign: $(grep -v WARNING "$errors" | tail -n 1 | sed 's/^gpg: //')"
    fi
    rm -f "$errors"
    return 1
  fi
  rm -f "$errors"
  # SIG_CREATED TYPE ALGORITHM HASH CLASS TIME FINGERPRINT, of the key that signed.
  read -r _ _ _ algorithm _ _ _ key <<<"$(grep '^\[GNUPG:\] SIG_CREATED ' <<<"$status")"
  read -r bits curve < <(awk -F: -v fpr="$key" '($1 == "pub" || $1 == "sub") { bits = $3; curve = $17 }
    $1 == "fpr" && $10 == fpr { print bits, curve; exit }' <<<"$listing")
  [ "$key" == "$signing_key" ] || key="$signing_key's signing subkey $key"
  signing_algorithm_check "$key" "$algorithm" "$bits" "$curve"
}

# signing_algorithm_check KEY ALGORITHM BITS CURVE: fails, saying why in
# `refusal`, unless the key KEY (its name, for the message) of the
# OpenPGP public-key ALGORITHM (a number), of BITS bits (RSA) or on the
# CURVE (EdDSA) is one this release signs with: Ed25519, or RSA of
# signing_rsa_bits or more.
signing_algorithm_check() {
  local key=$1 algorithm=$2 bits=$3 curve=$4
  case $algorithm in
    22) [ "$curve" == ed25519 ] || { refusal="the key $key is EdDSA on $curve, not Ed25519, which apt and rpm take"; return 1; } ;;
    1) [ "$bits" -ge "$signing_rsa_bits" ] ||
         { refusal="the key $key is RSA of $bits bits: apt cuts off RSA under $signing_rsa_bits bits; use Ed25519"; return 1; } ;;
    17) refusal="the key $key is DSA, which apt refuses: use Ed25519"; return 1 ;;
    19) refusal="the key $key is ECDSA, whose signatures differ at each signing: use Ed25519"; return 1 ;;
    *) refusal="the key $key is of OpenPGP algorithm $algorithm, not Ed25519 or RSA: use Ed25519"; return 1 ;;
  esac
}

# gpg_sign GPG-ARGUMENT...: gpg signing with the checked key at the release's
# time, the passphrase from the agent.
gpg_sign() {
  gpg --batch --no-tty --quiet --local-user "$signing_key" --digest-algo "$signing_digest" \
    --faked-system-time "${signing_time}!" "$@"
}

# sign_rpm FILE: signs the RPM FILE's header (which holds the payload's
# digest) in place with the checked key, at the release's time, with the
# gpg on PATH (rpm's own default is Fedora's gpg2), and its temporary file
# beside it.
sign_rpm() {
  rpmsign --define "__gpg $(command -v gpg)" --define "_gpg_name $signing_key" \
    --define "_gpg_digest_algo $rpm_signing_digest" --define "_tmppath $(dirname "$1")" \
    --define "_gpg_sign_cmd_extra_args --batch --no-tty --faked-system-time ${signing_time}!" \
    --addsign "$1"
}

# --- Authenticode, with the releaser's code-signing certificate ---------------
# The Windows programs and installers are signed with osslsigncode, with a
# certificate (and its key) of the releaser's own files, never the
# repository's: QUEUE_SELFTEST_CODE_SIGNING_CERT names a PEM file of the
# certificate (then any intermediate certificates), with its private key in
# QUEUE_SELFTEST_CODE_SIGNING_KEY (PEM, or the pkcs11: URI of a key on a
# token, whose PKCS#11 module QUEUE_SELFTEST_CODE_SIGNING_PKCS11_MODULE
# names, used through OpenSSL's pkcs11 engine), or a PKCS#12 file (.p12,
# .pfx) of both; QUEUE_SELFTEST_CODE_SIGNING_PASSPHRASE_FILE, where the key
# is locked, a file that holds its passphrase (a token's PIN). Every signature is made with
# SHA-256 at the release's time, so that the same certificate and sources
# give the same bytes (RSA's signatures are deterministic, ECDSA's are not,
# and are refused), and carries an RFC 3161 timestamp of one of the
# timestamp authorities QUEUE_SELFTEST_TIMESTAMP_URLS names, tried in turn,
# which Windows honours after the certificate's end; or none, where it says
# `none`.
authenticode_digest=sha256
authenticode_rsa_bits=3072
# The seconds a timestamp authority is given to answer, at the check and at
# each signing.
timestamp_limit=${QUEUE_SELFTEST_TIMESTAMP_LIMIT:-30}

# authenticode_check CERT KEY PASSPHRASE-FILE TIME [MODULE]: fails, saying in
# one line why (in `refusal`), unless CERT (and KEY, or CERT alone as
# PKCS#12; KEY on the token of the PKCS#11 MODULE) is a
# certificate for code signing, valid now, of an RSA key of
# authenticode_rsa_bits or more that KEY is, and not signed with SHA-1 or
# MD5. Sets authenticode_time to TIME, or the certificate's start where that
# is later (no signature is made before its certificate), and
# authenticode_end to the certificate's end.
authenticode_check() {
  local cert=$1 key=$2 passphrase=$3 time=$4 module=${5-} pass=(-passin pass:) first public text start end now
  authenticode_cert=$cert authenticode_key=$key authenticode_passphrase=$passphrase authenticode_module=$module
  command -v osslsigncode >/dev/null || { refusal="osslsigncode is not installed"; return 1; }
  command -v openssl >/dev/null || { refusal="openssl is not installed"; return 1; }
  [ -z "$passphrase" ] || pass=(-passin "file:$passphrase")
  case $cert in
    *.p12 | *.pfx)
      [ -z "$key" ] || { refusal="a PKCS#12 file ($cert) holds its key: QUEUE_SELFTEST_CODE_SIGNING_KEY must be empty"; return 1; }
      first=$(openssl pkcs12 -in "$cert" -nokeys -clcerts "${pass[@]}" 2>&1) ||
        { refusal="the PKCS#12 file $cert cannot be read: $(tail -n 1 <<<"$first")"; return 1; }
      public=$(openssl pkcs12 -in "$cert" -nocerts -nodes "${pass[@]}" 2>/dev/null | openssl pkey -pubout 2>/dev/null) ;;
    *)
      [ -n "$key" ] || { refusal="the certificate $cert needs its key in QUEUE_SELFTEST_CODE_SIGNING_KEY"; return 1; }
      first=$(openssl x509 -in "$cert" 2>&1) || { refusal="the certificate $cert cannot be read: $(tail -n 1 <<<"$first")"; return 1; }
      case $key in
        pkcs11:*)
          # (A PIN in the URI would reach the logs and the command lines.)
          [[ $key != *pin-value=* ]] ||
            { refusal="the key's URI holds its PIN: give it in QUEUE_SELFTEST_CODE_SIGNING_PASSPHRASE_FILE"; return 1; }
          [ -f "$module" ] ||
            { refusal="the key $key is on a token: QUEUE_SELFTEST_CODE_SIGNING_PKCS11_MODULE must name its PKCS#11 module"; return 1; }
          public=$(token_openssl "$module" pkey -engine pkcs11 -inform ENGINE -in "$key" -pubout "${pass[@]}" 2>&1 |
            grep -v '^Engine "pkcs11" set\.$') && [[ $public == -----BEGIN* ]] ;;
        *) public=$(openssl pkey -in "$key" -pubout "${pass[@]}" 2>&1) ;;
      esac || { refusal="the key $key cannot be read: $(openssl_reason "$public")"; return 1; } ;;
  esac
  text=$(openssl x509 -noout -text <<<"$first")
  [ "$(openssl x509 -noout -pubkey <<<"$first")" == "$public" ] ||
    { refusal="the key of $cert is not its certificate's"; return 1; }
  read -r start end < <(certificate_period "$first")
  now=$(date +%s)
  [ "$now" -lt "$end" ] || { refusal="the certificate $cert expired on $(date -u -d "@$end" +%F)"; return 1; }
  [ "$now" -ge "$start" ] || { refusal="the certificate $cert is not valid before $(date -u -d "@$start" +%F)"; return 1; }
  grep -A 1 'X509v3 Extended Key Usage:' <<<"$text" | grep -q 'Code Signing' ||
    { refusal="the certificate $cert is not for code signing (no Code Signing among its extended key usages)"; return 1; }
  ! grep -q 'X509v3 Key Usage:' <<<"$text" || grep -A 1 'X509v3 Key Usage:' <<<"$text" | grep -q 'Digital Signature' ||
    { refusal="the certificate $cert is not for code signing (no Digital Signature among its key usages)"; return 1; }
  local algorithm bits hash
  algorithm=$(sed -n 's/^ *Public Key Algorithm: *//p' <<<"$text" | head -n 1)
  bits=$(sed -n 's/^ *Public-Key: (\([0-9]*\) bit)/\1/p' <<<"$text" | head -n 1)
  hash=$(sed -n 's/^ *Signature Algorithm: *//p' <<<"$text" | head -n 1)
  case $algorithm in
    rsaEncryption) [ "$bits" -ge "$authenticode_rsa_bits" ] ||
      { refusal="the certificate $cert is of an RSA key of $bits bits: code signing takes $authenticode_rsa_bits or more"; return 1; } ;;
    id-ecPublicKey) refusal="the certificate $cert is of an ECDSA key, whose signatures differ at each signing: use RSA"; return 1 ;;
    *) refusal="the certificate $cert is of a $algorithm key, not RSA"; return 1 ;;
  esac
  case $hash in
    sha1* | md5* | *WithSHA1* | *WithMD5*)
      refusal="the certificate $cert is signed with $hash, which Windows no longer trusts: it needs SHA-256 or stronger"; return 1 ;;
  esac
  authenticode_time=$((time > start ? time : start)) authenticode_end=$end
}

# certificate_period PEM: the start and the end of the certificate PEM (its
# text), in seconds since 1970.
certificate_period() {
  local dates
  dates=$(openssl x509 -noout -startdate -enddate <<<"$1") &&
    echo "$(date -d "$(sed -n 's/^notBefore=//p' <<<"$dates")" +%s) $(date -d "$(sed -n 's/^notAfter=//p' <<<"$dates")" +%s)"
}

# openssl_reason OUTPUT: the reason of openssl's errors in OUTPUT, each
# "REASON" or "REASON (DATA)": the first that speaks of a PIN, password or
# decryption ("PIN incorrect"), else the last; else OUTPUT's last line.
openssl_reason() {
  local reasons
  reasons=$(awk -F: '$2 == "error" && NF >= 6 { print $6 ($9 != "" ? " (" $9 ")" : "") }' <<<"$1")
  if [ -z "$reasons" ]; then tail -n 1 <<<"$1"
  else grep -i -m 1 'pin\|password\|decrypt' <<<"$reasons" || tail -n 1 <<<"$reasons"; fi
}

# token_openssl MODULE OPENSSL-ARGUMENT...: openssl with its pkcs11 engine
# loading the PKCS#11 module MODULE.
token_openssl() {
  local module=$1 conf status=0
  shift
  conf=$(mktemp)
  printf '%s\n' "openssl_conf = init" "[init]" "engines = engines" "[engines]" "pkcs11 = pkcs11" "[pkcs11]" \
    "MODULE_PATH = $module" >"$conf"
  OPENSSL_CONF=$conf openssl "$@" || status=$?
  rm -f "$conf"
  return "$status"
}

# authenticode_sign FILE [URL]: signs the program or installer FILE in place
# with the checked certificate, at the release's time, naming the program
# and, where given, URL as its home.
authenticode_sign() {
  local file=$1 url=${2-} with=()
  case $authenticode_cert in
    *.p12 | *.pfx) with=(-pkcs12 "$authenticode_cert") ;;
    *) with=(-certs "$authenticode_cert" -key "$authenticode_key") ;;
  esac
  [[ $authenticode_key != pkcs11:* ]] || with+=(-pkcs11module "$authenticode_module")
  [ -z "$authenticode_passphrase" ] || with+=(-readpass "$authenticode_passphrase")
  [ -z "$url" ] || with+=(-i "$url")
  local tsa
  for tsa in "${timestamp_urls[@]}"; do with+=(-ts "$tsa"); done
  # (osslsigncode gives a timestamp authority no time limit of its own.)
  rm -f "$file.signed"
  timeout $((timestamp_limit * (${#timestamp_urls[@]} + 1))) \
    osslsigncode sign -h "$authenticode_digest" -time "$authenticode_time" -n queue-selftest "${with[@]}" \
    -in "$file" -out "$file.signed" && mv "$file.signed" "$file"
}

# timestamp_check URLS: fails, saying in one line why (in `refusal`), unless
# URLS is `none` (timestamp_urls is then empty), or names, with blanks
# between them, http or https URLs of RFC 3161 timestamp authorities that
# each, asked for a timestamp of a SHA-256 digest drawn here, answer within
# timestamp_limit seconds with one granted, of that digest, signed by a
# certificate valid now and for time-stamping alone (its extended key usage,
# critical, Time Stamping only), as RFC 3161 asks; sets timestamp_urls to
# them, in their order. (Whether Windows trusts the authority's CA is
# Windows' to say, not this check's.)
timestamp_urls=()
timestamp_check() {
  local urls=$1 tsa work status=0
  timestamp_urls=()
  [ "$urls" != none ] || return 0
  [ -n "${urls// /}" ] || {
    refusal="a signed Windows file needs a timestamp: QUEUE_SELFTEST_TIMESTAMP_URLS names no timestamp authority (say none to sign without one)"
    return 1
  }
  command -v curl >/dev/null || { refusal="curl is not installed"; return 1; }
  work=$(mktemp -d)
  for tsa in $urls; do
    timestamp_authority_check "$tsa" "$work" || { status=1; break; }
    timestamp_urls+=("$tsa")
  done
  rm -rf "$work"
  return "$status"
}

# timestamp_authority_check URL WORK: timestamp_check's checks of the one
# authority URL, its files in the folder WORK.
timestamp_authority_check() {
  local tsa=$1 work=$2 digest answer text certificate start end now
  [[ $tsa =~ ^https?://[^[:space:][:cntrl:]\"\'\\]+$ ]] ||
    { refusal="the timestamp authority ${tsa@Q} is not an http or https URL with no quote or backslash"; return 1; }
  digest=$(openssl rand -hex 32)
  openssl ts -query -digest "$digest" -sha256 -cert -out "$work/query" 2>"$work/errors" ||
    { refusal="no timestamp query could be made: $(tail -n 1 "$work/errors")"; return 1; }
  answer=$(curl --silent --show-error --fail --max-time "$timestamp_limit" --proto =http,https \
    -H 'Content-Type: application/timestamp-query' --data-binary "@$work/query" -o "$work/reply" -- "$tsa" 2>&1) ||
    { case $answer in
        'curl: (28) '*) refusal="the timestamp authority $tsa did not answer within $timestamp_limit s" ;;
        *) refusal="the timestamp authority $tsa did not answer: ${answer#curl: }" ;;
      esac
      return 1; }
  text=$(openssl ts -reply -in "$work/reply" -text 2>/dev/null) ||
    { refusal="the timestamp authority $tsa answered with no timestamp reply"; return 1; }
  grep -qx 'Status: Granted\.' <<<"$text" ||
    { refusal="the timestamp authority $tsa refused the timestamp: $(grep -m 1 '^Status:' <<<"$text")"; return 1; }
  # (The digest it stamped: the hexadecimal of its dump, the dump's offsets and text left out.)
  [ "$(awk '/^Message data:/ { on = 1; next } on && /^ +[0-9a-f]+ - / { print substr($0, 12, 47); next } { on = 0 }' <<<"$text" |
    tr -d ' \n-')" == "$digest" ] || { refusal="the timestamp authority $tsa answered with a timestamp of another digest"; return 1; }
  # Its signer's certificate, which the timestamp holds (written out by
  # openssl cms as it checks the signature, whatever the certificate is for).
  openssl ts -reply -in "$work/reply" -token_out -out "$work/token" 2>/dev/null &&
    openssl cms -verify -noverify -binary -inform DER -in "$work/token" -signer "$work/signer.pem" -out /dev/null \
      2>"$work/errors" ||
    { refusal="the timestamp authority $tsa answered with a timestamp whose signer cannot be read: $(openssl_reason "$(cat "$work/errors")")"
      return 1; }
  certificate=$(cat "$work/signer.pem")
  [ "$(openssl x509 -noout -ext extendedKeyUsage <<<"$certificate" 2>/dev/null | tr -s ' \n' ' ')" == \
    "X509v3 Extended Key Usage: critical Time Stamping " ] ||
    { refusal="the timestamp authority $tsa signs with a certificate not for time-stamping (its extended key usage is not Time Stamping alone, critical)"; return 1; }
  read -r start end < <(certificate_period "$certificate")
  now=$(date +%s)
  [ "$now" -lt "$end" ] || { refusal="the timestamp authority $tsa signs with a certificate that expired on $(date -u -d "@$end" +%F)"; return 1; }
  [ "$now" -ge "$start" ] ||
    { refusal="the timestamp authority $tsa signs with a certificate not valid before $(date -u -d "@$start" +%F)"; return 1; }
  # The whole timestamp, its signer's certificate trusted.
  openssl ts -verify -digest "$digest" -in "$work/reply" -CAfile "$work/signer.pem" -partial_chain >/dev/null 2>"$work/errors" ||
    { refusal="the timestamp authority $tsa answered with a timestamp that does not verify: $(openssl_reason "$(cat "$work/errors")")"; return 1; }
}
