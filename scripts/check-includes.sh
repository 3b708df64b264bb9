#!/usr/bin/env bash
# The folders of src/ include one another in one direction only:
#   platform  <-  form  <-  update, shell, window (never each other)
#   platform  <-  platform/win32, whose main.cpp alone also includes form
# Prints every include that breaks this and exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/../src"
rank() {
    case $1 in
        platform) echo 0 ;;
        form) echo 1 ;;
        update | shell | window) echo 2 ;;
        platform/win32) echo 3 ;;
        *) echo unknown ;;
    esac
}
bad=0
while IFS=: read -r file _ line; do
    from=$(dirname "$file")
    target=$(sed -E 's/.*#include "([^"]*)".*/\1/' <<<"$line")
    to=$(dirname "$target")
    [ "$to" = . ] || [ "$to" = "$from" ] && continue
    rf=$(rank "$from") rt=$(rank "$to")
    ok=0
    if [ "$rf" = unknown ] || [ "$rt" = unknown ]; then ok=0
    elif [ "$from" = platform/win32 ]; then
        [ "$to" = platform ] && ok=1
        [ "$to" = form ] && [ "$(basename "$file")" = main.cpp ] && ok=1
    elif [ "$rt" -lt "$rf" ]; then ok=1
    fi
    if [ $ok = 0 ]; then
        echo "src/$file includes $target: $from may not include from $to" >&2
        bad=1
    fi
done < <(grep -rn '#include "' --include=*.h --include=*.cpp . | sed 's#^\./##')
[ $bad = 0 ] && echo "includes between folders: one direction only, the platform free of Form1"
exit $bad
