#!/usr/bin/env bash
# Installs the build into a scratch folder and checks what a desktop needs: the program, a valid
# desktop entry named after the application identifier, and its icon in the hicolor theme.
set -euo pipefail
build_dir=$1
app_id=ir.talvo.desktop.skyfold
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

DESTDIR="$root" cmake --install "$build_dir" --prefix /usr >/dev/null
test -x "$root/usr/bin/talvo-skyfold" || { echo "program not installed"; exit 1; }
# The web-process extension lies in a folder of its own below the library folder.
module=$(find "$root/usr" -path '*/web-extensions/libdesk-webext.so' -print -quit)
test -n "$module" || { echo "web-process extension not installed"; exit 1; }
test "$(find "$(dirname "$module")" -type f | wc -l)" -eq 1 || { echo "extension folder holds more"; exit 1; }
entry="$root/usr/share/applications/$app_id.desktop"
desktop-file-validate "$entry"
grep -qx "StartupWMClass=$app_id" "$entry" || { echo "window class does not match"; exit 1; }
grep -qx "Icon=$app_id" "$entry" || { echo "icon name does not match"; exit 1; }
for size in 32x32 128x128 256x256 512x512; do
    test -s "$root/usr/share/icons/hicolor/$size/apps/$app_id.png" || { echo "no $size icon"; exit 1; }
done
echo "installed layout is complete"
