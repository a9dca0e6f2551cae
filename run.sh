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
    mkdir -p "$config"
    printf '#7\r\n%s\r\n%s\r\n%s\r\n' "$PWD/samples/item_db.txt" "$PWD/samples/mob_db.txt" \
        "$PWD/samples/mob_skill_db.txt" > "$config/TWK.cfg"
fi
exec ./build/app/tarnwick
