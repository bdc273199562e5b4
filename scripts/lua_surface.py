"""Shared by scripts/lua-api-doc and scripts/check-lua-surface: runs `tilehaven lua-api --json`."""
import json
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def tilehaven_binary():
    """$TILEHAVEN if set, else the dev build, else the release build."""
    candidates = [os.environ.get("TILEHAVEN", "")] + [
        os.path.join(ROOT, "build", preset, "apps", "tilehaven") for preset in ("dev", "release")]
    for candidate in candidates:
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    sys.exit("no tilehaven executable: build it first (cmake --build --preset dev) or set TILEHAVEN")


def surface():
    """The classes of the registered surface, as `tilehaven lua-api --json` prints them."""
    output = subprocess.run([tilehaven_binary(), "lua-api", "--json"], check=True, capture_output=True, text=True).stdout
    return json.loads(output)["classes"]
