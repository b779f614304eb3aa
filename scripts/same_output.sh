#!/usr/bin/env bash
# Runs two gkconv executables over the same inputs and options and reports
# every difference in standard output, standard error or exit status: the
# check that a change of the code changed no result byte.
#   inputs:  200,000 benchmark points (forward, and their X Y for inverse),
#            a hostile batch (the fuzz corpus of the batch target, one file
#            after another, plus hand-made bad lines)
#   options: -j 1 and -j 4, both separators, --cp1251, --header, and each of
#            --method rigorous, --datum wgs84, --dd, --zone3 21; and, where
#            both builds have them, delimited and blank tables, GeoJSON, GPX
#            and KML documents, map sheets of points and the frames of sheets
# Usage: scripts/same_output.sh OLD_GKCONV NEW_GKCONV [MAKE_POINTS]
#   NEW_OPTIONS="..."  options for the new executable only (--no-range-checks
#                      to compare with a build from before the range checks)
#   STDOUT_ONLY=1      compare standard output and status, not the messages
set -uo pipefail
old=$1 new=$2
here="$(cd "$(dirname "$0")/.." && pwd)"
make_points=${3:-$here/build/bin/make_points}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$make_points" 200000 "$work/forward.txt" "$work/forward.dd"
"$old" forward -j 4 --batch "$work/forward.txt" -d . |
  awk '{ printf "%s %s%s\n", $7, $8, $9 }' > "$work/inverse.txt"
sed 's/\./,/g' "$work/forward.txt" > "$work/forward_comma.txt"
sed 's/\./,/g' "$work/inverse.txt" > "$work/inverse_comma.txt"
awk '{ print $1 + $2 / 60 + $3 / 3600, $4 + $5 / 60 + $6 / 3600, "auto", 6 }' \
  "$work/forward.txt" | head -20000 > "$work/forward_dd.txt"
{
  for f in "$here"/fuzz/corpus/batch/*; do tail -c +2 "$f"; printf '\n'; done
  printf '51 38 43.9023 24 02 13.1360 21 7\n51 38 43,9023 24 02 13.1360 21 6\n'
  printf '1E4930 0 0 0 0 0 21 6\n5728374.726 4710198.207 21\n6E25 4710198.207\n'
  printf ' \t\r\n#comment\n\xef\xbb\xbf51 38 43.9023 24 02 13.1360 21 6\n'
  printf '5728374.726 710198.207\n-5728374.726 -4710198.207\n0 4500000\nx\n'
  printf '5728374.726 4E20\n5728374.726 -3E17\n1E18 4710198.207\n5728374.726 4E22\n'
} > "$work/hostile.txt"
# Forward lines of 4 fields are one-field angles now, errors before: the
# forward runs without --dd leave them out, so that builds from before and
# after compare.
awk 'NF != 4' "$work/hostile.txt" > "$work/hostile_forward.txt"

differences=0 runs=0
compare() {  # compare NAME ARGS...
  local name=$1; shift
  "$old" "$@" > "$work/o.out" 2> "$work/o.err"; local orc=$?
  # shellcheck disable=SC2086
  "$new" ${NEW_OPTIONS:-} "$@" > "$work/n.out" 2> "$work/n.err"; local nrc=$?
  runs=$((runs + 1))
  if ! cmp -s "$work/o.out" "$work/n.out" || [ "$orc" != "$nrc" ] ||
     { [ -z "${STDOUT_ONLY:-}" ] && ! cmp -s "$work/o.err" "$work/n.err"; }; then
    differences=$((differences + 1))
    echo "DIFFERENT: $name: gkconv $* (status $orc vs $nrc)"
    diff <(head -c 2000 "$work/o.out") <(head -c 2000 "$work/n.out") | head -5
    diff "$work/o.err" "$work/n.err" | head -5
  fi
}

for j in 1 4; do
  for extra in "" "--cp1251" "--header" "--header --cp1251"; do
    # shellcheck disable=SC2086
    {
      compare points forward -j $j -d . $extra --batch "$work/forward.txt"
      compare points inverse -j $j -d . $extra --batch "$work/inverse.txt"
      compare points forward -j $j -d , $extra --batch "$work/forward_comma.txt"
      compare points inverse -j $j -d , $extra --batch "$work/inverse_comma.txt"
      for sep in . ,; do
        compare hostile forward -j $j -d $sep $extra --batch "$work/hostile_forward.txt"
        compare hostile inverse -j $j -d $sep $extra --batch "$work/hostile.txt"
      done
    }
  done
  compare rigorous forward -j $j -d . --method rigorous --batch "$work/forward.txt"
  compare rigorous inverse -j $j -d . --method rigorous --batch "$work/inverse.txt"
  compare wgs84 forward -j $j -d . --datum wgs84 --batch "$work/forward_dd.txt" --dd
  compare wgs84 inverse -j $j -d . --datum wgs84 --dd --batch "$work/inverse.txt"
  compare zone3 inverse -j $j -d . --zone3 21 --batch "$work/hostile.txt"
  for opts in "--method rigorous" "--datum wgs84" "--dd" "--dd --datum wgs84 --method rigorous"; do
    # shellcheck disable=SC2086
    {
      input=$work/hostile.txt
      [[ $opts == *--dd* ]] || input=$work/hostile_forward.txt
      compare hostile forward -j $j -d . $opts --batch "$input"
      compare hostile inverse -j $j -d . $opts --batch "$work/hostile.txt"
    }
  done
done
# Spreadsheet tables, where both builds write them: the points with an ID
# first and a header row, semicolons and commas, blank-separated tables, an
# output delimiter of its own, and the hostile lines as records.
if "$old" forward --format table 51 38 43.9023 24 02 13.1360 21 6 >/dev/null 2>&1; then
  { echo "id;latd;latm;lats;lond;lonm;lons;cm;zone"
    awk '{ printf "P%d;%s;%s;%s;%s;%s;%s;%s;%s\n", NR, $1, $2, $3, $4, $5, $6, $7, $8 }' \
      "$work/forward.txt"; } > "$work/forward.csv"
  { echo "id,x,y"; awk '{ printf "P%d,%s,%s\n", NR, $1, $2 }' "$work/inverse.txt"; } \
    > "$work/inverse.csv"
  six=latd=2,latm=3,lats=4,lond=5,lonm=6,lons=7,cm=8,zone=9
  for j in 1 4; do
    compare table forward -j $j -d . -t ';' --skip 1 --columns $six --format table \
      --batch "$work/forward.csv"
    compare table forward -j $j -d . -t ';' --skip 1 --columns $six --format table \
      --output-delimiter '|' --batch "$work/forward.csv"
    compare table inverse -j $j -d . -t , --skip 1 --columns x=2,y=3 --format table \
      --batch "$work/inverse.csv"
    compare table forward -j $j -d . --format table --batch "$work/forward.txt"
    compare table inverse -j $j -d . --format table --batch "$work/inverse.txt"
    for delimiter in ';' ,; do
      compare hostile-table inverse -j $j -d . -t "$delimiter" --format table \
        --batch "$work/hostile.txt"
    done
    compare hostile-table inverse -j $j -d . --format table --batch "$work/hostile.txt"
  done
fi
# Documents, where both builds write them: the points with IDs and a header
# row, and the hostile lines, one point from the arguments too.
if "$old" inverse --datum wgs84 --format gpx 5728374.726 4710198.207 >/dev/null 2>&1; then
  head -20001 "$work/forward.csv" | awk -F';' 'NR == 1 { print "id;lat;lon"; next }
    { printf "%s;%s %s %s;%s %s %s\n", $1, $2, $3, $4, $5, $6, $7 }' > "$work/forward_doc.csv"
  head -20001 "$work/inverse.csv" > "$work/inverse_doc.csv"
  for j in 1 4; do
    for format in geojson gpx kml; do
      compare document forward -j $j -d . --datum wgs84 --format $format -t ';' --skip 1 \
        --columns id=1,lat=2,lon=3 --cm auto --batch "$work/forward_doc.csv"
      compare document inverse -j $j -d . --datum wgs84 --format $format -t , --skip 1 \
        --columns id=1,x=2,y=3 --batch "$work/inverse_doc.csv"
      compare hostile-document inverse -j $j -d . --datum wgs84 --format $format \
        --batch "$work/hostile.txt"
      compare hostile-document forward -j $j -d . --datum wgs84 --dd --format $format \
        --batch "$work/hostile.txt"
    done
  done
  for format in geojson gpx kml; do
    compare document-one inverse --datum wgs84 --format $format 5728374.726 4710198.207
    compare document-one forward --datum wgs84 --format $format 51 38 43.9023 24 02 13.1360 21 6
    compare document-one inverse --datum wgs84 --format $format x 4710198.207
  done
fi
# Map sheets of points and the frames of sheets, where both builds have them.
if "$old" sheet 52 20 7.5 21 0 0 >/dev/null 2>&1; then
  awk 'NR % 10 == 1 { print $1, $2, $3, $4, $5, $6 }' "$work/forward.txt" > "$work/sheet.txt"
  awk '{ print $1 + $2 / 60 + $3 / 3600, $4 + $5 / 60 + $6 / 3600 }' "$work/sheet.txt" \
    > "$work/sheet_dd.txt"
  "$old" sheet -j 4 --batch "$work/sheet.txt" | awk '{ print $NF }' | sort -u | head -3000 \
    > "$work/frames.txt"
  printf 'N-30\nZ-32\nP-47,48\nN-37-4\nN-36-41-В-а\nF-36-34-(234-б)\nN-37-145\nN-37-Д\nx\n' \
    >> "$work/frames.txt"
  for j in 1 4; do
    compare sheets sheet -j $j -d . --batch "$work/sheet.txt"
    compare sheets sheet -j $j -d . --batch "$work/sheet_dd.txt"
    compare sheets sheet -j $j -d . --format table --batch "$work/sheet.txt"
    for scale in 1000000 200000 2000; do
      compare sheets sheet -j $j -d . --scale $scale --batch "$work/sheet.txt"
    done
    compare frames sheet -j $j -d . --batch "$work/frames.txt"
    compare frames sheet -j $j -d , --batch "$work/frames.txt"
    compare hostile-sheets sheet -j $j -d . --batch "$work/hostile.txt"
  done
  compare sheets-wgs84 sheet -d . --datum wgs84 --batch "$work/sheet.txt"
  compare sheet-one sheet 55°45′20.87″ 37°37′03.31″
  compare frame-one sheet N-37-144-А-а-1
fi
echo "same_output: $runs runs, $differences with differences"
[ "$differences" -eq 0 ]
