#!/usr/bin/env bash
# Installs what the fuzz targets need on top of the normal set-up: clang and its runtime libraries
# (libFuzzer and the sanitizers). Idempotent; run as root to install.
set -euo pipefail
# The fuzz build configures the same project, which needs the normal packages first.
"$(dirname "$0")/setup.sh"
pkgs=(clang libclang-rt-14-dev)
missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "setup-fuzz: missing packages: ${missing[*]} (run as root to install them)" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi
