# Shared by the whole-program benchmarks; sourced, not run.
#   BUILD       build folder with wattwacht, wwsim and the harnesses
#   BENCH_TMP   a scratch folder, removed at exit

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../../.." && pwd)
BUILD=${BUILD:-$ROOT/build-release}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
APP=$BUILD/src/wattwacht
SIM=$BUILD/tools/devsim/wwsim

# Every benchmark runs in a private network namespace with only loopback up.
# Re-runs the calling script there unless it already is.
bench_isolate() {
    if [ -z "${WW_BENCH_ISOLATED:-}" ]; then
        if ! unshare -n true 2>/dev/null; then
            echo "a private network namespace is needed (run as root)" >&2
            exit 1
        fi
        # The run in the namespace makes its own scratch folder.
        trap - EXIT
        rm -rf "$BENCH_TMP"
        WW_BENCH_ISOLATED=1 BUILD=$BUILD exec unshare -n sh -c \
            'ip link set lo up && exec "$@"' isolated "$0" "$@"
    fi
}

bench_need() {
    for f in "$@"; do
        [ -x "$f" ] || { echo "missing $f: build it first (make bench)" >&2; exit 1; }
    done
}

BENCH_TMP=$(mktemp -d "${TMPDIR:-/tmp}/wattwacht-bench.XXXXXX")
BENCH_PIDS=""
bench_cleanup() {
    for p in $BENCH_PIDS; do kill "$p" 2>/dev/null || true; done
    for p in $BENCH_PIDS; do wait "$p" 2>/dev/null || true; done
    exec 3>&- 2>/dev/null || true
    rm -rf "$BENCH_TMP"
}
trap bench_cleanup EXIT
trap 'exit 130' INT TERM

# sim_start ARGS...: the simulator with its commands read from a pipe (fd 3)
# and its answers in $BENCH_TMP/sim.out.
sim_start() {
    mkfifo "$BENCH_TMP/sim.ctl"
    "$SIM" "$@" < "$BENCH_TMP/sim.ctl" > "$BENCH_TMP/sim.out" 2> "$BENCH_TMP/sim.err" &
    BENCH_PIDS="$BENCH_PIDS $!"
    exec 3> "$BENCH_TMP/sim.ctl"
    # Listening once it has printed a line per device (TYPE@ADDRESS).
    devices=0
    for a in "$@"; do case $a in *@*) devices=$((devices + 1)) ;; esac; done
    n=0
    while [ "$(wc -l < "$BENCH_TMP/sim.out")" -lt $devices ] && [ $n -lt 100 ]; do
        sleep 0.05; n=$((n + 1))
    done
}

# sim_count ADDRESS:PORT "GET /api/v1/data": how often the device was asked.
sim_count() {
    before=$(wc -c < "$BENCH_TMP/sim.out")
    echo "stats $1" >&3
    n=0
    while [ "$(wc -c < "$BENCH_TMP/sim.out")" -le "$before" ] && [ $n -lt 100 ]; do
        sleep 0.02; n=$((n + 1))
    done
    sleep 0.05
    tail -c +"$((before + 1))" "$BENCH_TMP/sim.out" \
        | awk -v key="$2" '{ c = $1; $1 = ""; sub(/^ /, ""); if ($0 == key) n = c } END { print n + 0 }'
}

# cpu_ticks PID: user + system time of the process, in clock ticks.
cpu_ticks() {
    # Fields after the command name, which is in parentheses.
    sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}
CLK_TCK=$(getconf CLK_TCK)

# rss_kb PID: resident size in kB.
rss_kb() {
    awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"
}

# write_devices FOLDER INTERVAL_MS TYPE;NAME ADDRESS[:PORT] OPTIE ...: a
# device file selecting the first device. A simulator started already is
# told the serial each line names, so that its device answers as itself.
write_devices() {
    folder=$1 interval=$2
    shift 2
    {
        printf '0;4;%s;0;128\r\n' "$interval"
        i=0
        while [ $# -ge 3 ]; do
            printf '%s\r\n%s;3c39e7aabb%02d\r\n%s\r\n' "$1" "$2" $((10 + i)) "$3"
            if [ -p "$BENCH_TMP/sim.ctl" ]; then
                printf 'serial %s 3c39e7aabb%02d\n' "$2" $((10 + i)) >&3
            fi
            printf '0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;\r\n'
            shift 3; i=$((i + 1))
        done
    } > "$folder/wwdevices.cfg"
}

# The program's environment: offscreen, its own data folder, no LAN.
app_env() {
    export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='qt.qpa.*=false'
    export WATTWACHT_LOCAL_ADDRESS=127.0.0.1 WATTWACHT_DATA_DIR="$1"
    export XDG_RUNTIME_DIR="$BENCH_TMP/xdg"
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
}
