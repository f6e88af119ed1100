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
    # Params nested this deep would overflow the stack when copied.
    deep="{\"scene\":$(printf '[%.0s' {1..25000})$(printf ']%.0s' {1..25000})}"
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
--scene screen_loading --scene-params $deep|--scene-params
--renderer bogus|--renderer
EOF
    ;;
  pipe_documents)
    # A named pipe in place of the game services' file never holds a
    # logged-in game whose end reports its scores (a hang shows as exit 124).
    mkdir "$work/docs"
    mkfifo "$work/docs/gameservices.json"
    printf '{"misc":{"tut_enemies":1,"tut_pause":1,"tut_powerups":1}}' >"$work/docs/userdata.txt"
    # A Darkmite tapped, then a light put out once the services answer.
    printf '%s\n' '{"t":0,"place":"enemy_tap","level":1,"x":320,"y":200}' \
      '{"t":300,"touch":"began","id":1,"x":320,"y":200}' \
      '{"t":340,"touch":"ended","id":1,"x":320,"y":200}' '{"t":900,"set_radius":14}' \
      '{"t":900,"place":"enemy_tap","level":1,"x":320,"y":450}' >"$work/s.txt"
    timeout 60 "$veyra" --headless --documents "$work/docs" --services logged-in \
      --service-log "$work/services.log" --scene screen_maingame --scene-params '{"mode":"normal"}' \
      --script "$work/s.txt" --ms 4000 >/dev/null 2>&1
    rc=$?
    [ $rc -eq 0 ] || fail "a logged-in game over a piped gameservices.json exited $rc"
    grep -q '"call":"postScore","board":"normal_points"' "$work/services.log" ||
      fail "the game reported no score: $(cat "$work/services.log")"
    ;;
  outputs_that_fail)
    # What a run cannot write or do fails it (exit 1), with a message: a
    # service log that takes nothing, and a scene that cannot be loaded,
    # whose alert nobody answers in a headless run.
    err=$("$veyra" --headless --documents "$work" --ms 300 --services logged-in \
      --service-log /dev/full 2>&1 >/dev/null)
    rc=$?
    [ $rc -eq 1 ] || fail "a service log on a full disk exited $rc, not 1 ($err)"
    grep -qF -- '--service-log: cannot write /dev/full: No space left on device' <<<"$err" ||
      fail "no message for the lost service log: $err"
    out=$("$veyra" --headless --documents "$work" --scene screen_loading \
      --scene-params '{"scene":"no_such_scene"}' --ms 2000 2>&1)
    rc=$?
    [ $rc -eq 1 ] || fail "a failed scene load exited $rc, not 1"
    grep -qF "Stagehand ERROR: Failed to load module 'no_such_scene'" <<<"$out" ||
      fail "the alert's text is not in the output: $out"
    ;;
  window_draw_path)
    # A window says once, at its start, how it draws; SDL's dummy video driver
    # has no GPU, so the compositor.
    out=$("$veyra" --window 64x96 --ms 200 --documents "$work") || fail "veyra exited $?"
    expect_lines 'veyra: draw path compositor (auto: SDL has no accelerated renderer here)' \
      "$(grep '^veyra: draw path' <<<"$out")"
    out=$("$veyra" --window 64x96 --ms 200 --documents "$work" --renderer compositor) ||
      fail "veyra exited $?"
    expect_lines 'veyra: draw path compositor (--renderer compositor)' \
      "$(grep '^veyra: draw path' <<<"$out")"
    "$veyra" --help | grep -q -- '--renderer auto|gpu|compositor' || fail "--help lacks --renderer"
    ;;
  window_under_xvfb)
    # A window on an X server without a GPU (Xvfb, whose OpenGL is Mesa's
    # llvmpipe on the processor) draws through the compositor unless told
    # otherwise; a Normal game crowded with 280 Darkmites then runs 10 s with
    # processor time and memory to spare. The figures are the game's own
    # process (the renderer probe is a child of its own), read from /proc
    # while it runs; a build with the sanitizers prints them only, its
    # memory being the sanitizers'.
    command -v xvfb-run >/dev/null || fail "xvfb-run is missing (Debian package xvfb)"
    in_xvfb() {
      env -u SDL_VIDEODRIVER LSAN_OPTIONS="suppressions=$(dirname "$0")/system_leaks.supp" \
        xvfb-run -a -s "-screen 0 720x1080x24" "$@"
    }
    out=$(in_xvfb "$veyra" --window 480x720 --ms 300 --documents "$work") || fail "veyra exited $?"
    grep -q '^veyra: draw path compositor (auto: .*rasterises on the processor)$' <<<"$out" ||
      fail "auto under Xvfb should name the compositor: $(grep '^veyra: draw path' <<<"$out")"
    # Mesa's driver, unloaded at the end, leaves blocks the leak checker
    # cannot name.
    out=$(ASAN_OPTIONS=detect_leaks=0 in_xvfb "$veyra" --window 480x720 --ms 300 \
      --documents "$work" --renderer gpu) ||
      fail "veyra exited $?"
    grep -q '^veyra: draw path gpu (--renderer gpu' <<<"$out" ||
      fail "--renderer gpu should force the accelerated path: $(grep '^veyra: draw path' <<<"$out")"
    out=$(in_xvfb "$veyra" --window 480x720 --ms 300 --documents "$work" --renderer compositor) ||
      fail "veyra exited $?"
    expect_lines 'veyra: draw path compositor (--renderer compositor)' \
      "$(grep '^veyra: draw path' <<<"$out")"
    printf '{"misc":{"tut_enemies":1,"tut_pause":1,"tut_powerups":1,"tut_ender":1}}' \
      >"$work/userdata.txt"
    awk 'BEGIN {
      for (i = 0; i < 280; i++) {
        a = 2 * 3.141592653589793 * i / 280; r = 180 + (i % 8) * 30
        x = 320 + r * cos(a); y = 480 + 1.5 * r * sin(a)
        x = x < 20 ? 20 : (x > 620 ? 620 : x); y = y < 20 ? 20 : (y > 940 ? 940 : y)
        printf "{\"t\":600,\"place\":\"enemy_tap\",\"level\":%d,\"x\":%.1f,\"y\":%.1f,\"speed\":0.01}\n", i % 5, x, y
      }
      for (t = 1000; t <= 10000; t += 500) printf "{\"t\":%d,\"set_radius\":64}\n", t
    }' >"$work/crowd.jsonl"
    in_xvfb sh -c 'echo $$ >"$1"; shift; exec "$@"' sh "$work/pid" "$veyra" --window 480x720 \
      --documents "$work" --scene screen_maingame --scene-params '{"mode":"normal"}' \
      --script "$work/crowd.jsonl" --ms 10000 >"$work/crowd.out" 2>&1 &
    runner=$!
    ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null; }
    hwm() { awk '/^VmHWM:/ {print $2}' "/proc/$1/status" 2>/dev/null; }
    started=$(date +%s%N) pid="" at2="" ticks2="" last="" last_ticks="" peak=0
    while kill -0 "$runner" 2>/dev/null; do
      [ -n "$pid" ] || pid=$(cat "$work/pid" 2>/dev/null)
      if [ -n "$pid" ] && t=$(ticks "$pid") && [ -n "$t" ]; then
        now=$(date +%s%N)
        kb=$(hwm "$pid") && [ -n "$kb" ] && [ "$kb" -gt "$peak" ] && peak=$kb
        if [ -z "$at2" ] && [ $((now - started)) -ge 2000000000 ]; then at2=$now ticks2=$t; fi
        last=$now last_ticks=$t
      fi
      sleep 0.1
    done
    wait "$runner" || fail "the crowded window game exited $?: $(tail -5 "$work/crowd.out")"
    grep -q '^veyra: draw path compositor (auto: ' "$work/crowd.out" ||
      fail "the crowded game did not draw through the compositor: $(head -3 "$work/crowd.out")"
    [ -n "$at2" ] && [ "$last" -gt "$at2" ] || fail "the crowded game was not seen running past 2 s"
    share=$(awk -v t="$((last_ticks - ticks2))" -v ns="$((last - at2))" -v hz="$(getconf CLK_TCK)" \
      'BEGIN {printf "%.2f", t / hz / (ns / 1e9)}')
    peak_mb=$(awk -v kb="$peak" 'BEGIN {printf "%.1f", kb * 1024 / 1e6}')
    echo "crowded window game under Xvfb: $share of one core after 2 s, peak resident $peak_mb MB"
    # Its share of a core is the machine's as much as the game's, so it is
    # only reported (a slow or busy machine is no fault of the game); the
    # memory is the game's own.
    if [ "${VEYRA_SANITIZED:-OFF}" != ON ]; then
      awk -v m="$peak_mb" 'BEGIN {exit !(m < 120)}' || fail "the crowded game peaked at $peak_mb MB"
    fi
    ;;
  clock_and_services)
    # A clock a minute before midnight, a documents folder still to be made,
    # and the stand-ins logged in, with their calls logged.
    "$veyra" --headless --documents "$work/new/docs" --clock 2024-03-10T23:59:00 --ms 120000 \
      --services logged-in --service-log "$work/services.log" >/dev/null || fail "veyra exited $?"
    [ -s "$work/new/docs/userdata.txt" ] || fail "the documents folder was not made and used"
    grep -qxF '{"service":"gameservices","call":"initialize"}' "$work/services.log" ||
      fail "no initialize call in the service log: $(cat "$work/services.log")"
    # A social session still open at launch is reopened; a logged-out start
    # asks the network for nothing.
    grep -qxF '{"service":"social","call":"request","path":"me"}' "$work/services.log" ||
      fail "the open social session was not reopened: $(cat "$work/services.log")"
    "$veyra" --headless --documents "$work/out" --ms 2000 --service-log "$work/out.log" >/dev/null ||
      fail "veyra exited $?"
    ! grep -q '"service":"social"' "$work/out.log" || fail "a logged-out start called the network"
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
  missions_first_run)
    "$veyra" --headless --documents "$work" --ms 300 >/dev/null || fail "veyra exited $?"
    out=$("$probe" missions show --documents "$work") || fail "missions show exited $?"
    grep -qx 'LEVEL 1' <<<"$out" || fail "no level 1 in: $out"
    expect_lines $'kill\nwave_normal\ntime_normal' "$(awk '/^MISSION/ {print $2}' <<<"$out")"
    grep -qx 'COST 500' <<<"$out" || fail "no cost in: $out"
    ;;
  probe_missions)
    expect_lines $'3000\n4\n15' "$("$probe" missions goal kill 20; "$probe" missions goal \
      wave_normal 109; "$probe" missions goal wave_frenzy 99)"
    goal=$("$probe" missions goal time_normal 1 --seed 7) || fail "goal exited $?"
    [ "$goal" -ge 66766 ] && [ "$goal" -le 126666 ] || fail "time_normal goal $goal out of range"
    [ "$goal" = "$("$probe" missions goal time_normal 1 --seed 7)" ] || fail "a seed draws alike"
    for bad in "goal no_such_kind 1" "goal kill 0" "goal kill x" "frobnicate"; do
      "$probe" missions $bad >/dev/null 2>&1
      [ $? -eq 2 ] || fail "missions $bad should exit 2"
    done
    "$veyra" --headless --documents "$work" --ms 300 >/dev/null || fail "veyra exited $?"
    cp "$work/userdata.txt" "$work/before.txt"
    echo '{"mode":"versus","kills":30,"ctime":999999,"max_kills_in_a_tap":3}' >"$work/vs.json"
    out=$("$probe" missions update --documents "$work" --counters "$work/vs.json" --trace record)
    grep -qx 'RESULT true' <<<"$out" || fail "no RESULT true in: $out"
    grep -qx 'MISSION kill 30 100 0 Destroy 100 enemies (30/100)' <<<"$out" ||
      fail "kill did not count the versus kills: $out"
    grep -qx 'MISSION wave_normal 0 4 0 Reach 4 waves in Normal Mode' <<<"$out" ||
      fail "wave_normal moved: $out"
    ! grep -qx 'SAVE' <<<"$out" || fail "saved without --save: $out"
    cmp -s "$work/userdata.txt" "$work/before.txt" || fail "the record changed without --save"
    out=$("$probe" missions update --documents "$work" --counters "$work/vs.json" --save \
      --trace record)
    [ "$(grep -cx 'SAVE' <<<"$out")" = 1 ] || fail "expected one SAVE in: $out"
    grep -q '"progress": 30' "$work/userdata.txt" || fail "the saved record lacks the progress"
    cp "$work/userdata.txt" "$work/before.txt"
    echo '[1, 2]' >"$work/list.json"
    "$probe" missions update --documents "$work" --counters "$work/list.json" --save >/dev/null 2>&1
    [ $? -eq 2 ] || fail "counters that are not a record should exit 2"
    "$probe" missions update --documents "$work" --counters "$work/none.json" --save \
      >/dev/null 2>&1
    [ $? -eq 2 ] || fail "missing counters should exit 2"
    cmp -s "$work/userdata.txt" "$work/before.txt" || fail "bad counters changed the record"
    mkdir "$work/empty"
    "$probe" missions show --documents "$work/empty" >/dev/null 2>&1
    [ $? -eq 2 ] || fail "a missing record should exit 2"
    [ ! -e "$work/empty/userdata.txt" ] || fail "a missing record was written"
    ;;
  probe_missions_buy)
    level3() {  # photons
      mkdir -p "$work/$1"
      cat >"$work/$1/userdata.txt" <<EOF
{"photons": $1, "audio_bgm_level": 0.5, "audio_sfx_level": 0.5, "missions": {"level": 3,
 "list": [{"id": "full_volume", "lvl": 3, "progress": 1, "max_progress": 3},
          {"id": "use_wipeout_flick", "lvl": 3, "progress": 2, "max_progress": 5},
          {"id": "kill_tendril", "lvl": 3, "progress": 50, "max_progress": 140}]}}
EOF
    }
    level3 1500
    out=$("$probe" missions buy 1 --documents "$work/1500" --trace record) || fail "buy exited $?"
    expect_lines 'DIALOG Do you want to trade 1500 photons to complete this mission?
SAVE
LEVEL 3
MISSION full_volume 1 3 1 Play 3 sessions of any mode with maximum volume (3/3)
MISSION use_wipeout_flick 2 5 0 Use 5 Spectre Flares (2/5)
MISSION kill_tendril 50 140 0 Destroy 140 Tendrils (50/140)
COST 1500
PHOTONS 0' "$out"
    grep -q '"completed": "ok", "id": "full_volume"' "$work/1500/userdata.txt" ||
      fail "the bought mission was not saved as completed"
    level3 1499
    cp "$work/1499/userdata.txt" "$work/before.txt"
    out=$("$probe" missions buy 1 --documents "$work/1499" --trace record) || fail "buy exited $?"
    grep -qx 'DIALOG Sorry, you do not have enough photons to complete this mission.' <<<"$out" ||
      fail "no not-enough dialog in: $out"
    grep -qx 'PHOTONS 1499' <<<"$out" || fail "photons changed: $out"
    ! grep -qx 'SAVE' <<<"$out" || fail "saved with too few photons: $out"
    cmp -s "$work/1499/userdata.txt" "$work/before.txt" || fail "too few photons changed the record"
    rm -rf "$work/1500"
    level3 1500
    out=$("$probe" missions buy 2 --documents "$work/1500" --yes-taps 2 --trace record) ||
      fail "buy exited $?"
    [ "$(grep -cx 'SAVE' <<<"$out")" = 1 ] || fail "a double Yes saved twice: $out"
    grep -qx 'PHOTONS 0' <<<"$out" || fail "a double Yes charged twice: $out"
    "$probe" missions buy 4 --documents "$work/1500" >/dev/null 2>&1
    [ $? -eq 2 ] || fail "row 4 should exit 2"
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
    grep -q '^SOUND {"call":"playSfx","key":"sfx_youdied","channel":5,"clock":' <<<"$out" ||
      fail "no sound of the death in: $out"
    grep -q 'place refused: enemy_tap at (2000, 450) lies outside the game screen' <<<"$out" ||
      fail "a placement off the screen should be refused with a log line"
    grep -q '"kind": "enemy_flick"' "$work/game.json" || fail "the dump lacks the Specter"
    grep -q '"r_radius": 14' "$work/game.json" || fail "the dump lacks the light's radius"
    ;;
  game_pause_hold)
    # A top-right hold at dt 100: the ring from the second frame, the pause on the fifth;
    # back resumes through the countdown, and a suspend pauses again.
    printf '{"misc":{"tut_enemies":1,"tut_pause":1,"tut_powerups":1}}' >"$work/userdata.txt"
    printf '%s\n' '{"t":500,"touch":"began","id":1,"x":600,"y":150}' \
      '{"t":1200,"touch":"ended","id":1,"x":600,"y":150}' '{"t":2200,"key":"back"}' \
      '{"t":6500,"app":"suspend"}' '{"t":6600,"app":"resume"}' >"$work/s.txt"
    out=$("$veyra" --headless --documents "$work" --scene screen_maingame --script "$work/s.txt" \
      --ms 7000 --dt 100 --trace game) || fail "veyra exited $?"
    game=$(grep '^GAME ' <<<"$out" | sed -n '6,11p' |
      sed -E 's/.*"paused":([a-z]+),"countdown":([a-z]+),"hold_rings":([0-9]+).*/\1 \2 \3/')
    # Lines 6 to 11 are the frames F0 (the touch applied, at 500 ms) to F5.
    expect_lines $'false false 0\nfalse false 0\nfalse false 1\nfalse false 1\nfalse false 1\ntrue false 0' \
      "$game"
    expect_lines $'showPause\nhidePause\ncountdown_end\nshowPause' \
      "$(grep '^EVENT ' <<<"$out" | sed -E 's/EVENT \{"name":"([a-z_A-Z]+)".*/\1/')"
    grep -q '"countdown":true' <<<"$out" || fail "no GAME line of the countdown"
    grep '^GAME ' <<<"$out" | tail -1 | grep -q '"paused":true.*"times_paused":2' ||
      fail "the suspend should pause a second time: $(grep '^GAME ' <<<"$out" | tail -1)"
    ;;
  game_pause_menu)
    # "main menu", then Yes: the game is credited once and the hop goes to the menu.
    printf '{"misc":{"tut_enemies":1,"tut_pause":1,"tut_powerups":1}}' >"$work/userdata.txt"
    printf '%s\n' '{"t":500,"touch":"began","id":1,"x":600,"y":150}' \
      '{"t":1200,"touch":"ended","id":1,"x":600,"y":150}' \
      '{"t":2500,"touch":"began","id":2,"x":320,"y":580}' \
      '{"t":2550,"touch":"ended","id":2,"x":320,"y":580}' \
      '{"t":3300,"touch":"began","id":3,"x":176,"y":540}' \
      '{"t":3350,"touch":"ended","id":3,"x":176,"y":540}' >"$work/s.txt"
    out=$("$veyra" --headless --documents "$work" --scene screen_maingame --script "$work/s.txt" \
      --ms 4500 --dt 100 --trace game --trace scenes --dump-tree "$work/t.json") ||
      fail "veyra exited $?"
    grep -q '"popup":"confirm"' <<<"$out" || fail "no GAME line with the question open"
    [ "$(grep -c '^EVENT {"name":"recordCounters"' <<<"$out")" = 1 ] ||
      fail "leaving should credit exactly once: $out"
    grep -qx 'SCENE screen_loading {"effect":"crossfade","params":{"startidx":1},"scene":"screen_mainmenu"}' \
      <<<"$out" || fail "no hop to the main menu in: $(grep '^SCENE' <<<"$out")"
    ! grep -q sudden_kill_restore "$work/userdata.txt" || fail "leaving wrote a restore record"
    # The application quits during the 400 ms hop: still credited once.
    printf '{"t":3500,"app":"exit"}\n' >>"$work/s.txt"
    out=$("$veyra" --headless --documents "$work" --scene screen_maingame --script "$work/s.txt" \
      --ms 4500 --dt 100 --trace game) || fail "veyra exited $?"
    [ "$(grep -c '^EVENT {"name":"recordCounters"' <<<"$out")" = 1 ] ||
      fail "an exit during the hop should not credit again: $(grep '^EVENT' <<<"$out")"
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
  spawn_tables)
    expect_lines 'specters=0 darkmites=2 tendrils=0' "$("$probe" creation-rates normal 8000)"
    expect_lines 'specters=0.3 darkmites=0 tendrils=0' "$("$probe" creation-rates normal 8001)"
    expect_lines 'specters=0.366 darkmites=0 tendrils=0' \
      "$("$probe" creation-rates normal 8001 frenzy)"
    expect_lines 'specters=0.26 darkmites=2.3 tendrils=0.35' \
      "$("$probe" creation-rates normal 400001)"
    expect_lines 'specters=0.333 darkmites=1.11 tendrils=0.333' \
      "$("$probe" creation-rates frenzy 30000)"
    expect_lines '1' "$("$probe" level-table 79999)"
    expect_lines '1,2,2,2' "$("$probe" level-table 80000)"
    expect_lines '2,3,3,4,4,4,4,4,4,4' "$("$probe" level-table 300000)"
    expect_lines '20' "$("$probe" darkmite-speed 90000)"
    expect_lines '32' "$("$probe" darkmite-speed 300000)"
    for bad in 'creation-rates blood 10' 'creation-rates normal -1' 'level-table x' \
      'creation-rates normal 10 calm'; do
      # shellcheck disable=SC2086
      "$probe" $bad >/dev/null 2>&1
      [ $? -eq 2 ] || fail "veyra-probe $bad should exit 2"
    done
    ;;
  spawn_game)
    printf '{"misc":{"tut_enemies":1,"tut_pause":1,"tut_powerups":1,"tut_ender":1}}' \
      >"$work/userdata.txt"
    printf '%s\n' '{"t":0,"place":"nova","x":320,"y":100}' >"$work/s.txt"
    out=$("$veyra" --headless --documents "$work" --scene screen_maingame --seed 4 \
      --script "$work/s.txt" --ms 50000 --dt 100 --no-damage --trace spawns --trace game) ||
      fail "veyra exited $?"
    grep -q '^SPAWN {"kind":"enemy_tap","lvl":1,"fog":false,.*"move_speed":20,"by":"spawner"' \
      <<<"$out" || fail "no Darkmite from the spawner"
    grep -q '^SPAWN {"kind":"nova",.*"by":"place"' <<<"$out" || fail "no placed Light Bomb"
    grep -q '^EVENT {"name":"frenzy_start","currentTime":47000}' <<<"$out" ||
      fail "no frenzy at 47000 ms"
    grep -q '^GAME .*"dead":false.*"theme":"frenzy"' <<<"$out" || fail "no frenzy theme"
    ! grep -q '"dead":true' <<<"$out" || fail "--no-damage should keep the light burning"
    out=$("$veyra" --headless --documents "$work" --scene screen_maingame --no-spawns \
      --scene-params '{"mode":"frenzy"}' --ms 3000 --trace spawns)
    ! grep -q '^SPAWN' <<<"$out" || fail "--no-spawns should let nothing in: $out"
    "$veyra" --no-damage --ms 10 >/dev/null 2>&1
    [ $? -eq 2 ] || fail "--no-damage without --headless should exit 2"
    ;;
  probe_realm)
    graveyard() {  # dir photons
      mkdir -p "$work/$1"
      cat >"$work/$1/userdata.txt" <<EOF
{"photons": $2, "audio_bgm_level": 0.5, "audio_sfx_level": 0.5,
 "powerups": {"nova": 0, "wipeout_tap": 0, "wipeout_flick": 0, "wipeout_slash": 0, "supernova": 2},
 "misc": {"realm_entities": 0, "tut_graveyard": 1}}
EOF
    }
    graveyard rich 500
    out=$("$probe" realm buy 5 --documents "$work/rich" --trace record) || fail "buy exited $?"
    # Start-up may bring the hand-written record up to date first; the buy
    # itself is one save.
    expect_lines 'DIALOG You found an Electroblast. Do you want to use 500 Photons to break the shadow orb open?
SAVE
PHOTONS 0' "$(sed -n '/^DIALOG/,$p' <<<"$out")"
    grep -q '"supernova": 3' "$work/rich/userdata.txt" || fail "the Electroblast was not saved"
    graveyard short 499
    out=$("$probe" realm buy 5 --documents "$work/short" --trace record) || fail "buy exited $?"
    expect_lines 'DIALOG You found an Electroblast. Do you want to use 500 Photons to break the shadow orb open?
DIALOG Sorry, you currently do not have enough photons.
BUTTONS OK|Get more Photons
PHOTONS 499' "$(sed -n '/^DIALOG/,$p' <<<"$out")"
    "$probe" realm buy 5 --documents "$work/short" >/dev/null || fail "buy exited $?"
    cp "$work/short/userdata.txt" "$work/before.txt"
    "$probe" realm buy 5 --documents "$work/short" >/dev/null || fail "buy exited $?"
    cmp -s "$work/short/userdata.txt" "$work/before.txt" || fail "too few photons changed the record"
    out=$("$probe" realm loot 61 --documents "$work/rich" --seed 7) || fail "loot exited $?"
    [ "$(grep -c '^LOOT ' <<<"$out")" = 2 ] || fail "61 slices should pay twice: $out"
    grep -qx 'METER 1' <<<"$out" || fail "the meter should hold 1 after 61 slices: $out"
    again=$("$probe" realm loot 61 --documents "$work/short" --seed 7) || fail "loot exited $?"
    [ "$(grep '^LOOT ' <<<"$out")" = "$(grep '^LOOT ' <<<"$again")" ] ||
      fail "one seed paid differently: $out / $again"
    cp "$work/short/userdata.txt" "$work/before.txt"
    for bad in "buy 0" "buy 6" "buy x" "loot -1"; do
      # shellcheck disable=SC2086
      "$probe" realm $bad --documents "$work/short" >/dev/null 2>&1
      [ $? -eq 2 ] || fail "realm $bad should exit 2"
    done
    "$probe" realm buy 1 --documents "$work/none" >/dev/null 2>&1
    [ $? -eq 2 ] || fail "a missing record should exit 2"
    cmp -s "$work/short/userdata.txt" "$work/before.txt" || fail "bad input changed the record"
    ;;
  realm_scene)
    mkdir -p "$work/d"
    cat >"$work/d/userdata.txt" <<EOF
{"photons": 10, "audio_bgm_level": 0.5, "audio_sfx_level": 0.5,
 "misc": {"realm_entities": 0, "tut_graveyard": 1}}
EOF
    "$veyra" --headless --documents "$work/d" --scene screen_realm --ms 500 \
      --dump-tree "$work/t.json" >/dev/null || fail "veyra exited $?"
    grep -q '"imgs/realm/nomore.png"' "$work/t.json" || fail "no no-more notice on an empty stock"
    ;;
  game_over)
    mkdir -p "$work/d"
    cat >"$work/d/userdata.txt" <<EOF
{"photons": 10, "audio_bgm_level": 0.5, "audio_sfx_level": 0.5,
 "misc": {"tut_enemies": 1, "tut_pause": 1, "tut_powerups": 1, "tut_ender": 1}}
EOF
    cat >"$work/die.txt" <<'EOF'
{"t":100,"set":{"points":5000,"currentTime":61224,"photonsGained":15,"ingame_counters":{"kills":450}}}
{"t":100,"set_radius":14}
{"t":100,"place":"enemy_tap","level":1,"x":320,"y":460}
EOF
    out=$("$veyra" --headless --documents "$work/d" --scene screen_maingame \
      --scene-params '{"mode":"normal"}' --script "$work/die.txt" --no-spawns --ms 4000 \
      --services logged-in --service-log "$work/s.log" --trace game \
      --dump-tree "$work/t.json") || fail "veyra exited $?"
    [ "$(grep -c '^EVENT .*"name":"credited"' <<<"$out")" = 1 ] || fail "not credited once"
    grep -q '"board":"normal_points","value":5000}' "$work/s.log" || fail "no points post"
    grep -q '"board":"normal_time","value":61' "$work/s.log" || fail "no time post"
    grep -q '"sudden_kill_restore"' "$work/d/userdata.txt" || fail "no restore record"
    grep -q '"panel_step":4' <<<"$out" || fail "the panel never finished counting"
    grep -q '"5,000 points scored"' "$work/t.json" || fail "no points on the panel"
    grep -q '"Restart"' "$work/t.json" || fail "no Restart button on the panel"
    photons=$(grep '"photons":' "$work/d/userdata.txt")
    out=$("$veyra" --headless --documents "$work/d" --ms 1500 --trace scenes --trace game) ||
      fail "veyra exited $?"
    grep -q '^SCENE screen_maingame .*"skr"' <<<"$out" || fail "no reopened game-over screen"
    ! grep -q '"name":"credited"' <<<"$out" || fail "the restored game was credited again"
    [ "$photons" = "$(grep '"photons":' "$work/d/userdata.txt")" ] || fail "photons changed"
    ;;
  evsun_game)
    # A steered light in the Vovaz Ozude world: tilt, a light moved at once,
    # a Darkmite and a bullet placed in world coordinates and put out.
    printf '{"misc":{"tut_evsun":1,"tut_evsun_tap":1,"tut_evsun_totem":1,"tut_pause":1}}' \
      >"$work/userdata.txt"
    printf '%s\n' '{"t":0,"tilt":[0,-0.2,-0.98]}' '{"t":500,"tilt":[0,0,-1]}' \
      '{"t":600,"set_light":[-500,800]}' '{"t":600,"set_radius":14}' \
      '{"t":600,"place":"enemy_tap","level":1,"x":-500,"y":790}' \
      '{"t":600,"place":"enemy_tap","level":1,"x":5000,"y":0}' >"$work/s.txt"
    out=$("$veyra" --headless --documents "$work" --scene screen_maingame_evsun \
      --scene-params '{}' --script "$work/s.txt" --ms 1500 --trace game --trace spawns \
      --dump-game "$work/game.json") || fail "veyra exited $?"
    grep -q '^GAME {.*"accelDir":\[0.2,0\]' <<<"$out" || fail "the tilt did not steer: $out"
    grep -q '^GAME {.*"dead":true.*"light":\[-500,800\],"accelDir":\[0,0\],"world":\[640,0\]' \
      <<<"$out" || fail "no GAME line of the put-out light at (-500, 800)"
    grep -q '^GAME {.*"paused":false,"countdown":false,"hold_rings":0,"popup":null,"gameover":true' \
      <<<"$out" || fail "no pause fields or open panel on the GAME line"
    for name in death gameover credited; do
      [ "$(grep -c "^EVENT {\"name\":\"$name\"" <<<"$out")" = 1 ] ||
        fail "EVENT $name should come exactly once in: $out"
    done
    grep -q '^SPAWN {"kind":"enemy_tap","lvl":1,.*"by":"place"' <<<"$out" || fail "no SPAWN of the placed Darkmite"
    grep -q 'place refused: enemy_tap at (5000, 0) lies outside the world' <<<"$out" ||
      fail "a placement outside the world should be refused"
    grep -q '"from": "evsun"' "$work/userdata.txt" || fail "no restore record saved"
    grep -q '"glowbullets": \[' "$work/game.json" || fail "the dump lacks the motes"
    # The next start reopens the lost run on its panel, crediting and posting nothing.
    out=$("$veyra" --headless --documents "$work" --ms 1500 --trace scenes --trace game \
      --services logged-in --service-log "$work/s.log") || fail "veyra exited $?"
    grep -q '^SCENE screen_maingame_evsun .*"skr"' <<<"$out" || fail "no reopened game-over screen"
    grep -q '^GAME {.*"dead":true.*"gameover":true' <<<"$out" || fail "the panel did not reopen"
    ! grep -q '"name":"credited"' <<<"$out" || fail "the restored run was credited again"
    ! grep -q '"board":"evsun_' "$work/s.log" || fail "the restored run posted a best"
    printf '{"t":0,"set_light":[1]}\n' >"$work/bad.txt"
    "$veyra" --headless --documents "$work" --scene screen_maingame_evsun \
      --script "$work/bad.txt" --ms 100 >/dev/null 2>&1
    [ $? -eq 2 ] || fail "a bad set_light line should exit 2"
    ;;
  evsun_totems)
    # A Chakra totem placed in the Vovaz Ozude world and tapped stands its
    # turret; an aura line wraps the light in the Ember Soul aura.
    printf '{"misc":{"tut_evsun":1,"tut_evsun_tap":1,"tut_evsun_totem":1,"tut_pause":1}}' \
      >"$work/userdata.txt"
    printf '%s\n' '{"t":0,"place":"totem","type":7,"x":250,"y":0}' \
      '{"t":300,"touch":"began","id":1,"x":570,"y":480}' \
      '{"t":340,"touch":"ended","id":1,"x":570,"y":480}' '{"t":400,"aura":3}' >"$work/s.txt"
    out=$("$veyra" --headless --no-spawns --documents "$work" --scene screen_maingame_evsun \
      --script "$work/s.txt" --ms 800 --trace game) || fail "veyra exited $?"
    grep -q '^GAME {.*"totems":\[{"type":7,"x":250' <<<"$out" || fail "no placed totem in: $out"
    grep -q '^GAME {.*"t_totems":1,.*"turrets":\[{"x":250,"y":0,"shotsLeft":5}\]' <<<"$out" ||
      fail "the tapped Chakra stood no turret"
    grep -q '^GAME {.*"auras":{"ember_soul":' <<<"$out" || fail "the aura line gave no aura"
    grep -q '^GAME {.*"loops":{"6":{"volume":0\.[0-9]*[1-9]' <<<"$out" ||
      fail "the Ember Soul loop stayed silent"
    printf '{"t":0,"aura":9}\n' >"$work/bad.txt"
    "$veyra" --headless --documents "$work" --scene screen_maingame_evsun \
      --script "$work/bad.txt" --ms 100 >/dev/null 2>&1
    [ $? -eq 2 ] || fail "an aura line of no kind should exit 2"
    ;;
  evsun_vs_opening)
    # The second Vovaz Ozude screen reads no params: a restore record starts a
    # live game with its ten counters. A light put out there leaves no restore
    # record and no death count; its back key opens the main menu's third
    # page, where the Vovaz Ozude game's opens the second.
    seen='{"misc":{"tut_evsun":1,"tut_evsun_tap":1,"tut_evsun_totem":1,"tut_pause":1}}'
    skr='{"skr":{"ctrs":{"kills":40,"times_paused":3},"score":700,"time":65000,"from":"evsun"}}'
    for params in "$skr" '{"skr":{"ctrs":"][","score":"lots"}}' '{"skr":7,"multiplayer":2}'; do
      printf '%s' "$seen" >"$work/userdata.txt"
      out=$("$veyra" --headless --documents "$work" --scene screen_maingame_evsun_vs \
        --scene-params "$params" --ms 200 --trace game) || fail "veyra exited $?"
      grep -q '^GAME {"clock":[0-9]*,"currentTime":[0-9]*,"running":true,"dead":false,"points":0,' \
        <<<"$out" || fail "no live game for $params: $out"
      grep -q '"ingame_counters":{"kills":0,"tap_kills":0,"flick_kills":0,"slash_kills":0,"max_radius":64,"max_pause_time":0,"lvl4_tap_kills":0,"lvl0_tap_kills":0,"light_absorbed":0,"max_time_without_absorbing_light":[0-9]*},' \
        <<<"$out" || fail "the counters should be exactly the ten for $params: $out"
      ! grep -q '"dead":true' <<<"$out" || fail "the restore record was read for $params"
    done
    # The social network has answered its login by the time the light goes out.
    printf '%s\n' '{"t":2000,"set_radius":5}' '{"t":2000,"place":"enemy_tap","level":1,"x":0,"y":0}' \
      '{"t":3200,"key":"back"}' >"$work/s.txt"
    for scene in screen_maingame_evsun_vs screen_maingame_evsun; do
      # Posting on: a first run's time is a new best.
      sed 's/^{/{"post_to_fb":"ok",/' <<<"$seen" >"$work/userdata.txt"
      rm -f "$work/s.log"
      out=$("$veyra" --headless --documents "$work" --scene "$scene" --script "$work/s.txt" \
        --ms 4500 --trace game --trace scenes --services logged-in --service-log "$work/s.log") ||
        fail "veyra exited $?"
      [ "$(grep -c '^EVENT {"name":"credited"' <<<"$out")" = 1 ] || fail "$scene: not credited once"
      grep -q '"board":"evsun_time"' "$work/s.log" || fail "$scene: the best time was not posted"
      if [ "$scene" = screen_maingame_evsun_vs ]; then
        grep -qx 'SCENE screen_mainmenu {"startidx":3}' <<<"$out" || fail "no third page: $out"
        ! grep -q '"sudden_kill_restore"' "$work/userdata.txt" || fail "a restore record was kept"
        ! grep -q '"times_died": [1-9]' "$work/userdata.txt" || fail "the death was counted"
        ! grep -q '"service":"social","call":"post"' "$work/s.log" || fail "the new time was posted"
      else
        grep -qx 'SCENE screen_mainmenu {"startidx":2}' <<<"$out" || fail "no second page: $out"
        grep -q '"sudden_kill_restore"' "$work/userdata.txt" || fail "no restore record"
        grep -q '"times_died": 1' "$work/userdata.txt" || fail "the death was not counted"
        grep -q '"service":"social","call":"post"' "$work/s.log" || fail "no new-time post"
      fi
    done
    printf '{"t":0,"set_light":[1]}\n' >"$work/bad.txt"
    "$veyra" --headless --documents "$work" --scene screen_maingame_evsun_vs \
      --script "$work/bad.txt" --ms 100 >/dev/null 2>&1
    [ $? -eq 2 ] || fail "a bad set_light line should exit 2"
    ;;
  evsun_vs_contact)
    # The contact pass with one shield, at two game times: motes at 120 s;
    # a shield lost with a mote at 240 s; a mote alone; an unshielded hit.
    # The second screen keeps its light's radius but for the loss a spent
    # shield's mote made; the Vovaz Ozude game's light grows and shrinks.
    printf '%s\n' '{"t":200,"set":{"currentTime":120000}}' \
      '{"t":200,"place":"glowbullet","x":0,"y":0}' '{"t":200,"place":"glowbullet","x":0,"y":0}' \
      '{"t":400,"set":{"currentTime":240000}}' '{"t":400,"place":"glowbullet","x":0,"y":0}' \
      '{"t":400,"place":"enemy_tap","level":1,"x":0,"y":0}' \
      '{"t":1500,"place":"glowbullet","x":0,"y":0}' \
      '{"t":2500,"place":"enemy_tap","level":2,"x":0,"y":0}' >"$work/s.txt"
    for scene in screen_maingame_evsun_vs screen_maingame_evsun; do
      printf '{"misc":{"tut_evsun":1,"tut_evsun_tap":1,"tut_evsun_totem":1,"tut_pause":1},"upgrades":{"brightshieldrune":1}}' \
        >"$work/userdata.txt"
      out=$("$veyra" --headless --no-spawns --documents "$work" --scene "$scene" \
        --script "$work/s.txt" --ms 4000 --trace game) || fail "veyra exited $?"
      blasts=$(grep '^EVENT {"name":"explosion"' <<<"$out" | sed 's/,"currentTime".*//')
      last=$(grep '^GAME' <<<"$out" | tail -1)
      if [ "$scene" = screen_maingame_evsun_vs ]; then
        expect_lines $'EVENT {"name":"explosion","etype":"ring","radius":128,"x":0,"y":0\nEVENT {"name":"explosion","etype":"ring","radius":126,"x":0,"y":0' \
          "$blasts"
        grep -q '"r_radius":63,"shields":0,' <<<"$last" || fail "the light should keep 63: $last"
      else
        expect_lines $'EVENT {"name":"explosion","etype":"ring","radius":136,"x":0,"y":0\nEVENT {"name":"explosion","etype":"ring","radius":140,"x":0,"y":0' \
          "$blasts"
        grep -q '"r_radius":35,"shields":0,' <<<"$last" || fail "the light should be at 35: $last"
      fi
      grep -q '"light_absorbed":4,' <<<"$last" || fail "$scene: four motes absorbed: $last"
      grep -q '"dead":false' <<<"$last" || fail "$scene: the light went out"
    done
    ;;
  evsun_vs_world)
    # An empty world until the first ring wave; the gated cards; a tapped
    # Chakra that acts at the top of its swell; the debug row past the cap.
    printf '{"misc":{"tut_evsun":1,"tut_pause":1}}' >"$work/userdata.txt"
    out=$("$veyra" --headless --documents "$work" --scene screen_maingame_evsun_vs --ms 18500 \
      --trace game) || fail "veyra exited $?"
    ! grep -q '^GAME {"clock":[0-9]*,"currentTime":\(1[0-7]\|[0-9]\)[0-9]\{3\},.*"counts":{"enemy_tap":[1-9]' \
      <<<"$out" || fail "a Darkmite came before the ring wave"
    ! grep -q '"glowbullets":[1-9]' <<<"$out" || fail "motes came into the world"
    grep -q '^GAME {"clock":[0-9]*,"currentTime":18[0-9]\{3\},.*"counts":{"enemy_tap":\([6-9]\|10\),' \
      <<<"$out" || fail "the ring wave brought no Darkmites"
    printf '{"misc":{"tut_evsun":1}}' >"$work/userdata.txt"
    out=$("$veyra" --headless --documents "$work" --scene screen_maingame_evsun_vs --ms 2500 \
      --trace game --dump-tree "$work/t.json") || fail "veyra exited $?"
    grep -q '"imgs/tutorials/pause.png"' "$work/t.json" || fail "no pause card after 2000 ms"
    ! grep -q '"imgs/tutorials/evsun.png"' "$work/t.json" || fail "a seen Vovaz Ozude card"
    grep -q '"tut_pause": 1' "$work/userdata.txt" || fail "the pause card set no flag"
    grep -q '^GAME {"clock":[0-9]*,"currentTime":20[0-3][0-9],"running":false' <<<"$out" ||
      fail "the pause card should halt play at 2000 ms: $out"
    printf '{"misc":{"tut_pause":1}}' >"$work/userdata.txt"
    "$veyra" --headless --documents "$work" --scene screen_maingame_evsun_vs --ms 300 \
      --dump-tree "$work/t.json" >/dev/null || fail "veyra exited $?"
    grep -q '"imgs/tutorials/evsun.png"' "$work/t.json" || fail "no Vovaz Ozude card at 50 ms"
    grep -q '"tut_evsun_2": 1' "$work/userdata.txt" || fail "the card set no flag of its own"
    ! grep -q '"tut_evsun": 1' "$work/userdata.txt" || fail "the card set the sequence's flag"
    # The Chakra, tapped where it stands 250 right of the light.
    printf '{"misc":{"tut_evsun":1,"tut_evsun_tap":1,"tut_evsun_totem":1,"tut_pause":1}}' \
      >"$work/userdata.txt"
    printf '%s\n' '{"t":0,"place":"totem","type":7,"x":250,"y":0}' \
      '{"t":300,"touch":"began","id":1,"x":570,"y":480}' \
      '{"t":340,"touch":"ended","id":1,"x":570,"y":480}' >"$work/s.txt"
    for scene in screen_maingame_evsun_vs screen_maingame_evsun; do
      out=$("$veyra" --headless --no-spawns --documents "$work" --scene "$scene" \
        --script "$work/s.txt" --ms 1200 --trace game) || fail "veyra exited $?"
      grep -q '^GAME {.*"points":10000,.*"turrets":\[{"x":250,"y":0,"shotsLeft":5}\]' <<<"$out" ||
        fail "$scene: the tapped Chakra stood no turret"
      waited=$(grep -c '^GAME {.*"points":10000,.*"turrets":\[\]' <<<"$out")
      if [ "$scene" = screen_maingame_evsun_vs ]; then
        [ "$waited" -ge 4 ] || fail "the turret should wait for the top of the swell: $waited frames"
      else
        [ "$waited" = 0 ] || fail "the Vovaz Ozude game's Chakra acts at once"
      fi
    done
    # Four presses of the seventh debug button past a full field of totems.
    printf '%s\n' '{"t":0,"place":"totem","type":1,"x":-600,"y":-800}' \
      '{"t":0,"place":"totem","type":2,"x":-600,"y":-700}' \
      '{"t":0,"place":"totem","type":3,"x":-600,"y":-600}' \
      '{"t":0,"place":"totem","type":4,"x":-600,"y":-500}' >"$work/s.txt"
    for t in 300 500 700 900; do
      printf '%s\n' "{\"t\":$t,\"touch\":\"began\",\"id\":2,\"x\":590,\"y\":910}" \
        "{\"t\":$((t + 40)),\"touch\":\"ended\",\"id\":2,\"x\":590,\"y\":910}" >>"$work/s.txt"
    done
    out=$("$veyra" --headless --no-spawns --documents "$work" --scene screen_maingame_evsun_vs \
      --script "$work/s.txt" --ms 1200 --trace game) || fail "veyra exited $?"
    last=$(grep '^GAME' <<<"$out" | tail -1)
    grep -q '"totems":8}' <<<"$last" || fail "eight totems should stand: $last"
    [ "$(grep -o '{"type":7,"x":[-0-9.]*,"y":[-0-9.]*' <<<"$last" | wc -l)" = 4 ] ||
      fail "four Chakra totems should stand: $last"
    ;;
  evsun_tables)
    expect_lines '{"t":60000,"levelPool":[1,2,2,2],"trickleRate":2,"moveSpeed":46.666666666666664,"moteGrowth":2,"moteTarget":14,"daybreakChance":100,"totemDrop":[10500,13500],"maxTotems":4}' \
      "$("$probe" evsun-rules 60000)"
    expect_lines '{"t":0,"levelPool":[1],"trickleRate":0,"moveSpeed":28,"moteGrowth":2,"moteTarget":14,"daybreakChance":100,"totemDrop":[4000,6000],"maxTotems":6}' \
      "$("$probe" evsun-rules --lightsummoner 5 0)"
    for bad in 'evsun-rules' 'evsun-rules -5' 'evsun-rules --lightsummoner 6 0' 'evsun-rules x'; do
      # shellcheck disable=SC2086
      "$probe" $bad >/dev/null 2>&1
      [ $? -eq 2 ] || fail "veyra-probe $bad should exit 2"
    done
    ;;
  help_probes)
    expect_lines $'{"r":0.25,"white":0.2785,"black":0}\n{"r":0.5,"white":0.207,"black":0.2171}\n{"r":0.7,"white":0,"black":0.2946}\n{"r":1,"white":0,"black":0}' \
      "$("$probe" almanac-flash 0.25 0.5 0.7 1)"
    expect_lines '{"length":90,"maxtime":3000}' "$("$probe" almanac-path 0,0 100,0)"
    for bad in "almanac-flash x" "almanac-flash" "almanac-flash inf" "almanac-path 1,2" \
      "almanac-path 0,0 nan,1" "almanac-path 0,0 5"; do
      # shellcheck disable=SC2086
      "$probe" $bad >/dev/null 2>&1
      [ $? -eq 2 ] || fail "veyra-probe $bad should exit 2"
    done
    ;;
  help_route)
    # Hub, Almanac, the Shadow page; its timeline; back three times to the menu.
    printf '%s\n' '{"t":1000,"touch":"began","id":1,"x":150,"y":470}' \
      '{"t":1025,"touch":"ended","id":1,"x":150,"y":470}' \
      '{"t":2025,"touch":"began","id":1,"x":30,"y":270}' \
      '{"t":2050,"touch":"ended","id":1,"x":30,"y":270}' \
      '{"t":3025,"touch":"began","id":1,"x":57,"y":54}' \
      '{"t":3050,"touch":"ended","id":1,"x":57,"y":54}' \
      '{"t":4025,"touch":"began","id":1,"x":57,"y":54}' \
      '{"t":4050,"touch":"ended","id":1,"x":57,"y":54}' \
      '{"t":5025,"touch":"began","id":1,"x":57,"y":54}' \
      '{"t":5050,"touch":"ended","id":1,"x":57,"y":54}' >"$work/route.txt"
    out=$("$veyra" --headless --documents "$work" --dt 25 --scene screen_loading \
      --scene-params '{"scene":"screen_help_hub"}' --script "$work/route.txt" --ms 6000 \
      --trace help --trace scenes --trace changes) || fail "veyra exited $?"
    at() { grep -m1 "^ALMANAC {\"clock\":$1," <<<"$out"; }
    grep -q '"page_alpha":1,' <<<"$(at 2650)" || fail "not at alpha 1 600 ms on: $(at 2650)"
    grep -q '"ticks":{"enemies":[1-9]' <<<"$(at 2650)" || fail "not ticked: $(at 2650)"
    grep -q '"destroyed":{}' <<<"$(at 3625)" || fail "destroyed before 600 ms: $(at 3625)"
    grep -q '"destroyed":{"enemies":1}' <<<"$(at 3650)" || fail "not destroyed: $(at 3650)"
    grep -q '"alive":0,"registry":{"enemy_tap":0,"enemy_ender":0},"page":null' <<<"$(at 3650)" ||
      fail "the page left something behind: $(at 3650)"
    [ "$(grep -c '"destroyed":{"enemies":2}' <<<"$out")" = 0 ] || fail "destroyed twice"
    grep -q 'CHANGE 4050 accepted screen_help_hub fade' <<<"$out" || fail "no way back to the hub"
    grep -q 'CHANGE 5050 accepted screen_mainmenu fade' <<<"$out" || fail "no way back to the menu"
    ;;
  help_controls)
    {
      printf '%s\n' '{"t":300,"touch":"began","id":1,"x":80,"y":890}' \
        '{"t":325,"touch":"ended","id":1,"x":80,"y":890}'
      for i in 1 2 3 4 5 6 7; do
        printf '{"t":%d,"touch":"began","id":1,"x":560,"y":890}\n' $((600 * i + 300))
        printf '{"t":%d,"touch":"ended","id":1,"x":560,"y":890}\n' $((600 * i + 325))
      done
      printf '%s\n' '{"t":5000,"touch":"began","id":1,"x":300,"y":400}' \
        '{"t":5025,"touch":"moved","id":1,"x":341,"y":400}' \
        '{"t":5050,"touch":"ended","id":1,"x":341,"y":400}' \
        '{"t":6000,"key":"back"}' '{"t":6100,"key":"back"}'
    } >"$work/pager.txt"
    out=$("$veyra" --headless --documents "$work" --dt 25 --scene screen_controls \
      --script "$work/pager.txt" --ms 6200 --trace help --trace keys --trace changes) ||
      fail "veyra exited $?"
    grep -q '^CONTROLS {"clock":850,"current_page":1,"selected":\[1\]}' <<<"$out" ||
      fail "the left arrow moved page 1: $(grep -m1 '"clock":850' <<<"$out")"
    grep -q '^CONTROLS {"clock":4900,"current_page":7,"selected":\[7\]}' <<<"$out" ||
      fail "seven right arrows do not reach page 7 alone: $(grep -m1 '"clock":4900' <<<"$out")"
    grep -q '^CONTROLS {"clock":5100,"current_page":6,"selected":\[6\]}' <<<"$out" ||
      fail "a drag of 41 does not turn back: $(grep -m1 '"clock":5100' <<<"$out")"
    grep -qx 'KEY {"clock":6000,"key":"back","phase":"down","handled":true}' <<<"$out" ||
      fail "the first back is not taken: $(grep '^KEY' <<<"$out")"
    grep -qx 'KEY {"clock":6100,"key":"back","phase":"down","handled":false}' <<<"$out" ||
      fail "a second back is taken: $(grep '^KEY' <<<"$out")"
    grep -q 'CHANGE 6000 accepted screen_loading crossfade 200 {"effect":"crossfade","scene":"screen_mainmenu"}' \
      <<<"$out" || fail "the back key does not lead to the menu: $(grep '^CHANGE' <<<"$out")"
    ;;
  help_shadow_tap)
    # The Darkmite mode of level 3: a tap splits the Darkmite and kills within 64 units.
    printf '%s\n' '{"t":500,"touch":"began","id":1,"x":30,"y":270}' \
      '{"t":525,"touch":"ended","id":1,"x":30,"y":270}' \
      '{"t":1400,"touch":"began","id":1,"x":300,"y":510}' \
      '{"t":1425,"touch":"ended","id":1,"x":300,"y":510}' \
      '{"t":1600,"place":"enemy_tap","level":3,"x":320,"y":700,"tag":"three"}' \
      '{"t":2000,"touch":"began","id":2,"x":320,"y":700}' \
      '{"t":2025,"touch":"ended","id":2,"x":320,"y":700}' \
      '{"t":2500,"place":"enemy_tap","level":1,"x":384,"y":700,"tag":"near"}' \
      '{"t":2500,"place":"enemy_tap","level":1,"x":320,"y":765,"tag":"far"}' \
      '{"t":2500,"place":"enemy_ender","x":100,"y":100}' \
      '{"t":3000,"touch":"began","id":2,"x":320,"y":700}' \
      '{"t":3025,"touch":"ended","id":2,"x":320,"y":700}' >"$work/tap.txt"
    out=$("$veyra" --headless --documents "$work" --dt 25 --scene screen_almanac --no-spawns \
      --script "$work/tap.txt" --ms 3100 --trace help --trace spawns) || fail "veyra exited $?"
    last=$(grep '^ALMANAC' <<<"$out" | tail -1)
    grep -q '"mode":{"name":"tap","lvl":3}' <<<"$last" || fail "not in the level-3 mode: $last"
    grep -q '"tag":"three","x":320,"y":700,"isDead":true' <<<"$last" || fail "not tapped: $last"
    grep -q '"tag":"near","x":384,"y":700,"isDead":true' <<<"$last" || fail "64 away lives: $last"
    grep -q '"tag":"far","x":320,"y":765,"isDead":false' <<<"$last" || fail "65 away died: $last"
    [ "$(grep -c '^SPAWN {"kind":"enemy_tap","lvl":2,.*"by":"split"' <<<"$out")" = 3 ] ||
      fail "a level-3 Darkmite should leave three of level 2: $(grep '^SPAWN' <<<"$out")"
    grep -q 'has no enemy_ender' <<<"$out" || fail "a Warpod on the Shadow page is not refused"
    ;;
  help_totems)
    # The Totems page: the overview circle, absorbing on both sides of its reach, a hit at
    # the cap, and the loops stopped after leaving; nothing spawns.
    printf '%s\n' '{"t":500,"touch":"began","id":1,"x":30,"y":690}' \
      '{"t":525,"touch":"ended","id":1,"x":30,"y":690}' \
      '{"t":1900,"touch":"began","id":1,"x":320,"y":530}' \
      '{"t":1925,"touch":"ended","id":1,"x":320,"y":530}' \
      '{"t":2500,"set_light":[100,880]}' \
      '{"t":2500,"place":"totem","type":4,"x":180,"y":880}' \
      '{"t":2500,"place":"totem","type":6,"x":100,"y":802.5}' \
      '{"t":2700,"set_radius":128}' \
      '{"t":2800,"place":"enemy_tap","level":1,"x":100,"y":750,"tag":"hit"}' \
      '{"t":2900,"set_light":[-50,2000]}' \
      '{"t":3000,"touch":"began","id":3,"x":57,"y":54}' \
      '{"t":3025,"touch":"ended","id":3,"x":57,"y":54}' >"$work/totems.txt"
    out=$("$veyra" --headless --documents "$work" --dt 25 --scene screen_almanac --no-spawns \
      --script "$work/totems.txt" --ms 4500 --trace help) || fail "veyra exited $?"
    at() { grep -m1 "^ALMANAC {\"clock\":$1," <<<"$out"; }
    grep -q '"totems":\[{"type":1,"x":320,"y":230,' <<<"$(at 1500)" || fail "no circle: $(at 1500)"
    grep -q '{"type":4,"x":428.4709,"y":705.2422,' <<<"$(at 1500)" || fail "kind 4: $(at 1500)"
    grep -q '"light":null' <<<"$(at 1500)" || fail "a light before Okay: $(at 1500)"
    grep -q '"mode":{"type":6,"mode":"absorb"}' <<<"$(at 2525)" || fail "not absorbed: $(at 2525)"
    grep -q '{"type":4,"x":180,"y":880,"scale":[0-9.]*,"isAbsorbed":false' <<<"$(at 2525)" ||
      fail "80 away was absorbed: $(at 2525)"
    grep -q '"r_radius":128' <<<"$(at 2725)" || fail "set_radius: $(at 2725)"
    grep -q '"r_radius":64' <<<"$(at 2875)" || fail "a hit at the cap: $(at 2875)"
    grep -q '"light":\[0,960\]' <<<"$(at 2925)" || fail "set_light not clamped: $(at 2925)"
    grep -q '"creatures":\[\]' <<<"$(at 2475)" || fail "--no-spawns spawned: $(at 2475)"
    grep -q '"page":null,"loops":{"6":{"volume":0,"playing":false},"7":{"volume":0,"playing":false},"8":{"volume":0,"playing":false},"9":{"volume":0,"playing":false}}' \
      <<<"$(grep '^ALMANAC' <<<"$out" | tail -1)" || fail "loops left: $(grep '^ALMANAC' <<<"$out" | tail -1)"
    ;;
  help_spiral)
    # One formation: 14 Fogmites at 25 ms frames, 13 at 33 (no remainder carried over).
    printf '%s\n' '{"t":500,"touch":"began","id":1,"x":30,"y":375}' \
      '{"t":525,"touch":"ended","id":1,"x":30,"y":375}' \
      '{"t":2000,"touch":"began","id":2,"x":70,"y":530}' \
      '{"t":2025,"touch":"ended","id":2,"x":70,"y":530}' >"$work/fog.txt"
    for pair in 25:14 33:13; do
      out=$("$veyra" --headless --documents "$work" --dt "${pair%:*}" --scene screen_almanac \
        --script "$work/fog.txt" --ms 9000 --trace spawns) || fail "veyra exited $?"
      n=$(grep -c '"by":"spiral"' <<<"$out")
      [ "$n" = "${pair#*:}" ] || fail "dt ${pair%:*}: $n spiral Fogmites, not ${pair#*:}"
    done
    ;;
  help_warpods)
    # A circle round a placed Warpod; the close leaves no Warpod registered.
    {
      printf '%s\n' '{"t":500,"touch":"began","id":1,"x":30,"y":375}' \
        '{"t":525,"touch":"ended","id":1,"x":30,"y":375}' \
        '{"t":1500,"place":"enemy_ender","x":200,"y":720,"tag":"w"}' \
        '{"t":2000,"touch":"began","id":3,"x":300,"y":720}'
      t=2025
      for deg in 20 40 60 80 100 120 140 160 180 200 220 240 260 280 300 320 340 360; do
        x=$(awk -v d=$deg 'BEGIN{printf "%.1f", 200 + 100 * cos(d * 3.14159265 / 180)}')
        y=$(awk -v d=$deg 'BEGIN{printf "%.1f", 720 + 100 * sin(d * 3.14159265 / 180)}')
        printf '{"t":%d,"touch":"moved","id":3,"x":%s,"y":%s}\n' $t "$x" "$y"
        t=$((t + 25))
      done
      printf '{"t":%d,"touch":"ended","id":3,"x":300,"y":720}\n' $t
      printf '%s\n' '{"t":3500,"touch":"began","id":1,"x":57,"y":54}' \
        '{"t":3525,"touch":"ended","id":1,"x":57,"y":54}'
    } >"$work/circle.txt"
    out=$("$veyra" --headless --documents "$work" --dt 25 --scene screen_almanac --no-spawns \
      --script "$work/circle.txt" --ms 4400 --trace help --trace spawns) || fail "veyra exited $?"
    [ "$(grep -c '"kind":"enemy_ender".*"by":"baby"' <<<"$out")" = 2 ] ||
      fail "the circle brought no babies: $(grep '^SPAWN' <<<"$out")"
    grep -q '"registry":{"enemy_tap":[0-9]*,"enemy_ender":4}' <<<"$out" ||
      fail "the selector, the Warpod and two babies are not registered"
    last=$(grep '^ALMANAC' <<<"$out" | tail -1)
    grep -q '"destroyed":{"special":1},"alive":0,"registry":{"enemy_tap":0,"enemy_ender":0}' \
      <<<"$last" || fail "Warpods outlive the page: $last"
    ;;
  help_versus_siphons)
    # The Light Siphon demo with nothing spawning: one rightward stroke arms the four
    # absorbers; a downward one 111 units from the first breaks nothing, one 110 units
    # from the second breaks it; 1525 ms after the arming a stroke only arms them again,
    # and one exactly 1500 ms after that breaks the third. Each stroke's centre is read
    # back through veyra-probe gesture. Two lines the page cannot apply change nothing.
    stroke() {  # id t x y dx dy: 120 units through (x, y), a point every 20
      local i
      for i in 0 1 2 3 4 5 6; do
        px=$(($3 + ($5) * (20 * i - 60)))
        py=$(($4 + ($6) * (20 * i - 60)))
        phase=moved
        [ $i = 0 ] && phase=began
        printf '{"t":%d,"touch":"%s","id":%d,"x":%d,"y":%d}\n' "$2" $phase "$1" $px $py >>"$work/s.txt"
        printf '%d %s %d %d\n' "$1" $phase $px $py >>"$work/probe.txt"
      done
      printf '{"t":%d,"touch":"ended","id":%d,"x":%d,"y":%d}\n' "$2" "$1" $px $py >>"$work/s.txt"
      printf '%d ended %d %d\n' "$1" $px $py >>"$work/probe.txt"
    }
    printf '%s\n' '{"t":500,"touch":"began","id":1,"x":30,"y":585}' \
      '{"t":525,"touch":"ended","id":1,"x":30,"y":585}' \
      '{"t":1500,"touch":"began","id":1,"x":440,"y":520}' \
      '{"t":1525,"touch":"ended","id":1,"x":440,"y":520}' \
      '{"t":1600,"place":"nova","x":320,"y":480}' '{"t":1600,"set_light":[100,100]}' >"$work/s.txt"
    stroke 4 2000 320 480 1 0
    stroke 5 2500 271 160 0 1
    stroke 6 2800 590 160 0 1
    stroke 7 3525 160 800 0 1
    stroke 8 5025 160 800 1 0
    expect_lines $'4 SwipeR 320.00 480.00 0.00\n5 SwipeD 271.00 160.00 0.00\n6 SwipeD 590.00 160.00 0.00\n7 SwipeD 160.00 800.00 0.00\n8 SwipeR 160.00 800.00 0.00' \
      "$("$probe" gesture <"$work/probe.txt")"
    out=$("$veyra" --headless --documents "$work" --dt 25 --scene screen_almanac --no-spawns \
      --script "$work/s.txt" --ms 5100 --trace help) || fail "veyra exited $?"
    at() { grep -m1 "^ALMANAC {\"clock\":$1," <<<"$out"; }
    armed='{"x":160,"y":160,"rotation":-206.5651,"prevG":"SwipeR","prevTime":2000}'
    grep -q '"mode":"light_siphon","frenzyMode":false,"absorbers":\[{"x":160,"y":160,"rotation":-206.5651,"prevG":null,"prevTime":null},{"x":480,"y":160,' \
      <<<"$(at 1550)" || fail "no four absorbers: $(at 1550)"
    grep -q "\"absorbers\":\[$armed," <<<"$(at 2000)" || fail "not armed: $(at 2000)"
    grep -q "\"absorbers\":\[$armed,{\"x\":480" <<<"$(at 2500)" || fail "111 away broke one: $(at 2500)"
    grep -q "\"absorbers\":\[$armed,null," <<<"$(at 2800)" || fail "110 away broke none: $(at 2800)"
    grep -q '"absorbers":\[{[^]]*"prevG":"SwipeD","prevTime":3525},null,{"x":160,"y":800,[^}]*"prevG":"SwipeD","prevTime":3525}' \
      <<<"$(at 3525)" || fail "1525 ms on should arm again: $(at 3525)"
    grep -q '"absorbers":\[{[^}]*},null,null,{' <<<"$(at 5025)" || fail "1500 ms on broke none: $(at 5025)"
    grep -q '"orbs":\[\],"explosions":\[\],"creatures":\[\]' <<<"$(at 5025)" || fail "an orb or a creature: $(at 5025)"
    [ "$(grep -c 'has no nova' <<<"$out")" = 1 ] || fail "the orb is not refused once"
    [ "$(grep -c 'takes no set_light line' <<<"$out")" = 1 ] || fail "set_light is not refused once"
    ;;
  help_versus_fog)
    # Send Fog with nothing spawning: seventy clouds in the first tick after the release, each
    # at rest |p - c| from the centre and 10 degrees clockwise past its target.
    printf '%s\n' '{"t":500,"touch":"began","id":1,"x":30,"y":585}' \
      '{"t":525,"touch":"ended","id":1,"x":30,"y":585}' \
      '{"t":1500,"touch":"began","id":1,"x":320,"y":520}' \
      '{"t":1525,"touch":"ended","id":1,"x":320,"y":520}' >"$work/s.txt"
    out=$("$veyra" --headless --documents "$work" --dt 25 --seed 9 --scene screen_almanac \
      --no-spawns --script "$work/s.txt" --ms 7200 --trace help) || fail "veyra exited $?"
    at() { grep -m1 "^ALMANAC {\"clock\":$1," <<<"$out"; }
    count() { grep -o '"target":\[' <<<"$1" | wc -l; }
    [ "$(count "$(at 1500)")" = 0 ] || fail "clouds before the release: $(at 1500)"
    [ "$(count "$(at 1525)")" = 70 ] || fail "not 70 clouds in one tick: $(count "$(at 1525)")"
    rest=$(at 7100)
    [ "$(count "$rest")" = 70 ] || fail "not 70 clouds at rest"
    bad=$(grep -o '{"x":[-0-9.]*,"y":[-0-9.]*,"target":\[[-0-9.]*,[-0-9.]*\]}' <<<"$rest" |
      tr -c '0-9.\n-' ' ' | awk '{
        dx = $1 - 320; dy = $2 - 480; tx = $3 - 320; ty = $4 - 480
        a = atan2(ty, tx) + 10 * 3.14159265358979 / 180; r = sqrt(tx * tx + ty * ty)
        if ((dx - r * cos(a)) ^ 2 + (dy - r * sin(a)) ^ 2 > 0.01) print
      }')
    [ -z "$bad" ] || fail "clouds off their rest: $bad"
    ;;
  help_close_choice)
    # A title chosen while the page closes, rows back in view: nothing opens.
    printf '%s\n' '{"t":500,"touch":"began","id":1,"x":30,"y":270}' \
      '{"t":525,"touch":"ended","id":1,"x":30,"y":270}' \
      '{"t":1500,"touch":"began","id":1,"x":57,"y":54}' \
      '{"t":1525,"touch":"ended","id":1,"x":57,"y":54}' \
      '{"t":2075,"touch":"began","id":2,"x":260,"y":375}' \
      '{"t":2100,"touch":"ended","id":2,"x":260,"y":375}' >"$work/close.txt"
    out=$("$veyra" --headless --documents "$work" --dt 25 --scene screen_almanac \
      --script "$work/close.txt" --ms 3000 --trace help) || fail "veyra exited $?"
    grep -q '^ALMANAC {"clock":2100,.*"closing":true' <<<"$out" || fail "the close ended early"
    last=$(grep '^ALMANAC' <<<"$out" | tail -1)
    grep -q '"current_page":null,.*"made":{"enemies":1},.*"destroyed":{"enemies":1},"alive":0' \
      <<<"$last" || fail "a choice during the close opened a page: $last"
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac
echo "ok: $case_name"
