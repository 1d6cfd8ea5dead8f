# shellcheck shell=bash
# Sourced by the scripts that write what a release ships, so that one commit
# gives the same bytes whoever builds it, in whatever folder, at whatever
# time: SOURCE_DATE_EPOCH (the last commit's time unless set) stands for
# every time stamp, as Debian's reproducible builds have it; modes do not
# follow the builder's umask; zip's local times are taken in UTC.
umask 022
export TZ=UTC
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) || {
        echo "not a git checkout: set SOURCE_DATE_EPOCH to the release's time" >&2
        exit 1
    }
    export SOURCE_DATE_EPOCH
fi

# zip_folder DIR ZIP: every file under DIR into ZIP (replaced), by name in
# sorted order, each dated SOURCE_DATE_EPOCH and readable by all, with no
# directory entries and no extra fields (owner, exact times).
zip_folder() {
    local dir=$1 zip
    zip=$(realpath -m "$2")
    rm -f "$zip"
    find "$dir" -type d -exec chmod 755 {} + -o -type f -exec chmod 644 {} +
    find "$dir" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    (cd "$dir" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | zip -q -X -D "$zip" -@)
}
