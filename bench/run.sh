#!/usr/bin/env bash
# The benchmark: generated logs of 10^4 to 10^6 records (and 10^7 bare
# records, each a call of its own: the census at its largest against the log),
# the command-line program against `cp` of the same file, run in turn in the
# same call; its preview (--preview) and the search with its report (--report)
# against the search alone; two shapes that once made pairing slow, each
# against the run it must keep pace with; and on the largest logs, runs
# through the window (offscreen) against the engine alone, when the window can
# be built.
#
#   bash bench/run.sh [BUILD_DIR]
#
# BUILD_DIR defaults to build-bench in the repository; it is configured
# (Release) and built when needed. Environment:
#   REPS=5      timed runs of each command per case (the median is shown)
#   LIMIT=180   seconds one run of the program may take; a case whose run takes
#               longer is reported as skipped
#   CASES=...   run only the cases whose name matches this extended regex
#   KEEP=1      keep the folder of generated logs (its path is printed)
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$repo/build-bench}"
reps="${REPS:-5}"
limit="${LIMIT:-180}"
only="${CASES:-.}"

# Release build of the program and the two bench tools.
if [[ ! -f "$build/CMakeCache.txt" ]]; then
    generator=()
    if command -v ninja >/dev/null; then
        generator=(-G Ninja)
    fi
    cmake -S "$repo" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
        -DKMV_BUILD_TESTS=OFF -DKMV_BUILD_BENCH=ON >/dev/null
fi
build_type="$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")"
if [[ "$build_type" != "Release" ]]; then
    echo "warning: $build is a '$build_type' build; the figures are meant for Release" >&2
fi
cmake --build "$build" -j2 --target kermovanthile-cli kmv_gen_log kmv_measure >/dev/null
# The window's share, where the window is built (Qt installed).
window_bench=""
if cmake --build "$build" -j2 --target kmv_window_bench >/dev/null 2>&1; then
    window_bench="$build/kmv_window_bench"
fi

cli="$build/kermovanthile-cli"
gen="$build/kmv_gen_log"
measure="$build/kmv_measure"

work="$(mktemp -d "${TMPDIR:-/tmp}/kmv-bench.XXXXXX")"
if [[ "${KEEP:-0}" == 1 ]]; then
    echo "logs kept in $work" >&2
else
    trap 'rm -rf "$work"' EXIT
fi

# name | records | generator options | program options | "fails" for a run
# that must end in a failure (its outputs are then not checked)
cases=(
    "normal|10000||"
    "normal|100000||"
    "normal|1000000||"
    "normal --mark|1000000||--mark"
    "normal --mode submode|1000000||--mode submode"
    "normal --mode family|1000000||--mode family"
    "normal --also station,satellite|1000000||--also station,satellite"
    "normal --keep-confirmations|1000000||--keep-confirmations"
    "confirmed|1000000|--fields confirmed|"
    "confirmed --keep-confirmations|1000000|--fields confirmed|--keep-confirmations"
    "one-call, window 60|10000|--case one-call|--seconds 60"
    "one-call, window 60|100000|--case one-call|--seconds 60"
    "one-call, no limit|10000|--case one-call|--no-limit"
    "one-call, no limit|100000|--case one-call|--no-limit"
    "all-repeat|100000|--case all-repeat|"
    "all-repeat|1000000|--case all-repeat|"
    "one-call, bad band, window 60|100000|--case one-call-bad-band|--seconds 60"
    "own-mode, window 60|1000000|--case own-mode|--seconds 60"
    "own-mode, no limit|1000000|--case own-mode|--no-limit"
    "one-call, minimal, window 60|2000000|--case one-call --fields minimal|--seconds 60"
    "one-call, minimal, bad bands, window 60|2000000|--case one-call-bad-bands --fields minimal|--seconds 60|fails"
    "bare calls|1000000|--case bare-calls|"
    "bare calls|10000000|--case bare-calls|"
)

# Shapes measured against the run they must keep pace with: a band that does
# not convert (and that no comparison reads) in one long call, against the
# same call with every band sound; "No limit" with as many modes as QSOs,
# against the same log with a window; a long call of short QSOs whose bands
# all fail to convert (the run fails at its first comparison), against the
# same call with sound bands; the duplicates marked in a new log of every QSO
# (--mark), and each other match option, against the same search with the
# defaults.
# shape | records | against
shapes=(
    "one-call, bad band, window 60|100000|one-call, window 60"
    "own-mode, no limit|1000000|own-mode, window 60"
    "one-call, minimal, bad bands, window 60|2000000|one-call, minimal, window 60"
    "normal --mark|1000000|normal"
    "normal --mode submode|1000000|normal"
    "normal --mode family|1000000|normal"
    "normal --also station,satellite|1000000|normal"
    "normal --keep-confirmations|1000000|normal"
    "confirmed --keep-confirmations|1000000|confirmed"
)

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

rows=()
window_rows=()
preview_rows=()
declare -A seconds_of cpu_of rss_of
failed=0
for entry in "${cases[@]}"; do
    IFS='|' read -r name records gen_opts cli_opts expect <<<"$entry"
    [[ "$name" =~ $only ]] || continue
    want_rc=0
    [[ "$expect" == fails ]] && want_rc=1
    log="$work/log.adi"
    # shellcheck disable=SC2086  # the option strings are word lists
    "$gen" --records "$records" --seed 1 $gen_opts "$log" 2>/dev/null
    bytes=$(stat -c %s "$log")
    cat "$log" >/dev/null  # both commands read the log from the page cache
    echo "running: $name, $records records" >&2

    cli_times=() cpu_times=() cp_times=() ratios=() peak=0 dupes="?" status="ok"
    for ((r = 0; r < reps; r++)); do
        # Every run starts from a fresh copy, with no outputs of an earlier run.
        rm -rf "$work/run" "$work/copy.adi"
        mkdir "$work/run"
        cp "$log" "$work/run/log.adi"
        sync
        # shellcheck disable=SC2086
        "$measure" -t "$limit" -o "$work/result" -- "$cli" --quiet $cli_opts "$work/run/log.adi" \
            >"$work/stdout" 2>"$work/stderr"
        read -r t kb rc cpu <"$work/result"
        if [[ "$rc" == 124 ]]; then
            status="skipped: one run took more than $limit s"
            break
        fi
        if [[ "$rc" != "$want_rc" ]]; then
            status="failed: exit status $rc"
            sed 's/^/    /' "$work/stderr" >&2
            failed=1
            break
        fi
        # A failed run leaves its work files and its outputs as far as written.
        if [[ "$want_rc" == 0 ]]; then
            for out in log_new.adi log_dupe.adi log_dupe_with_change_time.adi; do
                if [[ ! -f "$work/run/$out" ]]; then
                    status="failed: no $out"
                    failed=1
                fi
            done
            if [[ -e "$work/run/temp.zvk" || -e "$work/run/temp1.zvk" ]]; then
                status="failed: work files left behind"
                failed=1
            fi
        fi
        [[ "$status" == ok ]] || break
        dupes="$(sed -n 's/^\([0-9]*\) duplicates were found.*/\1/p' "$work/stdout")"
        [[ "$want_rc" == 0 ]] || dupes="fails"
        cli_times+=("$t")
        cpu_times+=("$cpu")
        ((kb > peak)) && peak=$kb

        rm -rf "$work/run"
        sync
        "$measure" -o "$work/result" -- cp "$log" "$work/copy.adi"
        read -r c _ crc _ <"$work/result"
        if [[ "$crc" != 0 ]]; then
            echo "cp failed" >&2
            exit 1
        fi
        cp_times+=("$c")
        ratios+=("$(awk -v a="$t" -v b="$c" 'BEGIN { print a / b }')")
    done
    rm -rf "$work/run" "$work/copy.adi"

    # The preview of the same log, against the search in this run: it reads
    # the log once and writes nothing (bare calls at 10^7 left out: the
    # preview keeps the records in memory).
    # Marking changes only the new log, which the preview does not write.
    if [[ "$status" == ok && "$records" -le 2000000 && "$cli_opts" != *--mark* &&
        "$cli_opts" != *--mode* && "$cli_opts" != *--also* &&
        "$cli_opts" != *--keep-confirmations* ]]; then
        preview_times=() preview_peak=0 preview_status=ok
        for ((r = 0; r < reps; r++)); do
            rm -rf "$work/run"
            mkdir "$work/run"
            cp "$log" "$work/run/log.adi"
            sync
            # shellcheck disable=SC2086
            "$measure" -t "$limit" -o "$work/result" -- "$cli" --quiet --preview $cli_opts \
                "$work/run/log.adi" >"$work/stdout" 2>"$work/stderr"
            read -r t kb rc _ <"$work/result"
            if [[ "$rc" != 0 || "$(ls "$work/run")" != log.adi ]]; then
                preview_status="failed: exit status $rc or files written"
                failed=1
                break
            fi
            preview_times+=("$t")
            ((kb > preview_peak)) && preview_peak=$kb
        done
        rm -rf "$work/run"
        # A search that also writes its report, against the search alone.
        report_times=()
        for ((r = 0; r < reps && ${#preview_times[@]} == reps; r++)); do
            rm -rf "$work/run"
            mkdir "$work/run"
            cp "$log" "$work/run/log.adi"
            sync
            # shellcheck disable=SC2086
            "$measure" -t "$limit" -o "$work/result" -- "$cli" --quiet --report \
                "$work/run/report.html" $cli_opts "$work/run/log.adi" >"$work/stdout" 2>"$work/stderr"
            read -r t _ rc _ <"$work/result"
            if [[ "$rc" != 0 || ! -f "$work/run/report.html" ]]; then
                preview_status="failed: --report exit status $rc or no report"
                failed=1
                break
            fi
            report_times+=("$t")
        done
        rm -rf "$work/run"
        if [[ "$preview_status" == ok ]]; then
            tpv=$(printf '%s\n' "${preview_times[@]}" | median)
            tsearch=$(printf '%s\n' "${cli_times[@]}" | median)
            treport=$(printf '%s\n' "${report_times[@]}" | median)
            preview_rows+=("$(awk -v n="$name" -v rec="$records" -v tp="$tpv" -v ts="$tsearch" \
                -v kp="$preview_peak" -v ks="$peak" -v tr="$treport" \
                'BEGIN { printf "| %s | %d | %.3f | %.3f | %.2f | %.1f | %.2f | %.3f | %.2f |", n, rec, tp, ts, tp / ts, kp / 1024, kp / ks, tr, tr / ts }')")
        else
            preview_rows+=("| $name | $records | $preview_status |||||||")
        fi
    fi

    # The window against the engine alone on the largest logs, in-process
    # (with the window's own settings, so for the cases run with them).
    if [[ -n "$window_bench" && "$status" == ok && "$records" -ge 1000000 && -z "$cli_opts" ]]; then
        if read -r tw te wr < <(QT_QPA_PLATFORM=offscreen "$window_bench" "$log" "$reps" 2>/dev/null); then
            window_rows+=("$(awk -v n="$name" -v rec="$records" -v tw="$tw" -v te="$te" -v wr="$wr" \
                'BEGIN { printf "| %s | %d | %.3f | %.3f | %.2f |", n, rec, tw, te, wr }')")
        else
            window_rows+=("| $name | $records | failed | | |")
            failed=1
        fi
    fi

    if [[ "$status" != ok ]]; then
        rows+=("| $name | $records | $(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1e6 }') | $status |||||||")
        continue
    fi
    tc=$(printf '%s\n' "${cli_times[@]}" | median)
    tcpu=$(printf '%s\n' "${cpu_times[@]}" | median)
    tp=$(printf '%s\n' "${cp_times[@]}" | median)
    ratio=$(printf '%s\n' "${ratios[@]}" | median)
    seconds_of["$name|$records"]=$tc
    cpu_of["$name|$records"]=$tcpu
    rss_of["$name|$records"]=$peak
    rows+=("$(awk -v n="$name" -v rec="$records" -v b="$bytes" -v d="$dupes" -v tc="$tc" -v tcpu="$tcpu" -v tp="$tp" \
        -v q="$ratio" -v kb="$peak" 'BEGIN {
            printf "| %s | %d | %.1f | %s | %.3f | %.3f | %.4f | %.1f | %.1f | %.2f | %.0f |",
                n, rec, b / 1e6, d, tc, tcpu, tp, q, kb / 1024, kb * 1024 / b, rec / tc }')")
done

echo
echo "Median of $reps runs each; cli/cp is the median of the run-by-run ratios; peak RSS is the largest."
echo
echo "| case | records | log MB | dupes | cli s | cli CPU s | cp s | cli/cp | peak RSS MB | RSS/log | records/s |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
printf '%s\n' "${rows[@]}"

echo
echo "| growth | time ratio for 10 x the records | CPU time ratio |"
echo "|---|---:|---:|"
for entry in "${cases[@]}"; do
    IFS='|' read -r name records _ _ <<<"$entry"
    small="${seconds_of["$name|$records"]:-}"
    large="${seconds_of["$name|$((records * 10))"]:-}"
    if [[ -n "$small" && -n "$large" ]]; then
        awk -v n="$name" -v r="$records" -v s="$small" -v l="$large" \
            -v cs="${cpu_of["$name|$records"]}" -v cl="${cpu_of["$name|$((records * 10))"]}" \
            'BEGIN { printf "| %s, %d to %d | %.1f | %.1f |\n", n, r, r * 10, l / s, cl / cs }'
    fi
done

shape_rows=()
for entry in "${shapes[@]}"; do
    IFS='|' read -r name records against <<<"$entry"
    slow="${seconds_of["$name|$records"]:-}"
    base="${seconds_of["$against|$records"]:-}"
    if [[ -n "$slow" && -n "$base" ]]; then
        shape_rows+=("$(awk -v n="$name" -v r="$records" -v a="$against" -v s="$slow" -v b="$base" \
            -v cs="${cpu_of["$name|$records"]}" -v cb="${cpu_of["$against|$records"]}" \
            -v ks="${rss_of["$name|$records"]}" -v kb="${rss_of["$against|$records"]}" \
            'BEGIN { printf "| %s | %d | %.3f | %s | %.3f | %.2f | %.2f | %.2f |", n, r, s, a, b, s / b, cs / cb, ks / kb }')")
    fi
done
if ((${#shape_rows[@]} > 0)); then
    echo
    echo "| shape | records | cli s | against | cli s | time ratio | CPU time ratio | peak RSS ratio |"
    echo "|---|---:|---:|---|---:|---:|---:|---:|"
    printf '%s\n' "${shape_rows[@]}"
fi

if ((${#preview_rows[@]} > 0)); then
    echo
    echo "| preview | records | preview s | search s | preview/search | preview peak RSS MB | RSS ratio | search with --report s | (search with --report)/search |"
    echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
    printf '%s\n' "${preview_rows[@]}"
fi

if ((${#window_rows[@]} > 0)); then
    echo
    echo "| window, offscreen | records | window s | engine s | window/engine |"
    echo "|---|---:|---:|---:|---:|"
    printf '%s\n' "${window_rows[@]}"
fi
exit "$failed"
