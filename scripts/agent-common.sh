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

# Ends the helper that was started by hand (not by systemd) in the system at
# $1: its process-id file names it, and it is signalled only while that
# process runs the helper's program, so a stale file ends nothing else.
# Waits for it to end: 10 seconds after SIGTERM, then SIGKILL. Fails, with a
# message, when it outlives both.
velmora_stop_helper() {
    velmora_pidfile="$1/run/$velmora_label.pid"
    velmora_program="$1/Library/PrivilegedHelperTools/$velmora_label"
    [ -f "$velmora_pidfile" ] && [ ! -L "$velmora_pidfile" ] || return 0
    velmora_pid=$(head -c 32 "$velmora_pidfile" | tr -cd 0-9)
    [ -n "$velmora_pid" ] && velmora_runs "$velmora_pid" "$velmora_program" || return 0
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
            return 0
        fi
    done
    echo "The helper $velmora_label (process $velmora_pid) did not end; stop it by hand." >&2
    return 1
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
