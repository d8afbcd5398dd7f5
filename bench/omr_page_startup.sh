#!/bin/sh
# Start-up and one page of omr_page on a blank 300-dpi A4 page (2480 x 3508, 8-bit grey PNG): the whole
# process (Qt, fonts, pattern data, decoding, preparation, the engine giving up on an empty page), run RUNS
# times in a row. Prints the median and worst processor time of the process (user + system) and wall time,
# in milliseconds, with the load average before and after.
#
#   bench/omr_page_startup.sh BUILD_DIR [RUNS]
set -eu
build=${1:?usage: omr_page_startup.sh BUILD_DIR [RUNS]}
runs=${2:-15}
tool="$build/tools/omr/omr_page"
[ -x "$tool" ] || { echo "omr_page_startup: $tool is missing" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/blank.png" <<'PY'
import struct, sys, zlib
w, h = 2480, 3508
raw = b"".join(b"\0" + b"\xff" * w for _ in range(h))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
with open(sys.argv[1], "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 0, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
PY
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
i=0
while [ "$i" -lt "$runs" ]; do
    # omr_page exits 1 on a page it does not recognise, as on this one.
    /usr/bin/time -f "%U %S %e" -o "$work/time" "$tool" "$work/blank.png" "$work/out.json" >/dev/null 2>&1 || true
    tail -n 1 "$work/time" >>"$work/times"  # after a line on the exit status
    i=$((i + 1))
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
awk '{ cpu[NR] = ($1 + $2) * 1000; wall[NR] = $3 * 1000 }
     function report(name, v, n,   i, j, t, med) {
         for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] > v[j]; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
         med = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
         printf "%s: median %.0f ms, worst %.0f ms over %d runs\n", name, med, v[n], n
     }
     END { report("process cpu (user + system)", cpu, NR); report("wall", wall, NR) }' "$work/times"
