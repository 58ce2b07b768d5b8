#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
# Until the trainer's windows exist, show the engine at work on a fresh database file.
demo=$(mktemp -d)/demo.abs
build/bin/vkdb create "$demo"
build/bin/vkdb info "$demo"
