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
  front_end_opening)
    # A cold start: the splash, its music at 3200 ms, the fade to the intro at 5500 ms.
    out=$("$veyra" --headless --documents "$work" --dt 25 --ms 6000 --trace scenes \
      --trace changes --trace sound) || fail "veyra exited $?"
    [ "$(grep -m1 '^SCENE' <<<"$out")" = 'SCENE screen_company null' ] ||
      fail "the splash is not the first scene: $out"
    grep -qx 'SOUND {"call":"playBgm","key":"bgm_intro","fadeOutTime":200,"clock":3200}' \
      <<<"$out" || fail "no intro music at 3200 ms in: $out"
    grep -qx 'CHANGE 5500 accepted screen_intro1 fade 200 null' <<<"$out" ||
      fail "no fade to the intro at 5500 ms in: $out"
    [ "$(grep -c 'accepted screen_intro1' <<<"$out")" = 1 ] || fail "the intro is entered twice"
    ! "$veyra" --headless --trace nothing >/dev/null 2>&1 || fail "an unknown trace should fail"
    ;;
  menu_quit)
    # The back key on the menu asks; "Yes" ends the run at that frame, exit 0.
    "$veyra" --headless --documents "$work" --ms 100 >/dev/null || fail "veyra exited $?"
    printf '%s\n' '{"t":500,"key":"back"}' '{"t":700,"touch":"began","x":200,"y":565}' \
      '{"t":750,"touch":"ended","x":200,"y":565}' >"$work/quit.txt"
    out=$("$veyra" --headless --documents "$work" --dt 25 --scene screen_mainmenu \
      --script "$work/quit.txt" --ms 5000) || fail "veyra exited $? after Yes"
    grep -q 'clock at 750 ms' <<<"$out" || fail "the run did not end on Yes: $out"
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac
echo "ok: $case_name"
