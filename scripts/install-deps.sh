#!/usr/bin/env bash
# Installs the Debian packages the project needs. Idempotent and quiet when all is there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache
    qt6-base-dev qt6-multimedia-dev
    libespeak-ng-dev espeak-ng-data flite1-dev
    libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us
    libcrypto++-dev libicu-dev zlib1g-dev libbz2-dev
    libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev
    fonts-dejavu-core
    xvfb xauth xclip sox imagemagick
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
