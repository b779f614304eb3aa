#!/usr/bin/env bash
# Runs two gkconv executables over the same inputs and options and reports
# every difference in standard output, standard error or exit status: the
# check that a change of the code changed no result byte.
#   inputs:  200,000 benchmark points (forward, and their X Y for inverse),
#            a hostile batch (the fuzz corpus of the batch target, one file
#            after another, plus hand-made bad lines)
#   options: -j 1 and -j 4, both separators, --cp1251, --header, and each of
#            --method rigorous, --datum wgs84, --dd, --zone3 21; and, where
#            both builds have them, delimited and blank tables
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
echo "same_output: $runs runs, $differences with differences"
[ "$differences" -eq 0 ]
