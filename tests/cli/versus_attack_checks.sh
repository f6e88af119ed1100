#!/usr/bin/env bash
# The versus attacks from outside: the attack column of the screen alone
# over a table of meter levels on two window shapes, then a match of two
# real games on loopback (host on 127.0.0.2 in a 720 x 960 window, guest on
# 127.0.0.3 at 640 x 960, announcements to 127.255.255.255 on a free port)
# that buys and lands Send Fog, Backfire, Light Siphon and Teleport Flash.
#   versus_attack_checks.sh CASE VEYRA
set -u
case_name=$1
veyra=$2
source "$(dirname "${BASH_SOURCE[0]}")/loopback_common.sh"
export VEYRA_LINK_LOOPBACK_ONLY=1

# A record whose tutorial cards were seen, the siphons' too, so nothing
# halts the match.
seasoned() {  # dir
  mkdir -p "$1"
  echo '{"began_ver_1_2":true,"misc":{"tut_versus_1":1,"tut_versus_2":1,"tut_enemies":1,"tut_pause":1,"tut_light_siphon":1,"tut_light_siphon_2":1}}' \
    >"$1/userdata.txt"
}

set_meter() {  # t level
  printf '{"t":%d,"set":{"meter_level":%d}}\n' "$1" "$2"
}

place_darkmite() {  # t x y
  printf '{"t":%d,"place":"enemy_tap","level":1,"x":%d,"y":%d,"speed":0}\n' "$1" "$2" "$3"
}

case $case_name in
  versus_column)
    # The gauge's height and place and the icons' alphas, read from the
    # display tree after a `set` of the meter; the column stands at the
    # visible right edge of each shape.
    seasoned "$work/d"
    for window in 640x960 720x960; do
      for level in 1 200 250 999 1000; do
        set_meter 200 "$level" >"$work/set.jsonl"
        "$veyra" --headless --documents "$work/d" --scene screen_maingame_vs \
          --scene-params '{"mode":"versus","multiplayer":2}' --window "$window" \
          --script "$work/set.jsonl" --ms 400 --dump-tree "$work/tree.json" >"$work/out" 2>&1 ||
          fail "exited $? at $window, meter $level"
        python3 - "$work/tree.json" "$window" "$level" <<'PY' || fail "the column at $window, meter $level"
import json, sys
tree, window, level = json.load(open(sys.argv[1])), sys.argv[2], int(sys.argv[3])
right = {"640x960": 640, "720x960": 680}[window]
# Each node with its place on the canvas (the column's groups are unscaled).
def walk(n, x=0.0, y=0.0):
    x, y = x + n.get("x", 0), y + n.get("y", 0)
    yield n, x, y
    for c in n.get("children", []):
        yield from walk(c, x, y)
found = {n.get("tag"): (n, x, y) for n, x, y in walk(tree) if n.get("tag")}
fill, fx, fy = found["powerup_fill"]
h = (322 * level + 500) // 1000  # the nearest whole number, halves up
if h == 0:
    assert not fill["isVisible"], fill
else:
    assert fill["isVisible"] and fill["yScale"] == h, (fill, h)
    # Grows up from the column's bottom, 161 below its centre at H/2.
    assert abs(fy - (480 + 161 - h / 2)) < 0.01 and abs(fx - (right - 39 + 33)) < 0.01, (fx, fy)
ids = ["teleport_flash", "light_siphon", "send_fog", "counter_attack", "begin_frenzy"]
for i, id in enumerate(ids):
    icon, x, y = found[id]
    price = (5 - i) * 200
    assert icon["alpha"] == (1 if level >= price else 0.2), (id, icon["alpha"], level)
    assert abs(x - (right - 43)) < 0.01 and abs(y - (356 + 64 * i)) < 0.01, (id, x, y)
PY
      done
    done
    ;;
  versus_attacks)
    # The host (720 wide) kills three Darkmites with one tap (+7), sends fog
    # into the guest's armed Backfire and gets it back, drains the guest with
    # a Light Siphon and teleports a Darkmite from its right visible edge to
    # the guest's.
    port=$(free_port)
    seasoned "$work/h"
    seasoned "$work/g"
    {
      tap 300 180 520
      tap 4500 220 570
      tap 6500 195 524
      for x in 150 151 152; do place_darkmite 8000 "$x" 200; done
      tap 8200 151 200
      set_meter 9400 600
      tap 9500 637 484
      set_meter 11000 800
      tap 11100 637 420
      place_darkmite 14000 680 100
      set_meter 14100 1000
      tap 14200 637 356
    } >"$work/host.jsonl"
    {
      tap 300 460 520
      tap 6600 195 524
      set_meter 8500 400
      tap 8600 597 548
    } >"$work/guest.jsonl"
    common=(--headless --realtime --scene screen_versus --link-broadcast 127.255.255.255
      --link-port "$port" --trace link --trace game --ms 17000)
    "$veyra" "${common[@]}" --documents "$work/h" --script "$work/host.jsonl" --link-bind 127.0.0.2 \
      --window 720x960 --dump-tree "$work/host.tree" >"$work/host.out" 2>&1 &
    pids+=($!)
    "$veyra" "${common[@]}" --documents "$work/g" --script "$work/guest.jsonl" --link-bind 127.0.0.3 \
      --dump-tree "$work/guest.tree" >"$work/guest.out" 2>&1 || fail "guest exited $?"
    wait "${pids[0]}" || fail "host exited $?"
    pids=()
    python3 - "$work" <<'PY' || fail "the attacks went wrong"
import json, sys
work = sys.argv[1]

def read(name):
    sent, games = [], []
    for line in open(f"{work}/{name}.out"):
        if line.startswith("LINK ") and " SENT " in line:
            packet = json.loads(line.split(" SENT ", 1)[1])
            if isinstance(packet, list) and len(packet) == 3 and packet[0][0] == 1:
                sent.append(packet[0][1])
        elif line.startswith("GAME "):
            games.append(json.loads(line[5:]))
    return sent, games

def nodes(tree):
    yield tree
    for c in tree.get("children", []):
        yield from nodes(c)

hsent, hgames = read("host")
gsent, ggames = read("guest")
began = [g for g in hgames if g["multiplayer_state"]["began_game"]]
assert began, "the match never began"

# One tap of three Darkmites: +7, and the state carries it.
assert any(g["meter_level"] == 7 for g in hgames), sorted({g["meter_level"] for g in hgames})
assert any(isinstance(m, list) and m[:1] == [3] and m[4] == 7 for m in hsent), "state with 7"

# Send Fog into an armed Backfire: [18] out, [18,true] back, 70 clouds here.
assert [18] in hsent and [18, True] in gsent, (hsent[-5:], gsent[-5:])
assert any(g["attacks"]["counter_attack"] > 0 for g in ggames), "the guest armed Backfire"
fogs = [n for n in nodes(json.load(open(f"{work}/host.tree"))) if n.get("image") == "imgs/e_tap/fog.png"]
assert len(fogs) == 70, len(fogs)
gfogs = [n for n in nodes(json.load(open(f"{work}/guest.tree"))) if n.get("image") == "imgs/e_tap/fog.png"]
assert not gfogs, len(gfogs)

# Light Siphon: [19], [20,true], [21]; four siphons on the guest, draining.
assert [19] in hsent and [20, True] in gsent and [21] in hsent
drained = [g for g in ggames if g["attacks"]["siphons"] == [1, 2, 3, 4] and g["running"]]
assert drained, "no siphons on the guest"
assert drained[-1]["r_radius"] < drained[0]["r_radius"] - 2, (drained[0]["r_radius"], drained[-1]["r_radius"])

# Teleport Flash: the Darkmite at x = 680 of the 720-wide host goes as
# xr = 1000 and lands at x = 640, the guest's right edge.
flashes = [m for m in hsent if isinstance(m, list) and m[:1] == [16]]
assert len(flashes) == 1, flashes
recs, i = [], 3
while i < len(flashes[0]):
    n = 5 if flashes[0][i] == 1 else 7
    recs.append(flashes[0][i:i + n])
    i += n
assert len(recs) == flashes[0][2], flashes
edge = [r for r in recs if r[0] == 1 and r[2] == 1000 and r[3] == -792]
assert edge, recs
landed = [n for n in nodes(json.load(open(f"{work}/guest.tree")))
          if n.get("tag") == "enemy_tap" and abs(n["x"] - 640) < 0.5 and abs(n["y"] - 99.84) < 0.5]
assert landed, [(n["x"], n["y"]) for n in nodes(json.load(open(f"{work}/guest.tree"))) if n.get("tag") == "enemy_tap"]
PY
    ;;
  *)
    fail "no case $case_name"
    ;;
esac
echo "ok $case_name"
