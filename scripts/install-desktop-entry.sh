#!/usr/bin/env bash
# Registers the dashboard for the user as the handler of zudodure:// links, so opening such a link
# launches the dashboard or hands the link to the running one.
set -euo pipefail
exe=$1
apps=${XDG_DATA_HOME:-$HOME/.local/share}/applications
mkdir -p "$apps"
cat > "$apps/zudodure-dashboard.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=ZudoduRe Dashboard
Comment=Desktop dashboard for AI agents
Exec=$exe %u
Terminal=false
Categories=Development;
MimeType=x-scheme-handler/zudodure;
ENTRY
update-desktop-database "$apps" 2>/dev/null || true
xdg-mime default zudodure-dashboard.desktop x-scheme-handler/zudodure 2>/dev/null || true
