#!/usr/bin/env bash
# The release's Windows files as Windows users take them: each MSI
# installed, upgraded and uninstalled under wine, in a fresh prefix each (a
# copy of one made for them all); the Authenticode signatures of the
# programs and installers, checked against the throwaway CA of the
# certificate that made them (release.made); and the winget and Scoop
# manifests, checked against those tools' schemas and the release's files
# they name.
# usage: see lib.sh
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=tests/lib/program.sh
source "$lib/program.sh"
# shellcheck source=tests/lib/signing.sh
source "$lib/signing.sh"
# shellcheck source=tests/lib/serving.sh
source "$lib/serving.sh"
# shellcheck source=tests/lib/release.sh
source "$lib/release.sh"
# shellcheck source=scripts/windows.sh
source "$(dirname "$0")/../scripts/windows.sh"
suite_label=install
default_on=host

# The fresh wine prefix every case here and the ZIPs' (archives_test.sh)
# starts from, a copy each (wine_prefix_copy): made anew, whole (with the
# 32-bit system where i386 programs can run: wine-run --init), its server
# ended.
properties wine_prefix plain sets=wine_prefix
case_wine_prefix() {
  local prefix
  prefix=$(wine_prefix_template)
  wine_run=("$source_dir/cmake/toolchains/wine-run" x64 "$prefix")
  [ ! -d "$prefix" ] || "${wine_run[@]}" --end
  rm -rf --one-file-system "$prefix" "$prefix.home" || fail "the former $prefix cannot be removed"
  run_limit=300 limited "${wine_run[@]}" --init || fail "the wine prefix $prefix cannot be made"
  "${wine_run[@]}" --end
  [ -f "$prefix/drive_c/windows/syswow64/kernel32.dll" ] || fail "the wine prefix $prefix has no 32-bit system"
}

# One MSI's life, in a fresh wine prefix: installed (msiexec /i … /qn), the
# program in Program Files (x86 under "Program Files (x86)"), found on the
# system PATH by a new cmd, which writes the transcript in CR LF; one entry
# in Installed apps, with the version, publisher and help link. The next
# version's MSI (made here by the release's own msi_make, of the same
# program and texts) upgrades it in place: one entry, of the new version.
# The release's MSI again, over the newer one, is refused (1603), the newer
# one kept. Uninstalled (msiexec /x), the prefix is as it was before the
# install (its files and its registry: prefix_state); uninstalled again, not
# being installed, it is refused (1605), the prefix unchanged. Each is
# uninstalled by its product code, as Installed apps does.
properties msi plain needs=release,wine_prefix params="$(release_archs msi)"
case_msi() {
  local arch=$1 dir=$build_dir/release msi next_msi prefix=$work/prefix before
  msi=$dir/$(release_file msi "$arch")
  [ -f "$msi" ] || fail "$msi is missing"
  require_tool msiextract
  require_tool msiinfo
  wine_prefix_copy "$arch" "$prefix"
  before=$(prefix_state "$prefix")

  msiexec /i "$msi"
  expect_status 0
  local folder
  folder=$(installed_folder "$arch")
  local found expected
  found=$(cd "$folder" 2>/dev/null && ls) || fail "nothing is installed in $folder"
  expected=$(printf '%s\n' LICENSE.txt MANUAL.txt README.txt THIRD-PARTY-NOTICES.txt "$(program_name msi "$arch")" | sort)
  [ "$found" == "$expected" ] || fail "$folder holds $(echo $found), expected $(echo $expected)"
  expect_on_path
  expect_installed "$version"

  local next
  next=$(next_version "$version")
  next_msi=$work/$(basename "${msi/$version/$next}")
  msi_files "$arch" "$work/files"
  msi_of "$next_msi" "$next" "$arch" "$work/files"
  msiexec /i "$next_msi"
  expect_status 0
  expect_on_path
  expect_installed "$next"

  # (ERROR_INSTALL_FAILURE: the launch condition that refuses a downgrade.)
  msiexec /i "$msi"
  expect_windows_status 1603
  expect_installed "$next"
  expect_on_path

  uninstall "$next_msi"
  expect_status 0
  expect_prefix_state "$before" "after the uninstall"
  # (ERROR_UNKNOWN_PRODUCT.)
  uninstall "$msi"
  expect_windows_status 1605
  expect_prefix_state "$before" "after the uninstall of a version not installed"
  echo "ran: msiexec /i, /i (upgrade to $next), /i (downgrade, refused), /x, /x (not installed) under ${wine_run[*]}"
}

# Each MSI's tables as Windows Installer reads them, checked against its
# rules (which wine's msiexec does not all keep): for each architecture
# the release's MSI, the next version's and one of the same version with
# a text changed (both made here by msi_make, of the release's files):
# - the product code is one of its own for each architecture and version,
#   the upgrade code and the component's code one for each architecture,
#   every version's (an upgrade code or component code both share lets the
#   one's install remove or break the other), and the package code one of
#   each file: another version's or other files' is another;
# - the summary's platform is the architecture's (Intel for x86, x64),
#   and an x64 MSI's component is 64-bit (a 32-bit Windows refuses an MSI
#   whose platform is x64; an x64 one puts the other into Program Files
#   (x86));
# - the system PATH row adds the folder first at the install and takes it
#   away at the uninstall (=-*), and the entry in Installed apps has no
#   Modify button (there is nothing to choose) and the release's URL as its
#   help link.
properties msi_tables plain needs=release
case_msi_tables() {
  local dir=$build_dir/release arch msi next machine made=()
  require_tool msiinfo
  require_tool msiextract
  next=$(next_version "$version")
  for arch in $(release_archs msi | tr , ' '); do
    msi=$dir/$(release_file msi "$arch")
    mkdir "$work/$arch"
    msi_files "$arch" "$work/$arch/files"
    msi_of "$work/$arch/next.msi" "$next" "$arch" "$work/$arch/files"
    echo "changed" >>"$work/$arch/files/README.txt"
    msi_of "$work/$arch/changed.msi" "$version" "$arch" "$work/$arch/files"
    machine=$(objdump -f "$work/$arch/files/$(program_name msi "$arch")" | sed -n 's/^architecture: \([^,]*\),.*/\1/p')
    made+=("$arch" "$machine" "$version" "$msi" "$arch" "$machine" "$next" "$work/$arch/next.msi"
      "$arch" "$machine" "$version" "$work/$arch/changed.msi")
  done
  capture /usr/bin/python3 - "$(release_url)" "${made[@]}" <<'PYEOF'
import subprocess, sys
url, rest = sys.argv[1], sys.argv[2:]
# (Windows Installer's platform of an installer of the program's machine,
# as objdump names it.)
platforms = {'i386': 'Intel;1033', 'i386:x86-64': 'x64;1033'}
faults = []
def table(msi, name):
    text = subprocess.run(['msiinfo', 'export', msi, name], capture_output=True, text=True, check=True).stdout
    lines = [line.rstrip('\r').split('\t') for line in text.splitlines()]
    return [dict(zip(lines[0], row)) for row in lines[3:]]
def summary(msi):
    text = subprocess.run(['msiinfo', 'suminfo', msi], capture_output=True, text=True, check=True).stdout
    return dict(line.rstrip('\r').split(': ', 1) for line in text.splitlines() if ': ' in line)
msis = []
for at in range(0, len(rest), 4):
    arch, machine, version, msi = rest[at:at + 4]
    properties = {row['Property']: row['Value'] for row in table(msi, 'Property')}
    component, = table(msi, 'Component')
    facts = summary(msi)
    msis.append(dict(arch=arch, version=version, name=msi.rsplit('/', 1)[1], product=properties['ProductCode'],
                     upgrade=properties['UpgradeCode'], component=component['ComponentId'],
                     package=facts['Revision number (UUID)']))
    said = f"{msi.rsplit('/', 1)[1]} ({arch} {version})"
    if facts['Template'] != platforms.get(machine):
        faults.append(f"{said}: the summary's platform is {facts['Template']}, not {platforms.get(machine)}, its program's ({machine})")
    if (int(component['Attributes']) & 256 != 0) != (machine == 'i386:x86-64'):
        faults.append(f"{said}: its component's attributes are {component['Attributes']}")
    environment = [(row['Name'], row['Value']) for row in table(msi, 'Environment')]
    if environment != [('=-*PATH', '[INSTALLDIR];[~]')]:
        faults.append(f"{said}: its Environment rows are {environment}, not the system PATH's =-*PATH [INSTALLDIR];[~]")
    if properties.get('ARPNOMODIFY') != '1':
        faults.append(f"{said}: ARPNOMODIFY is {properties.get('ARPNOMODIFY')!r}, not 1")
    if properties.get('ARPHELPLINK') != url:
        faults.append(f"{said}: ARPHELPLINK is {properties.get('ARPHELPLINK')!r}, not {url}")
for a in msis:
    for b in msis:
        if a is b:
            continue
        pair = f"{a['name']} ({a['arch']} {a['version']}) and {b['name']} ({b['arch']} {b['version']})"
        same_arch = a['arch'] == b['arch']
        if a['version'] != b['version'] or not same_arch:
            if a['product'] == b['product']:
                faults.append(f"{pair} share the product code {a['product']}")
        for code in 'upgrade', 'component':
            if (a[code] == b[code]) != same_arch:
                faults.append(f"{pair} {'differ in' if same_arch else 'share'} the {code} code")
        if a['package'] == b['package']:
            faults.append(f"{pair} share the package code {a['package']}")
for m in msis[::3]:
    print(f"{m['name']}: product {m['product']} upgrade {m['upgrade']} component {m['component']} package {m['package']}")
print('\n'.join(sorted(set(faults))), file=sys.stderr)
sys.exit(1 if faults else 0)
PYEOF
  [ "$status" -eq 0 ] || fail "$(cat "$err")"
  cat "$out"
}

# Both architectures' MSIs in one prefix, as on a 64-bit Windows: the
# release's x64 one installed, then the next version's x86 one (made here by
# msi_make, of the x86 MSI's files) beside it, each in its own folder with
# its files, two entries in Installed apps and two on the system PATH; the
# x86 one uninstalled, the x64 one is still whole, alone in Installed apps
# and on the PATH, whose program a new cmd still runs; the x64 one
# uninstalled, the prefix is as it was. (An upgrade code both shared would
# have the newer x86 one remove the x64 one as its upgrade; a component
# code, one's uninstall keep or take the other's files: msi_tables' rules.)
properties msi_side_by_side plain needs=release,wine_prefix
case_msi_side_by_side() {
  local dir=$build_dir/release prefix=$work/prefix before arch archs found next x86
  archs=$(release_archs msi | tr , ' ')
  [ "$(wc -w <<<"$archs")" -eq 2 ] || fail "the release's MSIs are for $archs, not x86 and x64"
  require_tool msiextract
  next=$(next_version "$version")
  x86=$work/next-x86.msi
  msi_files x86 "$work/files"
  msi_of "$x86" "$next" x86 "$work/files"
  wine_prefix_copy x64 "$prefix"
  before=$(prefix_state "$prefix")
  msiexec /i "$dir/$(release_file msi x64)"
  expect_status 0
  msiexec /i "$x86"
  expect_status 0
  for arch in x64 x86; do
    found=$(cd "$(installed_folder "$arch")" 2>/dev/null && ls | wc -l)
    [ "$found" -eq 5 ] || fail "$(installed_folder "$arch") holds $found files, not the $arch MSI's 5"
  done
  expect_entries 2
  uninstall "$x86"
  expect_status 0
  [ ! -e "$(installed_folder x86)" ] || fail "the x86 uninstall left $(installed_folder x86)"
  found=$(cd "$(installed_folder x64)" 2>/dev/null && ls | wc -l)
  [ "$found" -eq 5 ] || fail "the x86 uninstall took files of the x64 one: $(installed_folder x64) holds $found"
  expect_entries 1
  expect_on_path
  expect_installed "$version"
  uninstall "$dir/$(release_file msi x64)"
  expect_status 0
  expect_prefix_state "$before" "after both uninstalls"
  echo "ran: msiexec /i (x64 $version), /i (x86 $next), /x (x86), /x (x64) in one prefix under ${wine_run[*]}"
}

# The folder the MSI of the architecture $1 installs into, in the case's
# prefix: under Program Files, or Program Files (x86) for x86.
installed_folder() {
  if [ "$1" == x64 ]; then echo "$prefix/drive_c/Program Files/queue-selftest"
  else echo "$prefix/drive_c/Program Files (x86)/queue-selftest"; fi
}

# Installed apps has $1 entries of queue-selftest, and the system PATH as
# many of its folders.
expect_entries() {
  local entries
  entries=$(installed_apps)
  [ "$(grep -c '^ *DisplayName  *REG_SZ  *queue-selftest$' <<<"$entries")" -eq "$1" ] ||
    fail "Installed apps has not $1 entries of queue-selftest: $(grep DisplayName <<<"$entries" | paste -s -d ,)"
  capture "${wine_run[@]}" reg query 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' /v PATH
  [ "$(grep -o 'queue-selftest' "$out" | wc -l)" -eq "$1" ] || fail "the system PATH has not $1 entries of queue-selftest: $(cat "$out")"
}

# msi_files ARCH FOLDER: the program and texts that the release's MSI of
# the architecture ARCH installs, unpacked into FOLDER, which must not exist.
msi_files() {
  local msi found
  msi=$build_dir/release/$(release_file msi "$1")
  msiextract -C "$2.unpacked" "$msi" >/dev/null || fail "$msi cannot be unpacked"
  found=$(find "$2.unpacked" -name "$(program_name msi "$1")" -printf '%h')
  [ -n "$found" ] && mv "$found" "$2" || fail "$msi holds no $(program_name msi "$1")"
}

# msi_of MSI VERSION ARCH FOLDER: the MSI made here by msi_make, of the
# version VERSION for ARCH, of the files in FOLDER (msi_files), at the
# release's time and URL.
msi_of() {
  SOURCE_DATE_EPOCH=$(release_time) msi_make "$1" "$2" "$3" "$4" "$(program_name msi "$3")" "$(release_url)" >"$1.log" 2>&1 ||
    { cat "$1.log" >&2; fail "no MSI of $2 for $3 could be made"; }
}

# Runs msiexec ACTION MSI quietly in the case's prefix: the MSI given by its
# path as Windows sees it (Z:, the root).
msiexec() {
  capture "${wine_run[@]}" msiexec "$1" "Z:${2//\//\\}" /qn
}

# Uninstalls the product of the MSI $1 quietly, as Installed apps does: by
# its product code (msiexec /x CODE; wine's msiexec takes /x PACKAGE of a
# product not installed for a success).
uninstall() {
  local code
  code=$(msiinfo export "$1" Property | tr -d '\r' | awk -F '\t' '$1 == "ProductCode" { print $2 }')
  [ -n "$code" ] || fail "$1 has no product code"
  capture "${wine_run[@]}" msiexec /x "$code" /qn
}

# The Windows program's exit code was $1, as its status under wine says:
# its low byte, all that a Linux process's status holds.
expect_windows_status() { expect_status $(($1 & 255)); }

# A new cmd of the prefix finds queue-selftest on the system PATH, once, and
# it writes the transcript in CR LF.
expect_on_path() {
  capture "${wine_run[@]}" cmd /c queue-selftest
  expect_status 0
  expect_stdout "${expected_transcript//$'\n'/$'\r\n'}"
  expect_stderr ""
  capture "${wine_run[@]}" reg query 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' /v PATH
  [ "$(grep -o 'queue-selftest' "$out" | wc -l)" -eq 1 ] || fail "the system PATH has not one entry of queue-selftest: $(cat "$out")"
}

# What Installed apps lists: the Uninstall keys of both views of the
# registry, with their values.
installed_apps() {
  local view
  for view in 64 32; do
    capture "${wine_run[@]}" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s /reg:$view
    tr -d '\r' <"$out"
    echo
  done
}

# Installed apps has one entry of queue-selftest, of the version $1, the
# release's publisher and its help link.
expect_installed() {
  local entries
  entries=$(installed_apps)
  [ "$(grep -c '^ *DisplayName  *REG_SZ  *queue-selftest$' <<<"$entries")" -eq 1 ] ||
    fail "Installed apps has not one entry of queue-selftest: $(grep DisplayName <<<"$entries" | paste -s -d ,)"
  local entry
  entry=$(awk '/^HKEY/ { key = $0 } { text[key] = text[key] $0 "\n" } / DisplayName .* queue-selftest$/ { want = key }
    END { printf "%s", text[want] }' <<<"$entries")
  grep -q "^ *DisplayVersion  *REG_SZ  *$1$" <<<"$entry" || fail "the entry's version is not $1: $entry"
  grep -q "^ *Publisher  *REG_SZ  *the queue-selftest authors$" <<<"$entry" || fail "the entry names no publisher: $entry"
  grep -q "^ *HelpLink  *REG_SZ  *$(release_url)$" <<<"$entry" || fail "the entry's help link is not $(release_url): $entry"
}

# prefix_state PREFIX: what the wine prefix PREFIX holds, a line each: every
# file and folder under drive_c, with its SHA-256, and every key and value of
# its registry, without the times wine stamps on keys. Left out, as wine's
# own: what wine writes again at each start (its display and network
# devices: under CurrentControlSet, or ControlSet001 in wine 10), its
# debugger's settings (Software\Wine\WineDbg, which wine writes the first
# time one of its own processes crashes: seen once under the emulation of
# i386, the installs passing), and the Windows Installer's own empty folders (its cache,
# C:\windows\Installer, and the containers of its registry), which Windows
# keeps too.
prefix_state() {
  # (The registry as wine's server keeps it: written out as the server ends.)
  "${wine_run[@]}" --end
  (cd "$1/drive_c" && find . -path ./windows/Installer -prune -o -printf '%y %p\n' -type f -exec sha256sum {} + | sort)
  /usr/bin/python3 - "$1"/{system,user,userdef}.reg <<'PYEOF'
import re, sys
wines_own = re.compile(r'^\[(System\\\\(CurrentControlSet|ControlSet[0-9]+)\\\\Control\\\\Class\\\\|Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\NetworkCards'
                       r'|Software\\\\Wine\\\\WineDbg\])')
installers = re.compile(r'^\[Software\\\\(Classes\\\\Installer|Microsoft\\\\Windows\\\\CurrentVersion\\\\Installer)'
                        r'(\\\\UserData\\\\S-1-5-18)?\\\\(Features|Products|UpgradeCodes|Components)\]$')
lines = []
for name in sys.argv[1:]:
    key = None
    text = open(name, encoding='utf-8', errors='replace').read().split('\n')
    i = 0
    while i < len(text):
        line = text[i]
        i += 1
        if line.startswith('['):
            key = name.rsplit('/', 1)[1] + ' ' + line[:line.rindex(']') + 1]
            lines.append(key)
            continue
        if key is None or line.startswith('#') or not line.strip():
            continue
        while line.endswith('\\') and i < len(text):
            line = line[:-1] + text[i].strip()
            i += 1
        lines.append(key + ' ' + line)
kept = [l for l in lines if not wines_own.match(l.split(' ', 1)[1]) and not installers.match(l.split(' ', 1)[1])]
print('\n'.join(sorted(kept)))
PYEOF
}

# The case's prefix holds what $1 says it held (prefix_state), at the moment
# $2 names.
expect_prefix_state() {
  local now
  now=$(prefix_state "$prefix")
  [ "$now" == "$1" ] || fail "$2, the prefix is not as it was before the install: $(diff <(echo "$1") <(echo "$now") | head -n 20)"
}

# Every Windows program and installer of the release is signed by the
# release's certificate (release_certificates), as osslsigncode verifies it
# against its CA: with SHA-256, naming the publisher, the program and its
# home (the release's URL), at the release's time
# or the certificate's start where that is later, and timestamped by the
# release's timestamp authority at its time; against another CA, and with
# a byte of it changed, it is refused. A day after the certificate's end it
# still verifies, by its timestamp, where the same file signed without one
# (here, straight by osslsigncode) verifies at the release's time but no
# longer then. The MSI's program is the ZIP's, signed.
properties authenticode plain needs=release
case_authenticode() {
  local dir=$build_dir/release certificates zip msi arch files=() file other=$work/other start time stamped after found
  certificates=$(release_certificates)
  require_tool osslsigncode
  require_tool msiextract
  throwaway_ca "$other" || fail "no other CA could be made"
  start=$(date -d "$(openssl x509 -noout -startdate -in "$certificates/releaser.pem" | cut -d = -f 2)" +%s)
  after=$(($(date -d "$(openssl x509 -noout -enddate -in "$certificates/releaser.pem" | cut -d = -f 2)" +%s) + 86400))
  time=$(release_time)
  [ "$start" -le "$time" ] || time=$start
  stamped=$(cat "$certificates/tsa.time")
  for arch in $(release_archs zip | tr , ' '); do
    zip=$dir/$(release_file zip "$arch")
    msi=$dir/$(release_file msi "$arch")
    mkdir "$work/$arch"
    unzip -q "$zip" -d "$work/$arch/zip" && msiextract -C "$work/$arch/msi" "$msi" >/dev/null ||
      fail "$zip or $msi cannot be unpacked"
    cmp -s "$work/$arch/zip"/*/"$(program_name zip "$arch")" "$(find "$work/$arch/msi" -name "$(program_name msi "$arch")")" ||
      fail "$msi's program is not its ZIP's"
    files+=("$work/$arch/zip"/*/"$(program_name zip "$arch")" "$msi")
  done
  local verify=(osslsigncode verify -CAfile "$certificates/ca.pem" -TSA-CAfile "$certificates/ca.pem")
  for file in "${files[@]}"; do
    capture "${verify[@]}" -in "$file"
    expect_status 0
    grep -qx 'Signature verification: ok' "$out" || fail "$file's signature is not good: $(tail -n 5 "$out")"
    grep -q '^Message digest algorithm *: SHA256' "$out" || fail "$file is not signed with SHA-256"
    grep -qx $'\t\tSubject: /CN=the queue-selftest authors' "$out" || fail "$file is not signed by the release's certificate"
    # (The program's name and its home, as the signature's SpcSpOpusInfo
    # holds them: read from its bytes, as each osslsigncode prints them its
    # own way.)
    osslsigncode extract-signature -in "$file" -out "$work/signature" >"$work/signature.log" 2>&1 ||
      { cat "$work/signature.log" >&2; fail "$file's signature cannot be read"; }
    found=$(/usr/bin/python3 - "$work/signature" <<'PYEOF'
import sys
signature = open(sys.argv[1], 'rb').read()
def element(data, at):
    """The tag, contents and end of the DER element at `at`."""
    tag, length, at = data[at], data[at + 1], at + 2
    if length & 0x80:
        count = length & 0x7f
        length, at = int.from_bytes(data[at:at + count], 'big'), at + count
    return tag, data[at:at + length], at + length
def elements(data):
    at = 0
    while at < len(data):
        tag, contents, at = element(data, at)
        yield tag, contents
# SpcSpOpusInfo: SEQUENCE { [0] programName SpcString, [1] moreInfo SpcLink }
# (SpcString: [0] BMPString or [1] IA5String; SpcLink: [0] url IA5String).
oid = bytes.fromhex('060a2b06010401823702010c')
_, values, _ = element(signature, signature.index(oid) + len(oid))
_, info, _ = element(values, 0)
said = {}
for tag, contents in elements(info):
    (kind, text), = elements(contents)
    said[tag & 0x1f] = text.decode('utf-16-be' if tag == 0xa0 and kind == 0x80 else 'ascii')
print(said.get(0, ''), said.get(1, ''))
PYEOF
    ) || fail "$file's signature holds no SpcSpOpusInfo that can be read"
    [ "$found" == "queue-selftest $(release_url)" ] ||
      fail "$file's signature names the program and its home '$found', not 'queue-selftest $(release_url)'"
    rm "$work/signature"
    grep -qx $'\tSigning time: '"$(date -u -d "@$time" '+%b %e %H:%M:%S %Y GMT')" "$out" ||
      fail "$file is not signed at $(date -u -d "@$time"): $(grep 'Signing time' "$out")"
    # (osslsigncode 2.9 says "<tab>Timestamp time: T"; Debian 12's own 2.5,
    # "The signature is timestamped: T".)
    grep -qx 'Timestamp Server Signature verification: ok' "$out" &&
      grep -qxE $'(\tTimestamp time|The signature is timestamped): '"$(date -u -d "@$stamped" '+%b %e %H:%M:%S %Y GMT')" "$out" ||
      fail "$file is not timestamped by the release's authority at $(date -u -d "@$stamped"): $(grep -i timestamp "$out")"
    capture "${verify[@]}" -time "$after" -in "$file"
    expect_status 0
    grep -qx 'Signature verification: ok' "$out" || fail "$file's signature is not good after its certificate's end: $(tail -n 5 "$out")"
    capture osslsigncode verify -CAfile "$other/ca.pem" -TSA-CAfile "$certificates/ca.pem" -in "$file"
    [ "$status" -ne 0 ] || fail "$file verifies against a CA that did not issue its certificate"
    cp "$file" "$work/changed"
    change_byte "$work/changed"
    capture "${verify[@]}" -in "$work/changed"
    [ "$status" -ne 0 ] || fail "$file with a byte changed still verifies"

    osslsigncode remove-signature -in "$file" -out "$work/unsigned" >"$work/untimestamped.log" 2>&1 &&
      osslsigncode sign -h sha256 -time "$time" -certs "$certificates/releaser.pem" -key "$certificates/releaser.key" \
        -in "$work/unsigned" -out "$work/untimestamped" >>"$work/untimestamped.log" 2>&1 ||
      { cat "$work/untimestamped.log" >&2; fail "${file##*/} cannot be signed untimestamped"; }
    capture "${verify[@]}" -time "$time" -in "$work/untimestamped"
    expect_status 0
    capture "${verify[@]}" -time "$after" -in "$work/untimestamped"
    [ "$status" -ne 0 ] || fail "${file##*/}, signed untimestamped, verifies after its certificate's end"
    rm "$work/unsigned" "$work/untimestamped"
    echo "verified: ${file#"$work/"}, timestamped at $(date -u -d "@$stamped" +%FT%TZ), and a day after the certificate's end"
  done
}

# The release's certificate with its key on a PKCS#11 token (SoftHSM's)
# signs as with the key in a file (expect_signed_again).
properties token plain needs=release
case_token() {
  local certificates
  certificates=$(release_certificates)
  throwaway_token "$work/token" "$certificates/releaser.key"
  expect_signed_again "the token" "$certificates/releaser.pem" "$token_key" "$work/token/pin" "$token_module"
}

# The release's certificate and its key in one PKCS#12 file (.pfx), locked,
# signs as with the two in PEM files (expect_signed_again).
properties pkcs12 plain needs=release
case_pkcs12() {
  local certificates
  certificates=$(release_certificates)
  echo "the releaser's own" >"$work/passphrase"
  openssl pkcs12 -export -in "$certificates/releaser.pem" -inkey "$certificates/releaser.key" \
    -passout "file:$work/passphrase" -out "$work/releaser.pfx" || fail "no PKCS#12 file could be made"
  expect_signed_again "$work/releaser.pfx" "$work/releaser.pfx" "" "$work/passphrase"
}

# expect_signed_again WHAT CERT KEY PASSPHRASE-FILE [MODULE]: each Windows
# file of the release, its signature taken away (osslsigncode
# remove-signature) and signed again with CERT and KEY (scripts/release's
# QUEUE_SELFTEST_CODE_SIGNING_*) by the release's own check and signing
# (scripts/signing.sh), at the release's time, timestamped by the release's
# authority (whose answers are the same to the same query), is the
# release's file, byte for byte.
expect_signed_again() {
  local what=$1 dir=$build_dir/release arch file
  require_tool osslsigncode
  # shellcheck source=scripts/signing.sh
  source "$source_dir/scripts/signing.sh"
  authenticode_check "$2" "$3" "$4" "$(release_time)" "${5-}" || fail "$what is refused: $refusal"
  start_timestamp_authority "$(release_certificates)"
  timestamp_check "$QUEUE_SELFTEST_TIMESTAMP_URLS" || fail "the release's timestamp authority is refused: $refusal"
  for arch in $(release_archs zip | tr , ' '); do
    unzip -q "$dir/$(release_file zip "$arch")" -d "$work/$arch" || fail "the $arch ZIP cannot be unpacked"
    for file in "$work/$arch"/*/"$(program_name zip "$arch")" "$dir/$(release_file msi "$arch")"; do
      osslsigncode remove-signature -in "$file" -out "$work/again" >"$work/again.log" 2>&1 &&
        authenticode_sign "$work/again" "$(release_url)" >>"$work/again.log" 2>&1 ||
        { cat "$work/again.log" >&2; fail "${file##*/} cannot be signed with $what"; }
      cmp -s "$work/again" "$file" || fail "${file##*/}, signed with $what, is not the release's"
      rm "$work/again"
      echo "signed again with $what: ${file#"$work/"}"
    done
  done
}

# The winget manifest, as winget reads it: three files of one package and
# version, the release's, each valid by the schema it names; for each
# architecture an MSI installer of the MSI's own product code and scope,
# listed first (winget takes it), and a ZIP one whose portable program is a file inside the ZIP; every
# URL a file of the release at its URL, every hash that file's SHA-256.
properties winget plain needs=release
case_winget() {
  expect_manifests winget
}

# The Scoop manifest, as Scoop reads it, valid by Scoop's schema: the
# release's version; for each
# architecture (64bit, 32bit) the ZIP at the release's URL, its SHA-256, and
# the folder inside it that holds the program `bin` names.
properties scoop plain needs=release
case_scoop() {
  expect_manifests scoop
}

# Checks the manifests of the kind $1 against the release, in Python, which
# reads YAML and JSON as the tools do: each valid by its tool's own schema
# (tests/schemas/), which the winget files name.
expect_manifests() {
  require_tool msiinfo
  capture /usr/bin/python3 - "$1" "$build_dir/release" "$(release_url)" "$version" "$manifest" "$source_dir/tests/schemas" <<'PYEOF'
import glob, hashlib, json, subprocess, sys, zipfile
import jsonschema, yaml
kind, folder, url, version, manifest, schemas = sys.argv[1:]
def valid(name, data, schema):
    errors = sorted(jsonschema.Draft7Validator(json.load(open(schema))).iter_errors(data), key=str)
    if errors: fail(f'{name} is not valid by {schema.rsplit("/", 1)[-1]}: {errors[0].message}')
rows = [line.split('\t') for line in manifest.splitlines()]
def named(k): return [r for r in rows if r[1] == k]
def fail(message): sys.exit(message)
def release_file(link):
    if not link.startswith(url + '/'): fail(f'{link} is not at the release URL {url}')
    name = link[len(url) + 1:]
    if name not in [r[0] for r in rows] or '/' in name: fail(f'{link} names no file of the release')
    return f'{folder}/{name}'
def expect_hash(link, given):
    path = release_file(link)
    found = hashlib.sha256(open(path, 'rb').read()).hexdigest()
    if given.lower() != found: fail(f"the hash of {link} is {given}, the file's {found}")
    return path
def msi_properties(path):
    table = subprocess.run(['msiinfo', 'export', path, 'Property'], capture_output=True, text=True, check=True).stdout
    return dict(l.rstrip('\r').split('\t', 1) for l in table.splitlines()[3:])
def inside(path, member):
    if member not in zipfile.ZipFile(path).namelist(): fail(f'{path} holds no {member}')
archs = sorted(r[2] for r in named('zip'))
if kind == 'winget':
    files = {}
    for name, *_ in named('winget'):
        text = open(f'{folder}/{name}').read()
        data = yaml.safe_load(text)
        # (The schemas' version, a string of three numbers: one the suite has the schemas of.)
        shipped = sorted({path.rsplit('/', 1)[1].split('.', 2)[2].removesuffix('.json') for path in glob.glob(f'{schemas}/winget/*.json')})
        if data.get('ManifestVersion') not in shipped:
            fail(f"{name}'s ManifestVersion is {data.get('ManifestVersion')!r}, not one of the schemas' {shipped}")
        schema = text.splitlines()[0]
        if not schema.endswith(f".{data['ManifestType']}.{data['ManifestVersion']}.schema.json"):
            fail(f'{name} names the schema {schema}')
        valid(name, data, f"{schemas}/winget/manifest.{data['ManifestType']}.{data['ManifestVersion']}.json")
        if str(data['PackageVersion']) != version: fail(f"{name} is of version {data['PackageVersion']}")
        files[data['ManifestType']] = data
    if sorted(files) != ['defaultLocale', 'installer', 'version']: fail(f'the manifest files are {sorted(files)}')
    if len({d['PackageIdentifier'] for d in files.values()}) != 1: fail('the files name more than one package')
    if files['version']['DefaultLocale'] != files['defaultLocale']['PackageLocale']: fail("the default locale is not its file's")
    seen = []
    for i in files['installer']['Installers']:
        path = expect_hash(i['InstallerUrl'], i['InstallerSha256'])
        seen.append((i['Architecture'], i['InstallerType']))
        if not path.endswith(f"-{i['Architecture']}.{i['InstallerType']}"): fail(f"{path} is not for {i['Architecture']}")
        if i['InstallerType'] == 'msi':
            properties = msi_properties(path)
            if i['ProductCode'] != properties['ProductCode']: fail(f"{path}'s product code is not {i['ProductCode']}")
            # (An MSI that installs for every user, ALLUSERS 1, is winget's machine scope.)
            scope = 'machine' if properties.get('ALLUSERS') == '1' else 'user'
            if i.get('Scope') != scope: fail(f"{path} is of the scope {i.get('Scope')}, not {scope}")
        else:
            for n in i['NestedInstallerFiles']: inside(path, n['RelativeFilePath'].replace('\\', '/'))
    # (winget takes the first of the installers it finds as good: the MSI, as the README says.)
    firsts = {}
    for a, t in seen: firsts.setdefault(a, t)
    if set(firsts.values()) != {'msi'}: fail(f'the first installer of each architecture is not the MSI: {firsts}')
    expected = sorted((a, t) for a in archs for t in ('msi', 'zip'))
    if sorted(seen) != expected: fail(f'the installers are {sorted(seen)}, expected {expected}')
else:
    data = json.load(open(f"{folder}/{named('scoop')[0][0]}"))
    valid(named('scoop')[0][0], data, f"{schemas}/scoop/schema.json")
    if data['version'] != version: fail(f"the manifest is of version {data['version']}")
    # (Scoop's word of the ZIP's program's machine, as its PE header has it.)
    def machine(path, member):
        image = zipfile.ZipFile(path).read(member)
        at = int.from_bytes(image[0x3c:0x40], 'little')
        return {0x14c: '32bit', 0x8664: '64bit'}.get(int.from_bytes(image[at + 4:at + 6], 'little'))
    bits = {}
    for name, _, a, *_ in named('zip'):
        with zipfile.ZipFile(f'{folder}/{name}') as z:
            program, = [m for m in z.namelist() if m.endswith('.exe')]
        bits[a] = machine(f'{folder}/{name}', program)
    if sorted(data['architecture']) != sorted(bits[a] for a in archs): fail(f"its architectures are {sorted(data['architecture'])}, its ZIPs' programs' {sorted(bits.values())}")
    for a in archs:
        entry = data['architecture'][bits[a]]
        path = expect_hash(entry['url'], entry['hash'])
        if path != f"{folder}/{[r[0] for r in named('zip') if r[2] == a][0]}": fail(f"{bits[a]} is not the {a} ZIP")
        inside(path, f"{entry['extract_dir']}/{data['bin']}")
print('checked:', kind)
PYEOF
  expect_stderr ""
  expect_status 0
  cat "$out"
}

run_case "$@"
