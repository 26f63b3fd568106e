# Shared by the scripts: installs the Debian packages a command needs, and says how many
# jobs a build or a test run takes at once.

# ensure_packages PKG...: installs the packages that are missing, saying which.
ensure_packages() {
    local missing=()
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    echo "==> Installing missing packages: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# JOBS in the environment sets how many jobs a script's build (and test.sh's tests) run at
# once: a whole number above 0; unset, the number of processors.
case "${JOBS:-}" in
"") ;;
*[!0-9]* | 0*)
    echo "JOBS must be a whole number above 0, not '$JOBS'" >&2
    exit 2
    ;;
esac
parallel_jobs() {
    if [ -n "${JOBS:-}" ]; then
        echo "$JOBS"
    else
        nproc 2>/dev/null || echo 2
    fi
}
