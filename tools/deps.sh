#!/usr/bin/env bash
# Installs what the build, the app and the tests need and is missing.
# Debian packages are checked with dpkg first so a warm machine skips apt entirely.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  libsqlite3-dev sqlite3 nlohmann-json3-dev libfmt-dev libhowardhinnant-date-dev tzdata
  libzip-dev libcurl4-openssl-dev libsodium-dev uuid-dev libgumbo-dev libfreexl-dev
  libpugixml-dev libbrotli-dev libicu-dev libgtk-3-dev libwebkit2gtk-4.1-dev
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth chromium nodejs npm python3
  openssl minisign ca-certificates
)

# `tools/deps.sh fuzz` adds the clang that builds the libFuzzer targets (clang 14 cannot compile
# libstdc++'s std::expected); everyday builds and tests do not need it.
if [ "${1:-}" = "fuzz" ]; then
  PACKAGES+=(clang-16 libclang-rt-16-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  # nodejs/npm may come from elsewhere on a developer machine; a working binary is enough.
  case "$p" in
    nodejs) command -v node >/dev/null 2>&1 && continue ;;
    npm) command -v npm >/dev/null 2>&1 && continue ;;
  esac
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "[deps] installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Page packages: install only when the lock file changed since the last install.
if [ -f frontend/package-lock.json ]; then
  stamp=frontend/node_modules/.quillmark-lock
  if [ ! -f "$stamp" ] || ! cmp -s frontend/package-lock.json "$stamp"; then
    echo "[deps] npm ci"
    (cd frontend && npm ci --no-audit --no-fund --loglevel=error)
    cp frontend/package-lock.json "$stamp"
  fi
fi
