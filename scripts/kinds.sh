# Sourced by the scripts that start the program with databases and a settings file of their own.
# The kinds come from the program's own table, through tarnwick-db kinds: a new kind needs no
# change here.
#
# read_kinds TARNWICK_DB: fills kind_names, kind_lines and kind_files, one entry a kind: its
# name ("mob"), the line of the settings file that holds its default path, and what a server
# names its file ("mob_db.txt").
read_kinds() {
    kind_names=()
    kind_lines=()
    kind_files=()
    local name line file
    while read -r name line file; do
        kind_names+=("$name")
        kind_lines+=("$line")
        kind_files+=("$file")
    done < <("$1" kinds)
    if [ ${#kind_names[@]} -eq 0 ]; then
        echo "$1 kinds named no kind" >&2
        return 1
    fi
}

# write_settings_file OUT FOLDER [TO_PATH]: after read_kinds, writes the settings file OUT: the
# version marker, then on each kind's line the path of its file in FOLDER; every line ends in
# CR LF. TO_PATH, when given, is a command that turns a path into the form the program reads
# (winpath, for the Windows build under wine).
write_settings_file() {
    local out=$1 folder=$2 to_path=${3:-}
    local -a lines=("#7")
    local k path
    for k in "${!kind_names[@]}"; do
        path=$folder/${kind_files[k]}
        if [ -n "$to_path" ]; then
            path=$("$to_path" "$path")
        fi
        lines[kind_lines[k]]=$path
    done
    printf '%s\r\n' "${lines[@]}" >"$out"
}
