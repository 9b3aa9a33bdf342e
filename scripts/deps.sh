#!/usr/bin/env bash
# Installs the Debian packages that building (and, with "test", testing) needs.
# Packages already present are not fetched again.
set -euo pipefail
packages=(qt6-base-dev qt6-image-formats-plugins libdeflate-dev liblz4-dev zlib1g-dev nettle-dev nlohmann-json3-dev libcli11-dev libssl-dev cmake ninja-build g++ fonts-dejavu-core)
if [ "${1:-}" = test ]; then
  # dexdump and smali are the reference tools the conformance tests compare with.
  packages+=(dexdump libsmali-java)
fi
if [ "${1:-}" = test ] || [ "${1:-}" = fuzz ]; then
  # clang's libFuzzer and sanitizer runtimes for the fuzz target.
  packages+=(clang-14 libclang-rt-14-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
