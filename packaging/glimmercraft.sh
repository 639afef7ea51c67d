#!/bin/sh
# Starts the Glimmercraft console from a folder of the user's own.
#
# The console keeps its settings (glimmercraft.ini), data file, self-test log and trace beside
# its executable, and a system folder is not writable. So each user gets a folder,
# ${XDG_DATA_HOME:-$HOME/.local/share}/glimmercraft, holding a copy of the installed console,
# refreshed whenever the installed one differs (after an upgrade), and that copy is run.
set -u

me=glimmercraft

# The installed console lies beside this launcher's own install tree (bin/../lib/glimmercraft),
# so the launcher serves any install prefix without a path written into it.
self=$(readlink -f -- "$0" 2>/dev/null) || self=$0
prefix=$(dirname -- "$(dirname -- "$self")")
installed=$prefix/lib/glimmercraft/glimmercraft

if [ ! -f "$installed" ]; then
    echo "$me: the console is not installed: $installed is missing" >&2
    exit 1
fi

# A relative or empty XDG_DATA_HOME is not valid and is ignored, as the XDG base directory
# rules say.
case ${XDG_DATA_HOME:-} in
    /*) data_home=$XDG_DATA_HOME ;;
    *)
        if [ -z "${HOME:-}" ]; then
            echo "$me: neither XDG_DATA_HOME nor HOME is set; cannot choose a folder for the console's files" >&2
            exit 1
        fi
        data_home=$HOME/.local/share
        ;;
esac
folder=$data_home/glimmercraft

if ! mkdir -p -- "$folder" 2>/dev/null || [ ! -d "$folder" ] || [ ! -w "$folder" ]; then
    echo "$me: cannot create the folder $folder, or cannot write to it;" \
         "the console keeps its settings, data file, log and trace there" >&2
    exit 1
fi

copy=$folder/glimmercraft
if ! cmp -s -- "$installed" "$copy"; then
    # Copied under a temporary name and renamed into place: a console still running from the
    # old copy keeps its file, and an interrupted copy never leaves a half-written executable.
    tmp=$folder/.glimmercraft.new.$$
    if ! cp -- "$installed" "$tmp" 2>/dev/null || ! chmod 755 -- "$tmp" || ! mv -f -- "$tmp" "$copy"; then
        rm -f -- "$tmp"
        echo "$me: cannot copy the console from $installed to $copy" >&2
        exit 1
    fi
fi

exec "$copy" "$@"
