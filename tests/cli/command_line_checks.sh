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
  achievements_probe)
    # A first run's record: nothing to unlock, and the check writes nothing.
    "$veyra" --headless --documents "$work/d" --ms 100 >/dev/null || fail "veyra exited $?"
    before=$(cat "$work/d/userdata.txt")
    expect_lines $'PHOTONS 350\nTOTAL 0' \
      "$("$probe" achievements check --documents "$work/d" --trace record 2>/dev/null)"
    [ "$(cat "$work/d/userdata.txt")" = "$before" ] || fail "a check that unlocks nothing saved"
    # A saving misc_set: the check's save, the misc_set's own, and the report.
    out=$("$probe" misc-set medusaslayer 1 --documents "$work/d" --trace record \
      --services logged-in --service-log "$work/s.log" 2>/dev/null) || fail "probe exited $?"
    expect_lines $'SAVE\nSAVE\nUNLOCKED medusaslayer\nQUEUED medusaslayer\nPHOTONS 470\nTOTAL 1' "$out"
    grep -qxF '{"service":"gameservices","call":"unlockAchievement","id":"medusaslayer"}' \
      "$work/s.log" || fail "no report in the service log: $(cat "$work/s.log")"
    grep -qxF '{"service":"gameservices","call":"postScore","board":"total_achievements","value":1}' \
      "$work/s.log" || fail "no total posted: $(cat "$work/s.log")"
    # Unlocked but never shown: queued again, never granted again.
    expect_lines $'QUEUED medusaslayer\nPHOTONS 470\nTOTAL 1' \
      "$("$probe" achievements check --documents "$work/d" 2>/dev/null)"
    # No record, or a damaged one: exit 2, the file as it was.
    "$probe" achievements check --documents "$work/none" >/dev/null 2>&1
    [ $? -eq 2 ] || fail "a missing record should exit 2"
    [ ! -e "$work/none/userdata.txt" ] || fail "a missing record was written"
    printf '{"photons": 1' >"$work/d/userdata.txt"
    err=$("$probe" misc-set pacifist 1 --documents "$work/d" 2>&1 >/dev/null)
    [ $? -eq 2 ] || fail "a damaged record should exit 2"
    grep -q 'userdata.txt' <<<"$err" || fail "the message should name the file: $err"
    [ "$(cat "$work/d/userdata.txt")" = '{"photons": 1' ] || fail "the damaged record was touched"
    ;;
  achievements_screens)
    ids="headstrong applooting strokeofluck gravedigger undertaker apocalypsenow solarharvester
      panicattack pacifist cigarettebreak theonepercent loyalcustomer readyforaction excited
      thirtylives novshadowslayer connoiseur medusaslayer deathbringer wardenswrath sunscreened
      heliophobe destroyer unstoppable fivemoreminutes dontstopbelievin rudeinterruptions"
    list=$(for id in $ids; do printf '"%s":"ok",' "$id"; done)
    list="{${list%,}}"
    mkdir -p "$work/all"
    printf '{"achievements":{"list":%s,"shown":%s},"hs":{"score":{"normal":1234567}}}' \
      "$list" "$list" >"$work/all/userdata.txt"
    for state in logged-in logged-out; do
      rm -f "$work/s.log"
      "$veyra" --headless --documents "$work/all" --scene screen_achievements --services $state \
        --service-log "$work/s.log" --ms 500 >/dev/null || fail "veyra exited $?"
      n=$(grep -c '"call":"unlockAchievement"' "$work/s.log")
      want=27
      [ $state = logged-out ] && want=0
      [ "$n" -eq $want ] || fail "$state: $n reports on opening the achievements, not $want"
    done
    out=$("$veyra" --headless --documents "$work/all" --scene screen_highscores --services logged-out \
      --service-log "$work/h.log" --dump-tree "$work/t.json" --ms 500) || fail "veyra exited $?"
    grep -qx 'HIGH SCORE NOT REPORTED!' <<<"$out" || fail "no dropped post in: $out"
    ! grep -q postScore "$work/h.log" || fail "a post reached the service logged out"
    grep -qF '"text": "Highest points earned: 1,234,567"' "$work/t.json" ||
      fail "the best points are not shown"
    # The back key twice: one way out, through the loading scene.
    printf '{"t":400,"key":"back"}\n{"t":500,"key":"back"}\n' >"$work/back.jsonl"
    out=$("$veyra" --headless --documents "$work/all" --scene screen_highscores \
      --script "$work/back.jsonl" --trace scenes --ms 2000) || fail "veyra exited $?"
    expect_lines $'SCENE screen_highscores {}\nSCENE screen_loading {"effect":"crossfade","scene":"screen_mainmenu"}\nSCENE screen_mainmenu null' \
      "$(grep '^SCENE' <<<"$out")"
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac
echo "ok: $case_name"
