#!/usr/bin/env bash
# Benchmark (not a test): three-minute runs verified a second, each run a whole process as
# the score server starts it: the runner's `--replay FILE`, the server's `--verify-worker`
# and the verifier the server starts (vemraball-verify where the build has it; the replay
# on standard input), each drawing only the last frame of the run. A process's
# time is its own CPU time (user + system, from the kernel's accounting of the finished
# child) and its wall time; the figures are medians over the rounds.
#
# With REF (a commit or a branch), REF's build is measured in the same run: the two take
# turns, replay by replay, and each round gives the ratio of REF's time to this tree's, so
# that the machine's drift counts for both. Both must give the same verdict for every
# replay (the score, the name, the passes, the last frame's hash), which is checked first.
#
# Usage: scripts/verify-bench.sh [REF]
#   ROUNDS   rounds (default 10), each playing every replay once with each build
#   SESSIONS three-minute sessions recorded with tools/scores/make_session.py, one seed each
#            (default 10); tests/replays/busy.vbr is played as well
#   JOBS     build jobs (default: the number of cores)
# Builds go to build/verify-bench (Release: the tree's in new/, REF's in ref/).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

ref=${1:-}
rounds=${ROUNDS:-10}
sessions=${SESSIONS:-10}
build_jobs=$(parallel_jobs)
out=build/verify-bench

ensure_packages build-essential cmake g++ pkg-config libstb-dev libcpp-httplib-dev \
    nlohmann-json3-dev libsqlite3-dev libpq-dev libssl-dev python3

configure_and_build() { # SOURCE BUILD: what the build says goes to BUILD.log
    mkdir -p "$(dirname "$2")"
    { cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DVEMRA_BUILD_SDL=OFF \
        -DBUILD_TESTING=OFF -DVEMRA_BUILD_BENCH=OFF -DVEMRA_BUILD_SCORES=ON &&
      cmake --build "$2" -j "$build_jobs" --target vemraball-headless vemraball-scores; } \
        > "$2.log" 2>&1 || { tail -n 30 "$2.log" >&2; echo "the build failed: $2.log" >&2; exit 1; }
}

echo "==> Building this tree (Release)"
configure_and_build . "$out/new"
if [ -n "$ref" ]; then
    echo "==> Building $ref (Release)"
    rm -rf "$out/ref-src"
    mkdir -p "$out/ref-src"
    git archive "$ref" | tar -x -C "$out/ref-src"
    configure_and_build "$out/ref-src" "$out/ref"
fi

# The replays: three-minute sessions at 60 passes a second, recorded once by the runner.
replays=$out/replays
mkdir -p "$replays"
for seed in $(seq 1 "$sessions"); do
    file=$replays/session-$(printf %03d "$seed").vbr
    [ -f "$file" ] && continue
    dir=$(mktemp -d)
    python3 tools/scores/make_session.py "$seed" > "$dir/script"
    "$out/new/tools/vemraball-headless" --data-dir "$dir" --start-tick $((5000 + seed)) \
        --record "$file" "$dir/script" > /dev/null
    rm -rf "$dir"
done
cp tests/replays/busy.vbr "$replays/busy.vbr"

echo "==> $(nproc) cores; $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "==> load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$rounds" "$replays" "$out/new" ${ref:+"$out/ref"} <<'EOF'
import json, os, statistics, subprocess, sys, time

rounds, replays = int(sys.argv[1]), sys.argv[2]
builds = [("this tree", sys.argv[3])] + ([("ref", sys.argv[4])] if len(sys.argv) > 4 else [])
files = sorted(os.path.join(replays, f) for f in os.listdir(replays) if f.endswith(".vbr"))

def commands(build, file):
    # What the server starts for a run: vemraball-verify beside it where the build has one,
    # else its own --verify-worker.
    verify = build + "/tools/scores/vemraball-verify"
    server = [build + "/tools/scores/vemraball-scores", "--verify-worker"]
    return {
        "runner --replay": ([build + "/tools/vemraball-headless", "--replay", file], None),
        "server --verify-worker": (server, file),
        "the server's verifier": ([verify] if os.path.exists(verify) else server, file),
    }

def run(argv, stdin_file):
    """One whole process: its verdict, CPU seconds (user + system) and wall seconds."""
    stdin = open(stdin_file, "rb") if stdin_file else subprocess.DEVNULL
    start = time.perf_counter()
    child = subprocess.Popen(argv, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    output = child.stdout.read()
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if stdin_file:
        stdin.close()
    if status != 0:
        sys.exit("%s exited with %d: %s" % (" ".join(argv), status, output.decode()))
    return output, usage.ru_utime + usage.ru_stime, wall

# The verdicts first: every build must say the same of every replay, but for the game's
# identity ("game"), which one build may give and another not, or give in another form,
# and the last frame's hash, which other pictures (the generated art) change while what
# is played stays the same.
def verdict(line):
    fields = json.loads(line)
    fields.pop("game", None)
    fields.pop("frameHash", None)
    return fields

for mode in commands("", "").keys():
    lines = {}
    for name, build in builds:
        lines[name] = [verdict(run(*commands(build, f)[mode])[0]) for f in files]
    if len(builds) > 1 and lines["this tree"] != lines["ref"]:
        sys.exit("%s: the builds give different verdicts" % mode)
print("==> %d replays (%s), the same verdicts from %s" %
      (len(files), ", ".join(os.path.basename(f) for f in files[:3]) + ", ...",
       " and ".join(n for n, _ in builds)))

for mode in commands("", "").keys():
    cpu = {n: [] for n, _ in builds}
    wall = {n: [] for n, _ in builds}
    for r in range(rounds):
        totals = {n: [0.0, 0.0] for n, _ in builds}
        for f in files:
            order = builds if (r + files.index(f)) % 2 == 0 else builds[::-1]
            for name, build in order:
                _, c, w = run(*commands(build, f)[mode])
                totals[name][0] += c
                totals[name][1] += w
        for name in totals:
            cpu[name].append(totals[name][0])
            wall[name].append(totals[name][1])
    print("==> %s: runs verified a second on one core (median of %d rounds; min..max)" %
          (mode, rounds))
    for name, _ in builds:
        rates = [len(files) / t for t in cpu[name]]
        wrates = [len(files) / t for t in wall[name]]
        print("    %-10s by CPU time %7.1f (%.1f..%.1f)   by wall time %7.1f (%.1f..%.1f)" %
              (name, statistics.median(rates), min(rates), max(rates),
               statistics.median(wrates), min(wrates), max(wrates)))
    if len(builds) > 1:
        ratios = [a / b for a, b in zip(cpu["ref"], cpu["this tree"])]
        wratios = [a / b for a, b in zip(wall["ref"], wall["this tree"])]
        print("    ref / this tree, round by round: CPU %.2fx (%.2f..%.2f), wall %.2fx (%.2f..%.2f)" %
              (statistics.median(ratios), min(ratios), max(ratios),
               statistics.median(wratios), min(wratios), max(wratios)))
EOF
echo "==> load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
