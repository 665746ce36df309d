#!/usr/bin/env bash
# Installs the Debian packages the project needs, and nothing when all are present.
set -euo pipefail

packages=(
  # build
  cmake ninja-build ccache g++ pkg-config
  # tests, benchmarks and fuzzers
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev nlohmann-json3-dev
  # Negotiate: GSSAPI with the NTLM mechanism; another NTLM implementation, for the tests alone
  libkrb5-dev gss-ntlmssp gss-ntlmssp-dev python3-impacket
  # the platform's local time
  tzdata
  # the reference service and the emulator
  libsqlite3-dev libedit-dev shared-mime-info
  # images: decoders and writers (libjpeg-dev is libjpeg-turbo), the desktop's loaders for GIF,
  # BMP, TIFF, ICO and WebP, and its icon theme
  libpng-dev libjpeg-dev libgif-dev libgdk-pixbuf-2.0-dev webp-pixbuf-loader adwaita-icon-theme
  # every program's command line, and the manual pages made from its --help
  libcli11-dev help2man
  # the wire inspector: packet captures and their TCP streams
  libpcap-dev libtins-dev
  # the web view: its HTTP server, and the browser its tests drive (Chromium through its
  # driver, from Debian's Python)
  libcpp-httplib-dev chromium chromium-driver python3-selenium
  # the independent WCF peer
  mono-mcs mono-runtime libmono-system-servicemodel4.0a-cil libmono-system-runtime-serialization4.0-cil
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
((${#missing[@]} == 0)) && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
((EUID == 0)) || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
