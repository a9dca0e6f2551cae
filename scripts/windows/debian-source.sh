# Sourced by the Windows build scripts. fetch_debian_source PACKAGE VERSION WORK prints the
# folder of the unpacked Debian source package (VERSION may be empty: the newest). The source
# comes through an apt configuration of our own in WORK/apt, with deb-src entries for the
# suites the system uses, so that the system's own sources stay as they are.
fetch_debian_source() {
    local package=$1 version=$2 work=$3
    local found
    found=$(find "$work" -maxdepth 1 -type d -name "$package-*" | head -n1)
    if [ -n "$found" ]; then
        echo "$found"
        return
    fi
    local apt_dir=$work/apt codename
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    cat >"$apt_dir/sources.list" <<SRC
deb-src http://deb.debian.org/debian $codename main
deb-src http://deb.debian.org/debian $codename-updates main
deb-src http://deb.debian.org/debian-security $codename-security main
SRC
    local opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=/dev/null"
                -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
                -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache="
                -o "APT::Sandbox::User=root")
    [ -n "$(ls "$apt_dir/lists" 2>/dev/null | grep -v partial)" ] || apt-get "${opts[@]}" -qq update >&2
    (cd "$work" && apt-get "${opts[@]}" -qq source "$package${version:+=$version}" >&2)
    find "$work" -maxdepth 1 -type d -name "$package-*" | head -n1
}
