# shellcheck shell=bash
# The Windows installers (MSI) and the manifests that winget and Scoop read
# of a release, for scripts/release, and for the installers' cases, which
# make a later version's installer of the same files. Needs wixl, msibuild
# and msiinfo (msitools), and faketime, which holds the clock at the sources'
# time while they write: the same files give the same bytes.

windows_sources=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/toolchains.sh
source "$windows_sources/scripts/toolchains.sh"
# windows_words ARCH VARIABLE...: the values that the toolchain file of the
# Windows architecture ARCH sets the variables to (the words Windows
# Installer and Scoop name the architecture by), separated by tabs.
windows_words() {
  local arch=$1
  shift
  toolchain_facts windows WINDOWS_ARCH "$@" | awk -F '\t' -v arch="$arch" '$2 == arch { sub(/^[^\t]*\t[^\t]*\t/, ""); print }'
}
windows_wxs=$windows_sources/packaging/queue-selftest.wxs
# Whom Installed apps and the manifests name as the publisher, and what they
# say the program is: the packages' own words (cmake/packaging.cmake, the
# project's description).
windows_publisher=$(sed -n 's/^set(CPACK_PACKAGE_VENDOR "\(.*\)")$/\1/p' "$windows_sources/cmake/packaging.cmake")
windows_description=$(sed -n 's/^  DESCRIPTION "\(.*\)"$/\1/p' "$windows_sources/CMakeLists.txt")

# windows_guid WORD...: a GUID made of the words' SHA-256, in capitals: the
# same words give the same GUID (a name-based UUID of RFC 9562's version 8,
# as its appendix B.2 makes one with SHA-256).
windows_guid() {
  local h
  h=$(printf '%s\n' "$*" | sha256sum | cut -c 1-32 | tr a-f A-F)
  # (Its version, 8, and its variant, RFC 9562's.)
  printf '%s-%s-8%s-%X%s-%s\n' "${h:0:8}" "${h:8:4}" "${h:13:3}" $((0x${h:16:1} & 3 | 8)) "${h:17:3}" "${h:20:12}"
}

# msi_product_code VERSION ARCH: the product code of the installer of the
# version for the Windows architecture ARCH (x86, x64), in braces, as
# Installed apps and winget name it: a new one for each version, as a major
# upgrade wants.
msi_product_code() { echo "{$(windows_guid queue-selftest product "$1" "$2")}"; }

# msi_make MSI VERSION ARCH FOLDER PROGRAM [URL]: writes the installer MSI
# (an absolute path) of the version VERSION for ARCH, of the folder FOLDER
# that the build installed the program PROGRAM and its texts to, every file's time set to
# SOURCE_DATE_EPOCH's, with URL (where the releases are published) as its
# help link; packaging/queue-selftest.wxs says what it installs. wixl writes
# the tables; msibuild adds what wixl cannot write (the system PATH entry)
# and the summary, whose package code is made of the files it holds.
msi_make() {
  local msi=$1 version=$2 arch=$3 folder=$4 program=$5 url=${6-} platform program_files clock product package
  IFS=$'\t' read -r platform program_files < <(windows_words "$arch" WINDOWS_INSTALLER_PLATFORM WINDOWS_PROGRAM_FILES)
  [ -n "$platform" ] && [ -n "$program_files" ] || { echo "msi_make: no toolchain file names the platform of $arch" >&2; return 1; }
  clock=$(TZ=UTC date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S') || return 1
  product=$(msi_product_code "$version" "$arch")
  package=$(windows_guid queue-selftest package "$version" "$arch" "$(cd "$folder" && sha256sum -- * | sha256sum)")
  find "$folder" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} + || return 1
  # (The PATH entry first, as the system's PATH begins: at the end, wine
  # leaves its separator behind when it takes the entry away. The folder
  # holds nothing but the program and its texts, so it hides no command.)
  local queries=(
    "INSERT INTO \`Environment\` (\`Environment\`, \`Name\`, \`Value\`, \`Component_\`) VALUES ('PATH', '=-*PATH', '[INSTALLDIR];[~]', 'Program')"
    "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveEnvironmentStrings', 3300)"
    "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteEnvironmentStrings', 5200)")
  local query_options=() query
  rm -f "$msi"
  (cd "$(dirname "$folder")" &&
    TZ=UTC faketime -f "$clock" wixl -a "$arch" -D "Version=$version" -D "Arch=$arch" \
      -D "ProductCode=$product" -D "Files=$(basename "$folder")" -D "Program=$program" -D "ProgramFiles=$program_files" \
      -D "Publisher=$windows_publisher" -D "Description=$windows_description" -D "HelpLink=$url" \
      -o "$msi" "$windows_wxs") || return 1
  # (The table as the installer's schema has it, where wixl made none.)
  msiinfo tables "$msi" | tr -d '\r' | grep -qx Environment ||
    queries=('CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)'
      "${queries[@]}")
  for query in "${queries[@]}"; do query_options+=(-q "$query"); done
  TZ=UTC faketime -f "$clock" msibuild "$msi" "${query_options[@]}" \
      -s "queue-selftest $version for Windows $arch" "$windows_publisher" "$platform;1033" "{$package}"
}

# windows_manifests DIR URL VERSION: writes into DIR, the release folder of
# the version VERSION, the winget manifest (its version, installer and
# default locale files, of the schema winget_schema) and the Scoop manifest
# of the release's Windows files, as published at URL, from the manifest's
# lines on standard input (their names, kinds, architectures and, of a
# ZIP, the program it holds and its architecture in Scoop's word): winget
# takes each MSI, by its product code, and each ZIP as a portable program;
# Scoop each ZIP (scripts/windows-manifests writes them). URL must be http
# or https, the only ones winget's schema takes.
winget_schema=1.12.0
windows_manifests() {
  local dir=$1 url=$2 version=$3 file kind arch rest
  while IFS=$'\t' read -r file kind arch rest; do
    case $kind in
      msi) printf '%s\t%s\t%s\t%s\n' "$file" "$kind" "$arch" "$(msi_product_code "$version" "$arch")" ;;
      zip) printf '%s\t%s\t%s\t%s\t%s\n' "$file" "$kind" "$arch" "$(cut -f 2 <<<"$rest")" "$(windows_words "$arch" SCOOP_ARCHITECTURE)" ;;
      winget | scoop) printf '%s\t%s\t%s\n' "$file" "$kind" "$arch" ;;
    esac
  done | "$(dirname "${BASH_SOURCE[0]}")/windows-manifests" "$dir" "$url" "$version" "$winget_schema" \
    "$windows_publisher" "$windows_description"
}
