#!/usr/bin/env bash
# Starts the app in a window, or, without a display, on the loopback transport.
set -euo pipefail
bin="${1:-build}/quillmark"
if [ ! -x "$bin" ]; then echo "[run] $bin was not built" >&2; exit 1; fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin"
fi
echo "[run] no display found: serving the page on the loopback transport instead; open the address below in a browser"
exec "$bin" --serve
