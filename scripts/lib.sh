# shellcheck shell=bash
# Shell helpers the scripts share; sourced by bash scripts:
#   . "$(dirname "$0")/lib.sh"
#
#   SUDO                     "sudo" when not run as root, else empty
#   require_root_or_sudo WHO fails (naming WHO) when neither root nor sudo is there
#   pkg_installed PKG        true when the Debian package PKG is installed
#   apt_update               apt-get update, once per script run (apt_updated=""
#                            makes the next call update again, after a source change)
#   install_missing PKG...   installs those of the packages that are missing

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
fi
export DEBIAN_FRONTEND=noninteractive
apt_updated=""

require_root_or_sudo() {
  if [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null; then
    echo "$1: installing the package needs root or sudo" >&2
    exit 1
  fi
}

pkg_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

apt_update() {
  [ -n "$apt_updated" ] && return 0
  $SUDO apt-get update -qq
  apt_updated=1
}

install_missing() {
  local missing=() p
  for p in "$@"; do
    pkg_installed "$p" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    apt_update
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}
