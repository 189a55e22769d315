#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the demo need.
# Idempotent: nothing is fetched when everything is present.
set -euo pipefail

packages=(
  # build
  cmake g++ make ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libcurl4-openssl-dev nlohmann-json3-dev
  libbrotli-dev libicu-dev libssl-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  xvfb xauth xdotool x11-utils openbox dbus dbus-x11 imagemagick osslsigncode openssl
  # the accessibility bus, through which the end-to-end tests read what a window shows
  at-spi2-core libatspi2.0-dev
  # a Chinese sans-serif font, so that the pages' Chinese texts show as text on
  # a fresh machine rather than as empty boxes (the smallest that covers them)
  fonts-wqy-microhei
  # gio and gdbus: the end-to-end tests open addresses and call D-Bus through them
  libglib2.0-bin libx11-dev
  ca-certificates
  # the signature check's tests: a real installer, a faked clock, real signed images
  nsis faketime grub-efi-amd64-signed
  # syntax check of the page scripts
  nodejs
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "run as root to install the missing packages" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
