#!/bin/sh
# Installs the privileged helper com.Quarnix.Velmora.Agent from a build into
# a platform root (the machine itself by default) and turns on its socket
# activation, or removes it again. Run as root: the helper trusts only
# root-owned anchors and programs.
#
#   scripts/agent-install.sh install|uninstall [--root DIR] [--build DIR]
set -eu

usage() {
    echo "usage: $0 install|uninstall [--root DIR] [--build DIR]" >&2
    exit 2
}

[ $# -ge 1 ] || usage
action=$1
shift
root=/
build=$(cd "$(dirname "$0")/.." && pwd)/build
while [ $# -gt 0 ]; do
    case $1 in
    --root) [ $# -ge 2 ] || usage; root=$2; shift 2 ;;
    --build) [ $# -ge 2 ] || usage; build=$2; shift 2 ;;
    *) usage ;;
    esac
done
root=${root%/}

label=com.Quarnix.Velmora.Agent
tools=$root/usr/lib/velmora/tools
installed="/Library/PrivilegedHelperTools/$label
/Library/LaunchDaemons/$label.plist
/etc/velmora/trust-anchor.pub
/usr/share/dbus-1/system.d/com.quarnix.velmora.notifications.conf
/usr/lib/velmora/tools/launchctl
/usr/lib/velmora/tools/mdutil
/usr/lib/velmora/tools/networksetup
/usr/lib/velmora/tools/lipo
/usr/lib/velmora/tools/sfltool"

case $action in
install)
    cmake --install "$build" --component Agent --prefix "${root:-/}"
    # Writes the socket and service units and enables the socket.
    ZR_PLATFORM_ROOT="${root:-/}" "$tools/launchctl" load -w "$root/Library/LaunchDaemons/$label.plist"
    ;;
uninstall)
    # Stops the job and removes its units; a job that is not loaded is no error.
    if [ -x "$tools/launchctl" ]; then
        ZR_PLATFORM_ROOT="${root:-/}" "$tools/launchctl" bootout system "$label" || true
    fi
    echo "$installed" | while read -r file; do
        rm -f "$root$file"
    done
    # Folders the install made; a folder that holds anything else stays.
    for folder in /usr/lib/velmora/tools /usr/lib/velmora /etc/velmora \
        /Library/PrivilegedHelperTools /Library/LaunchDaemons /Library; do
        rmdir "$root$folder" 2>/dev/null || true
    done
    ;;
*) usage ;;
esac
