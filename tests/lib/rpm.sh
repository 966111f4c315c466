# rpm's database in the build: every rpm a case runs keeps it in the build's
# home (the harness's), never in the system's, where Debian 13's rpm would
# otherwise keep it (/var/lib/rpm). Cases run at once share the home: rpm's
# settings are put in place whole, by a rename, so that no rpm of another
# case reads them half written and takes the system's database. And the
# words that run rpm as root into a root folder of the case's: as they are
# for root, and for another user as the root of a user namespace of their
# own, who owns the folder's files (Debian 13's rpm enters the root it
# installs into whoever runs it). Sourced by the scripts whose cases run
# rpm.

# shellcheck shell=bash disable=SC2154,SC2034  # entering: tests/lib.sh's; rpm_as_root: read by the suites

rpm_database_in_build() {
  local macros="%_dbpath $HOME/.rpmdb"$'\n' current
  read_whole current "$HOME/.rpmmacros"
  if [ "$current" != "$macros" ]; then
    printf '%s' "$macros" >"$HOME/.rpmmacros.$$"
    mv -f "$HOME/.rpmmacros.$$" "$HOME/.rpmmacros"
  fi
}
entering+=(rpm_database_in_build)

rpm_as_root=()
[ "$(id -u)" -eq 0 ] || rpm_as_root=(unshare --user --map-root-user)
