#!/usr/bin/env bash
# Installs what is missing, builds Tarnwick and starts it.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)"

# On a first start, point the settings file at the sample databases.
config="${XDG_CONFIG_HOME:-$HOME/.config}"
if [ ! -e "$config/TWK.cfg" ] && [ -d samples ]; then
    . scripts/kinds.sh
    read_kinds build/tools/tarnwick-db
    mkdir -p "$config"
    write_settings_file "$config/TWK.cfg" "$PWD/samples"
fi
exec ./build/app/tarnwick
