#!/bin/sh
# Installs the privileged helper com.Quarnix.Velmora.Agent from a build into
# a root (the machine itself by default) and turns on its socket
# activation, or removes it again. Run as root: the helper trusts only
# root-owned anchors and programs.
#
#   scripts/agent-install.sh install|uninstall [--root DIR] [--build DIR] [--menu]
#
# The helper admits only programs set-group-id to the system group
# "velmora": install makes the group, and with --menu also installs the
# build's Velmora Menu under /usr/local with its program root:velmora 2755.
# uninstall leaves the group, as a system group is left: files elsewhere
# may still belong to it, and its id must not pass to a group made later.
#
# A helper started by hand (where systemd does not run) is stopped before
# install replaces its program, as uninstall stops it; where it cannot be
# stopped, or nobody can tell whether it still runs, nothing is installed.
#
# --root DIR installs into the root of another system (an image, a
# container's tree): its units name paths as that system sees them, its
# socket is enabled there through systemctl --root, its group goes into
# DIR/etc/group, and this machine's service manager is left alone.
set -eu

. "$(dirname "$0")/agent-common.sh"

usage() {
    echo "usage: $0 install|uninstall [--root DIR] [--build DIR] [--menu]" >&2
    exit 2
}

[ $# -ge 1 ] || usage
action=$1
shift
root=/
build=$(cd "$(dirname "$0")/.." && pwd)/build
menu=no
while [ $# -gt 0 ]; do
    case $1 in
    --root) [ $# -ge 2 ] || usage; root=$2; shift 2 ;;
    --build) [ $# -ge 2 ] || usage; build=$2; shift 2 ;;
    --menu) menu=yes; shift ;;
    *) usage ;;
    esac
done
root=${root%/}

label=com.Quarnix.Velmora.Agent
group=velmora
tools=$root/usr/lib/velmora/tools
units=$root/etc/systemd/system
menu_prefix=/usr/local
menu_bundle="$menu_prefix/lib/velmora/Velmora Menu.app"
menu_program="$menu_bundle/Contents/MacOS/VelmoraMenu"
installed="/Library/PrivilegedHelperTools/$label
/Library/LaunchDaemons/$label.plist
/etc/velmora/trust-anchor.pub
/usr/share/dbus-1/system.d/com.quarnix.velmora.notifications.conf
/usr/lib/velmora/tools/launchctl
/usr/lib/velmora/tools/mdutil
/usr/lib/velmora/tools/networksetup
/usr/lib/velmora/tools/lipo
/usr/lib/velmora/tools/sfltool
$menu_prefix/share/applications/com.Quarnix.VelmoraMenu.desktop
$menu_prefix/share/icons/hicolor/scalable/apps/com.Quarnix.VelmoraMenu.svg"

# The group's id in the root's own group list; empty when it has none.
group_id() {
    velmora_group_id "$root" "$group"
}

# Makes the group when missing and fails, saying why, when the root has no
# usable one: the helper would refuse every caller.
make_group() {
    velmora_refuse_unusable_group_entry "$root" "$group" || exit 1
    if [ -z "$(group_id)" ]; then
        if [ -z "$root" ]; then
            if command -v addgroup >/dev/null 2>&1; then
                addgroup --system --quiet "$group"
            else
                groupadd --system "$group"
            fi
        elif [ -f "$root/etc/group" ]; then
            groupadd --system --prefix "$root" "$group"
        else
            echo "$root has no etc/group: nothing was installed. Make the system group $group there first; the helper admits no caller without it." >&2
            exit 1
        fi
    fi
    velmora_refuse_group_with_holders "$root" "$group" || exit 1
    if [ -z "$(group_id)" ]; then
        echo "The group $group could not be made in ${root:-/}: nothing was installed; the helper admits no caller without it." >&2
        exit 1
    fi
}

# The folders on the way to the installed files that the root does not have
# yet: uninstall takes them away again once they are empty.
record=/usr/lib/velmora/installed-folders
missing_folders() {
    for file in $installed_paths; do
        folder=$(dirname "$file")
        while [ "$folder" != / ] && [ ! -e "$root$folder" ]; do
            echo "$folder"
            folder=$(dirname "$folder")
        done
    done
}

# Everything install writes, for the folders it makes (names have no blanks
# but the menu bundle's, which is listed by its folder).
installed_paths="$(echo "$installed" | tr '\n' ' ') /etc/systemd/system/$label.socket
/etc/systemd/system/sockets.target.wants/$label.socket $menu_prefix/lib/velmora/bundle"

case $action in
install)
    make_group
    # A helper started by hand goes before its program is replaced: left
    # running, it would serve on from the deleted file and keep the new one
    # off its socket.
    if ! velmora_stop_helper "$root"; then
        echo "Nothing was installed: the running helper must end before its program is replaced." >&2
        exit 1
    fi
    made=$(missing_folders)
    cmake --install "$build" --component Agent --prefix "${root:-/}"
    { cat "$root$record" 2>/dev/null || true; [ -z "$made" ] || echo "$made"; } | sort -u >"$root$record.new"
    mv -f "$root$record.new" "$root$record"
    if [ "$menu" = yes ]; then
        ZR_MENU_INSTALL_PREFIX=$menu_prefix cmake --install "$build" --component Menu --prefix "$root$menu_prefix"
        # The kernel grants the group only to a program it starts untraced
        # from a root-owned file that nobody else can change.
        chown -R root:root "$root$menu_bundle"
        chown "root:$(group_id)" "$root$menu_program"
        chmod 2755 "$root$menu_program"
    fi
    if [ -n "$root" ]; then
        # The units as the system in the root sees them: its own program and
        # its own /run, the way the package ships them.
        env -u ZR_PLATFORM_ROOT "$build/packaging/velmora-units" "$root/Library/LaunchDaemons/$label.plist" "$units"
        if command -v systemctl >/dev/null 2>&1; then
            systemctl --root="$root" --quiet enable "$label.socket"
            echo "Installed into $root; its socket is enabled there and starts with that system. This machine's service manager was left alone."
        else
            echo "Installed into $root; systemctl is not installed here, so enable $label.socket in that system." >&2
        fi
        if [ -n "$velmora_stopped" ]; then
            velmora_say_how_to_start "The helper that ran from $root by hand (process $velmora_stopped) was stopped before its program was replaced; nothing starts it again before that system's systemd does. To start it by hand, run in that system as root:" \
                "$(env -u ZR_PLATFORM_ROOT "$build/packaging/velmora-units" --start-command "$root/Library/LaunchDaemons/$label.plist")"
        fi
    elif [ -d /run/systemd/system ]; then
        # Writes the socket and service units and enables and starts the socket.
        ZR_PLATFORM_ROOT=/ "$tools/launchctl" load -w "/Library/LaunchDaemons/$label.plist"
        if [ -n "$velmora_stopped" ]; then
            echo "The helper started by hand (process $velmora_stopped) was stopped before its program was replaced; its socket starts the new one on the first connection."
        fi
    else
        # No service manager to start the helper on demand: launchctl writes
        # the units and says how to start the helper the way they would.
        if ! ZR_PLATFORM_ROOT=/ "$tools/launchctl" load -w "/Library/LaunchDaemons/$label.plist"; then
            echo "The helper is installed but not running${velmora_stopped:+ (the one that ran, process $velmora_stopped, was stopped before its program was replaced)}: systemd is not this machine's first process. Start it with the command above, as root." >&2
            exit 1
        fi
    fi
    ;;
uninstall)
    status=0
    # A helper started by hand (where systemd does not run) goes first, with
    # its program still there to be recognised by.
    velmora_stop_helper "$root" || status=1
    if [ -n "$root" ]; then
        if command -v systemctl >/dev/null 2>&1; then
            systemctl --root="$root" --quiet disable "$label.socket" "$label.service" 2>/dev/null || true
        fi
        rm -f "$units/$label.socket" "$units/$label.service"
    elif [ -x "$tools/launchctl" ]; then
        # Stops the job and removes its units; a job that is not loaded
        # (113) is what uninstalling wants, and says nothing.
        if ! said=$(ZR_PLATFORM_ROOT=/ "$tools/launchctl" bootout system "$label" 2>&1); then
            case $said in
            *"Could not find specified service"*) ;;
            *) echo "$said" >&2; status=1 ;;
            esac
        fi
    fi
    velmora_remove_socket "$root"
    echo "$installed" | while read -r file; do
        rm -f "$root$file"
    done
    rm -rf "$root$menu_bundle"
    # Folders the install made; a folder that holds anything else stays.
    made=$(cat "$root$record" 2>/dev/null || true)
    rm -f "$root$record"
    for folder in $(echo "$made" | sort -r) /usr/lib/velmora/tools /usr/lib/velmora /etc/velmora \
        /Library/PrivilegedHelperTools /Library/LaunchDaemons /Library $menu_prefix/lib/velmora; do
        rmdir "$root$folder" 2>/dev/null || true
    done
    exit $status
    ;;
*) usage ;;
esac
