#!/bin/sh
# talvo from the package: the window program works on one payroll folder, which for a copy on
# the stick is the folder it lies in. Installed, it lies in /usr/lib/talvo, so this launcher
# names the folder for it: the one given (the desktop passes a folder dropped on the icon), else
# the current folder when it holds zod.mdb, else the one the clerk picks in a dialog.
folder=${1:-}
if [ -z "$folder" ] && [ -f zod.mdb ]; then
    folder=$PWD
fi
if [ -z "$folder" ]; then
    if command -v zenity >/dev/null 2>&1; then
        folder=$(zenity --file-selection --directory --title="选择U盘上的工资目录" 2>/dev/null) || exit 3
    elif command -v kdialog >/dev/null 2>&1; then
        folder=$(kdialog --title "选择U盘上的工资目录" --getexistingdirectory "$HOME" 2>/dev/null) || exit 3
    fi
fi
# Without a folder the program runs where it lies and says where zod.mdb belongs.
if [ -n "$folder" ]; then
    export TALVO_PROGRAM_FILE="$folder/talvo"
fi
exec /usr/lib/talvo/talvo
