# Shell functions that the package's maintainer scripts and
# scripts/agent-install.sh share (the package's scripts have them pasted in
# when the build makes them). Each takes the root of the system it acts on
# as its first argument: empty for this machine, else the folder that holds
# the other system (dpkg --root, agent-install.sh --root).

velmora_label=com.Quarnix.Velmora.Agent

# Whether process $1 runs the program $2: /proc names the file it started
# from, with " (deleted)" once that file was removed or replaced. A process
# that has ended (a zombie included) runs nothing.
velmora_runs() {
    velmora_exe=$(readlink "/proc/$1/exe" 2>/dev/null) || return 1
    [ "$velmora_exe" = "$2" ] || [ "$velmora_exe" = "$2 (deleted)" ]
}

# Whether this system's processes can be looked at: without /proc (a chroot
# that has none) no process shows, running or not.
velmora_can_look() {
    readlink /proc/self/exe >/dev/null 2>&1
}

# Ends the helper that was started by hand (not by systemd) in the system at
# $1: its process-id file names it, and it is signalled only while that
# process runs the helper's program, so a stale file ends nothing else.
# Waits for it to end: 10 seconds after SIGTERM, then SIGKILL. Fails, with a
# message, when it outlives both, and when it cannot tell whether the
# process still runs (no /proc to look in, as in a chroot): a stop that
# could not look has stopped nothing. Sets velmora_stopped to the process it
# ended, empty when it ended none.
velmora_stop_helper() {
    velmora_stopped=
    velmora_pidfile="$1/run/$velmora_label.pid"
    velmora_program="$1/Library/PrivilegedHelperTools/$velmora_label"
    [ -f "$velmora_pidfile" ] && [ ! -L "$velmora_pidfile" ] || return 0
    velmora_pid=$(head -c 32 "$velmora_pidfile" | tr -cd 0-9)
    [ -n "$velmora_pid" ] || return 0
    if ! velmora_can_look; then
        echo "Cannot tell whether the helper $velmora_label still runs as process $velmora_pid, which $velmora_pidfile names: /proc cannot be read here. Stop it where it runs (or, if it no longer runs, delete that file), then try again." >&2
        return 1
    fi
    velmora_runs "$velmora_pid" "$velmora_program" || return 0
    for velmora_signal in TERM KILL; do
        kill -s "$velmora_signal" "$velmora_pid" 2>/dev/null || true
        velmora_wait=0
        while velmora_runs "$velmora_pid" "$velmora_program"; do
            [ "$velmora_wait" -lt 100 ] || break
            sleep 0.1
            velmora_wait=$((velmora_wait + 1))
        done
        if ! velmora_runs "$velmora_pid" "$velmora_program"; then
            # Killed, it could not remove the file itself.
            if [ "$(head -c 32 "$velmora_pidfile" 2>/dev/null | tr -cd 0-9)" = "$velmora_pid" ]; then
                rm -f "$velmora_pidfile"
            fi
            velmora_stopped=$velmora_pid
            return 0
        fi
    done
    echo "The helper $velmora_label (process $velmora_pid) did not end; stop it by hand." >&2
    return 1
}

# Removes the helper's socket in the system at $1, the lock its listeners
# take and the folders they were made in, once those are empty; the helper
# makes them again when it starts. A socket that a process still holds (or
# where no process can be looked at) stays, and the message says so.
velmora_remove_socket() {
    velmora_socket="$1/run/velmora/xpc/$velmora_label.sock"
    if [ -e "$velmora_socket" ] && { ! velmora_can_look || ! command -v fuser >/dev/null 2>&1 ||
        fuser -s "$velmora_socket" 2>/dev/null; }; then
        echo "$velmora_socket is left where it is: a process may still listen on it." >&2
        return 0
    fi
    rm -f "$velmora_socket" "$velmora_socket.lock"
    rmdir "$1/run/velmora/xpc" "$1/run/velmora" 2>/dev/null || true
}

# Says $1, a sentence that ends in how to start the helper, then the
# command $2 that starts it by hand as its unit would (launchctl's).
velmora_say_how_to_start() {
    printf '%s\n  %s\n' "$1" "$2" >&2
}

# The id of group $2 in the system at $1; empty when it has no such group or
# its group file cannot be read.
velmora_group_id() {
    if [ -z "$1" ]; then
        getent group "$2" | cut -d: -f3
    else
        sed -n "s/^$2:[^:]*:\([0-9]*\):.*/\1/p" "$1/etc/group" 2>/dev/null | head -n 1
    fi
}

# Fails, with a message, when the group file of the system at $1 has a line
# for group $2 that gives it no usable id (none, not a number, or the root
# group's 0). Called before anything changes: making the group then would
# add a second line of that name, which the tools that read the file take
# in ways of their own.
velmora_refuse_unusable_group_entry() {
    velmora_entry=$(grep -E "^$2(:|\$)" "$1/etc/group" 2>/dev/null | head -n 1) || true
    [ -n "$velmora_entry" ] || return 0
    velmora_listed_id=$(echo "$velmora_entry" | cut -d: -f3)
    case $velmora_listed_id in
    '' | *[!0-9]*) ;;
    *) [ "$velmora_listed_id" -eq 0 ] || return 0 ;;
    esac
    echo "The line \"$velmora_entry\" in $1/etc/group gives the group $2 no usable id: nothing was changed. Correct that line, or delete it to have a system group made, then try again." >&2
    return 1
}

# The users of the system at $1 who hold group $2 without a set-group-id
# program: its listed members and those whose own group it is. Empty when
# none (or no such group).
velmora_group_holders() {
    velmora_gid=$(velmora_group_id "$1" "$2")
    [ -n "$velmora_gid" ] || return 0
    if [ -z "$1" ]; then
        { getent group "$2" | cut -d: -f4 | tr , '\n'
          getent passwd | awk -F: -v gid="$velmora_gid" '$4 == gid { print $1 }'; } | sed '/^$/d' | sort -u | tr '\n' ' '
    else
        { sed -n "s/^$2:[^:]*:[0-9]*:\(.*\)$/\1/p" "$1/etc/group" 2>/dev/null | tr , '\n'
          awk -F: -v gid="$velmora_gid" '$4 == gid { print $1 }' "$1/etc/passwd" 2>/dev/null; } |
            sed '/^$/d' | sort -u | tr '\n' ' '
    fi
}

# Fails, with a message, when group $2 of the system at $1 has holders: the
# helper admits a program by that group only because the kernel gave it to
# the program's set-group-id run, and a holder could run a traced copy with
# it.
velmora_refuse_group_with_holders() {
    velmora_holders=$(velmora_group_holders "$1" "$2")
    [ -n "$velmora_holders" ] || return 0
    echo "The group $2 has members (${velmora_holders% }): the helper admits programs by that group, and a member could run a copy of one under a tracer with it. Take them out of it (gpasswd -d USER $2; a user whose own group it is needs another one), then try again." >&2
    return 1
}
