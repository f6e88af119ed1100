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
  game_field)
    # A game whose cards are all seen: a light put out by a Darkmite at once.
    printf '{"misc":{"tut_enemies":1,"tut_pause":1,"tut_powerups":1}}' >"$work/userdata.txt"
    printf '%s\n' '{"t":0,"set_radius":14}' \
      '{"t":0,"place":"enemy_tap","level":1,"x":320,"y":450}' \
      '{"t":0,"place":"enemy_flick","level":3,"x":320,"y":100}' \
      '{"t":0,"place":"enemy_tap","level":2,"x":2000,"y":450}' >"$work/s.txt"
    out=$("$veyra" --headless --documents "$work" --scene screen_maingame \
      --scene-params '{"mode":"normal"}' --script "$work/s.txt" --ms 1500 --trace game \
      --trace sound --dump-game "$work/game.json") || fail "veyra exited $?"
    for name in death recordCounters gameover; do
      [ "$(grep -c "^EVENT {\"name\":\"$name\"" <<<"$out")" = 1 ] ||
        fail "EVENT $name should come exactly once in: $out"
    done
    grep -q '^GAME {"clock":.*"running":false,"dead":true' <<<"$out" || fail "no GAME line of the dead game"
    grep -qx 'SOUND {"call":"playSfx","key":"sfx_youdied","channel":5}' <<<"$out" ||
      fail "no sound of the death in: $out"
    grep -q 'place refused: enemy_tap at (2000, 450) lies outside the game screen' <<<"$out" ||
      fail "a placement off the screen should be refused with a log line"
    grep -q '"kind": "enemy_flick"' "$work/game.json" || fail "the dump lacks the Specter"
    grep -q '"r_radius": 14' "$work/game.json" || fail "the dump lacks the light's radius"
    ;;
  game_script_errors)
    for line in '{"t":0,"place":"enemy_blob","x":10,"y":10}' \
      '{"t":0,"place":"enemy_tap","level":5,"x":10,"y":10}' \
      '{"t":0,"place":"enemy_ender","level":2,"x":10,"y":10}' '{"t":0,"set_radius":"big"}'; do
      printf '{"t":0,"touch":"began","id":1,"x":5,"y":5}\n%s\n' "$line" >"$work/bad.txt"
      err=$("$veyra" --headless --documents "$work" --scene screen_maingame \
        --script "$work/bad.txt" --ms 100 2>&1 >/dev/null)
      [ $? -eq 2 ] || fail "a bad line should exit 2: $line"
      grep -q 'bad.txt:2:' <<<"$err" || fail "the message should name line 2: $err"
    done
    "$veyra" --headless --trace frobs >/dev/null 2>&1
    [ $? -eq 2 ] || fail "an unknown trace should exit 2"
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac
echo "ok: $case_name"
