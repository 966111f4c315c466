# The targets, as their toolchain files say them (scripts/toolchains.sh:
# toolchain_facts, cross_targets), for the cases that run the project's
# scripts or release for some of them. Sourced by those scripts.

# shellcheck shell=bash
# shellcheck source=scripts/toolchains.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/toolchains.sh"
