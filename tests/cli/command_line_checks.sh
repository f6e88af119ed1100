#!/usr/bin/env bash
# Runs the shipped command-line programs the way a player or a script would and
# checks what they print and leave behind.
#   command_line_checks.sh CASE VEYRA PROBE
set -u
case_name=$1
veyra=$2
probe=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

expect_lines() {  # expected-text actual-text
  [ "$1" = "$2" ] || fail "expected:"$'\n'"$1"$'\n'"got:"$'\n'"$2"
}

case $case_name in
  first_run)
    out=$("$veyra" --headless --documents "$work" --ms 300 --trace scenes) || fail "veyra exited $?"
    grep -qx 'SCENE screen_company null' <<<"$out" || fail "no company splash in: $out"
    [ -s "$work/userdata.txt" ] || fail "no userdata.txt written"
    grep -q '"photons": 350' "$work/userdata.txt" || fail "first-run record lacks its photons"
    ;;
  trace_record)
    out=$("$veyra" --headless --documents "$work" --ms 300 --trace record) || fail "veyra exited $?"
    grep -qx 'SAVE' <<<"$out" || fail "no SAVE line for the first-run record in: $out"
    [ -s "$work/userdata.txt" ] || fail "no userdata.txt written"
    out=$("$veyra" --headless --documents "$work" --ms 300) || fail "veyra exited $?"
    ! grep -qx 'SAVE' <<<"$out" || fail "SAVE printed without --trace record: $out"
    ;;
  demo_outputs)
    "$veyra" --headless --demo engine --ms 2000 --dump-tree "$work/t.json" \
      --screenshot "$work/s.png" >/dev/null || fail "veyra exited $?"
    grep -q '"demo.sprite"' "$work/t.json" || fail "tree dump lacks the demo"
    [ "$(head -c 8 "$work/s.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
      fail "screenshot is not a PNG"
    ;;
  bad_option)
    "$veyra" --headless --frobnicate >/dev/null 2>&1
    [ $? -eq 2 ] || fail "an unknown option should exit 2"
    ;;
  scene_flag)
    out=$("$veyra" --headless --documents "$work" --scene screen_loading \
      --scene-params '{"scene":"screen_company"}' --trace scenes --ms 1000) ||
      fail "veyra exited $?"
    expect_lines $'SCENE screen_loading {"scene":"screen_company"}\nSCENE screen_company null' \
      "$(grep '^SCENE' <<<"$out")"
    err=$("$veyra" --headless --documents "$work" --scene no_such_scene 2>&1 >/dev/null)
    [ $? -eq 2 ] || fail "an unknown scene should exit 2"
    grep -q 'no_such_scene' <<<"$err" || fail "the message should name the scene: $err"
    "$veyra" --headless --documents "$work" --scene screen_company --scene-params '[1]' \
      >/dev/null 2>&1
    [ $? -eq 2 ] || fail "params that are not an object should exit 2"
    ;;
  trace_creatures)
    # The last intro scene opens with its creatures; a tap on "Skip intro"
    # takes the game to the title and leaves none behind.
    printf '{"t":2000,"touch":"began","id":1,"x":560,"y":906}\n{"t":2040,"touch":"ended","id":1,"x":560,"y":906}\n' \
      >"$work/skip.jsonl"
    out=$("$veyra" --headless --documents "$work" --scene screen_intro4 --ms 3000 \
      --trace creatures --trace scenes --script "$work/skip.jsonl") || fail "veyra exited $?"
    lines=$(grep '^CREATURES' <<<"$out")
    expect_lines 'CREATURES 0 tap=20 flick=5 slash=1 ender=0' "$(head -n1 <<<"$lines")"
    grep -qE '^CREATURES [0-9]+ tap=0 flick=0 slash=0 ender=0$' <<<"$(tail -n1 <<<"$lines")" ||
      fail "creatures left after the skip: $lines"
    grep -qx 'SCENE screen_title null' <<<"$out" || fail "the skip did not reach the title: $out"
    out=$("$veyra" --headless --documents "$work" --ms 300) || fail "veyra exited $?"
    ! grep -q '^CREATURES' <<<"$out" || fail "CREATURES printed without --trace creatures"
    ;;
  bad_values)
    # Each bad flag, value or file exits 2 before the run, with a message that
    # names the flag or the script line. A hang (a named pipe opened and
    # waited on) shows as exit 124.
    mkfifo "$work/fifo"
    : >"$work/plain"
    printf '{"t":0,"key":"back"}\n{"t":10,"touch":"began"\n' >"$work/broken.jsonl"
    printf '{"t":1e300,"key":"back"}\n' >"$work/far.jsonl"
    while IFS='|' read -r args mentions; do
      read -ra argv <<<"$args"
      err=$(timeout 20 "$veyra" --headless --documents "$work/docs" "${argv[@]}" 2>&1 >/dev/null)
      rc=$?
      [ $rc -eq 2 ] || fail "veyra $args exited $rc, not 2 ($err)"
      grep -qF -- "$mentions" <<<"$err" || fail "veyra $args: \"$err\" does not mention $mentions"
    done <<EOF
--frobnicate|--frobnicate
--ms abc|--ms
--ms 1e300|--ms
--dt 0|--dt
--script $work/none.jsonl|--script
--script $work/fifo|--script
--script $work/broken.jsonl|broken.jsonl:2:
--script $work/far.jsonl|far.jsonl:1:
--clock 2023-02-29T12:00:00|--clock
--clock 2024-03-10T23:59|--clock
--services maybe|--services
--service-log $work/no/such/services.log|--service-log
--documents $work/plain|--documents
EOF
    ;;
  clock_and_services)
    # A clock a minute before midnight, a documents folder still to be made,
    # and the stand-ins logged in, with their calls logged.
    "$veyra" --headless --documents "$work/new/docs" --clock 2024-03-10T23:59:00 --ms 120000 \
      --services logged-in --service-log "$work/services.log" >/dev/null || fail "veyra exited $?"
    [ -s "$work/new/docs/userdata.txt" ] || fail "the documents folder was not made and used"
    grep -qxF '{"service":"gameservices","call":"initialize"}' "$work/services.log" ||
      fail "no initialize call in the service log: $(cat "$work/services.log")"
    ;;
  probe_formats)
    expect_lines $'00:00:00.00\n00:01:01.23\n00:00:00.00\n01:02:03.45' \
      "$("$probe" timefmt 0 61230 -5000 3723450)"
    expect_lines $'1,234,567\nabc\n-9,876.5' "$("$probe" commafy 1234567 abc -9876.5)"
    expect_lines 'left=-40.00 top=0.00 right=680.00 bottom=960.00 width=720.00 height=960.00' \
      "$("$probe" magicres 768x1024)"
    ;;
  probe_gesture)
    # A straight stroke to the right; its "ended" point stays out of the box.
    out=$(printf '1 began 100 100\n1 moved 150 100\n1 moved 200 100\n1 moved 250 100\n1 ended 300 100\n' |
      "$probe" gesture | grep -v '^\[GESTURE\]')
    expect_lines '1 SwipeR 175.00 100.00 0.00' "$out"
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac
echo "ok: $case_name"
