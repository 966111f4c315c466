# rpm's database in the case's home (the harness's): every rpm a case runs
# keeps it there, never in the system's, where Debian 13's rpm would
# otherwise keep it (/var/lib/rpm). And the words that run rpm as root into
# a root folder of the case's: as they are for root, and for another user as
# the root of a user namespace of their own, who owns the folder's files
# (Debian 13's rpm enters the root it installs into whoever runs it).
# Sourced by the scripts whose cases run rpm.

# shellcheck shell=bash disable=SC2154,SC2034  # entering: tests/lib.sh's; rpm_as_root: read by the suites

rpm_database_in_build() { echo "%_dbpath $HOME/.rpmdb" >"$HOME/.rpmmacros"; }
entering+=(rpm_database_in_build)

rpm_as_root=()
[ "$(id -u)" -eq 0 ] || rpm_as_root=(unshare --user --map-root-user)
