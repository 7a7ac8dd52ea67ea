#!/bin/sh
# The start of a portable talvo file: the clerk copies this one file into the stick's payroll
# folder and starts it. The program and the libraries it needs follow this script as a gzip'd tar;
# they are unpacked once into a per-user cache folder named after their content and started
# from there on every later start. The program still works on the folder this file lies in.
# Only POSIX sh and the base system's tools (tar, gzip, df, mktemp, readlink) are used.
program=@PROGRAM@
content=@CONTENT@
payload_line=@PAYLOAD_LINE@
unpacked_kib=@UNPACKED_KIB@

# What the clerk sees when the file cannot start: the terminal's error stream always, and a
# window or notification through what the desktop has when nobody reads a terminal (a double
# click in the file manager). xmessage cannot draw Chinese: it gets the English text.
fail() { # CHINESE ENGLISH
    printf '%s\n' "talvo 无法启动：$1" >&2
    if [ ! -t 2 ]; then
        if command -v zenity >/dev/null 2>&1; then
            zenity --error --title=talvo --no-wrap --text="talvo 无法启动：$1" 2>/dev/null
        elif command -v kdialog >/dev/null 2>&1; then
            kdialog --title talvo --error "talvo 无法启动：$1" 2>/dev/null
        elif command -v notify-send >/dev/null 2>&1; then
            notify-send -u critical "talvo 无法启动" "$1" 2>/dev/null
        elif command -v xmessage >/dev/null 2>&1; then
            xmessage -center "talvo cannot start:
$2" 2>/dev/null
        fi
    fi
    exit 1
}

self=$(readlink -f -- "$0") || fail "找不到本文件自己的位置（$0）" "cannot find where this file is ($0)"
[ -n "${HOME:-}" ] || [ -n "${XDG_CACHE_HOME:-}" ] || fail "没有用户主目录（HOME 未设置）" "no home folder (HOME is not set)"
cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/talvo"
cache="$cache_root/$content"

# Unpacks into a private folder and renames it into place only when complete: an interrupted
# start, a full disk or a second start at the same moment never leaves a half folder in use.
unpack() {
    mkdir -p -- "$cache_root" 2>/dev/null || fail "无法创建缓存目录 $cache_root" "cannot create the cache folder $cache_root"
    free_kib=$(df -Pk -- "$cache_root" 2>/dev/null | awk 'NR == 2 { print $4 }')
    if [ -n "$free_kib" ] && [ "$free_kib" -lt "$unpacked_kib" ]; then
        need=$((unpacked_kib / 1024 + 1)) left=$((free_kib / 1024))
        fail "缓存目录 $cache_root 所在磁盘空间不足：需要 $need MB，只剩 $left MB" \
            "not enough room for the cache folder
$cache_root:
$need MB needed, $left MB free"
    fi
    staging=$(mktemp -d -- "$cache.XXXXXX" 2>/dev/null) || fail "无法在 $cache_root 中创建目录" "cannot create a folder in $cache_root"
    if ! tail -n +"$payload_line" -- "$self" | tar -xzf - -C "$staging" 2>"$staging.err"; then
        reason=$(tail -n 3 -- "$staging.err" 2>/dev/null)
        rm -rf -- "$staging" "$staging.err"
        fail "解包失败（文件可能不完整，请重新复制）：$self
$reason" "cannot unpack
$self
(copy it again, it may be incomplete):
$reason"
    fi
    rm -f -- "$staging.err"
    if ! mv -T -- "$staging" "$cache" 2>/dev/null; then
        rm -rf -- "$staging"  # another start unpacked the same content first
        [ -x "$cache/bin/$program" ] || fail "无法把程序放入 $cache" "cannot put the program into $cache"
    fi
}
[ -x "$cache/bin/$program" ] || unpack

export TALVO_PROGRAM_FILE="$self"

if [ "$program" != talvo ]; then
    exec "$cache/bin/$program" "$@"
fi

# The window program: said plainly when there is no screen, and watched for a start that dies
# before its window (a library or plugin the desktop lacks).
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
    fail "没有图形界面（未找到 X 服务器，DISPLAY 未设置）。命令行请用 talvo-cli。" \
        "no X server (DISPLAY is not set); use talvo-cli in a terminal"
fi
# The bundled CJK font is added to the desktop's own fonts, never in place of them.
export FONTCONFIG_FILE="$cache/fonts/fonts.conf"
log="$cache_root/talvo-start.log"
if [ -t 2 ]; then
    "$cache/bin/talvo" "$@" &
else
    "$cache/bin/talvo" "$@" 2>"$log" &
fi
pid=$!
trap 'kill -TERM "$pid" 2>/dev/null' TERM HUP INT
while :; do
    wait "$pid"
    status=$?
    kill -0 "$pid" 2>/dev/null || break # only a signal to this script ended the wait
done
case $status in
127 | 134)
    if [ -t 2 ]; then
        fail "程序异常退出（状态 $status），原因见上面的信息" \
            "the program stopped (status $status); the reason is printed above"
    fi
    reason=$(tail -n 5 -- "$log" 2>/dev/null)
    fail "程序异常退出（状态 $status）：
$reason" "the program stopped (status $status):
$reason"
    ;;
esac
exit "$status"
