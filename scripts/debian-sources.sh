# shellcheck shell=bash
# Debian source packages, fetched as Debian's archives serve them, for the
# release to offer beside the programs that hold their code. Sourced by
# scripts/release.
#
# They come from the archives this machine's apt takes its packages from:
# the lists apt reads (Dir::Etc::sourcelist and sourceparts, as apt-config
# gives them, APT_CONFIG honoured), each "deb" entry taken as a "deb-src"
# one, read into lists and a cache of their own. apt checks every file it
# fetches against the archive's signed index; the system's own apt state is
# neither read nor changed.
# shellcheck disable=SC2034  # refusal, debian_sources_files: read by the caller

# debian_sources_fetch WORK FOLDER NAME=VERSION...: each source package's
# .dsc and the files it names into FOLDER (a file already there with the
# index's hash is not fetched again), apt's state in WORK, its output on
# standard output; the files, a path a line, in debian_sources_files. Fails,
# $refusal saying why in one line, where apt cannot read the archives'
# indexes or they hold no such package.
debian_sources_fetch() {
  local work=$1 folder=$2 list parts file name
  shift 2
  debian_sources_files=()
  rm -rf "$work/sources.list.d"
  mkdir -p "$work/sources.list.d" "$work/lists/partial" "$work/cache/archives/partial" "$folder"
  eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d)"
  for file in ${list:+"$list"} "${parts:-/nonexistent}"/*.list "${parts:-/nonexistent}"/*.sources; do
    [ -f "$file" ] || continue
    name=$work/sources.list.d/${file##*/}
    [ "$file" != "$list" ] || name=$work/sources.list.d/sources.list
    case $file in
      *.sources) sed -E '/^Types:/ { /[[:space:]]deb([[:space:]]|$)/ s/.*/Types: deb-src/ }' "$file" ;;
      *) sed -n -E 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" ;;
    esac >"$name" || { refusal="$file cannot be read"; return 1; }
  done
  # (Each package is asked for at its version, and each file checked against
  # an index Debian signed: how new that index is matters not, so its dates
  # are not checked against this machine's clock, which a reproducibility
  # check moves.)
  local apt=(apt-get -q -o Dir::Etc::sourcelist=/dev/null -o Dir::Etc::sourceparts="$work/sources.list.d"
    -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" -o APT::Sandbox::User="$(id -un)"
    -o Acquire::Languages=none -o Acquire::Check-Valid-Until=false -o Acquire::Check-Date=false)
  "${apt[@]}" update || { refusal="apt could not read the source indexes of this machine's archives"; return 1; }
  (cd "$folder" && "${apt[@]}" source --download-only "$@") ||
    { refusal="apt could not fetch the source packages $*"; return 1; }
  local wanted version dsc
  for wanted in "$@"; do
    version=${wanted#*=}
    dsc=$folder/${wanted%%=*}_${version#*:}.dsc
    [ -f "$dsc" ] || { refusal="apt fetched no ${dsc##*/}"; return 1; }
    debian_sources_files+=("$dsc")
    while read -r file; do
      debian_sources_files+=("$folder/$file")
    done < <(awk '/^Files:/ { take = 1; next } /^[^ ]/ { take = 0 } take && NF == 3 { print $3 }' "$dsc")
  done
}
