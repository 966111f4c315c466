# The targets, as their toolchain files say them (scripts/toolchains.sh), for
# the properties and cases of the scripts that take a case for each target.
# Sourced by those scripts.

# shellcheck shell=bash
# shellcheck source=scripts/toolchains.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/toolchains.sh"

# The architectures of the targets of the family $1 (linux or windows), this
# machine's own among them, with commas between them: "amd64,arm64,..."; with
# `rpm`, the Linux ones that have an RPM.
toolchain_archs() {
  toolchain_facts "$1" CROSS_RPM_ARCH |
    awk -F '\t' -v family="$1" -v rpm="${2-}" 'rpm == "" || $2 != "" { sub("^" family "-", "", $1); print $1 }' |
    paste -s -d ,
}
