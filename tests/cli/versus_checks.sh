#!/usr/bin/env bash
# A versus match across processes, on loopback only: two real games paced by
# the wall clock meet in the lobby (host on 127.0.0.2, guest on 127.0.0.3,
# announcements to 127.255.255.255 on a port that was free), press Start and
# play; a raw socket on 127.0.0.4 plays a third device. The link's loopback
# guard is on in every game started here.
#   versus_checks.sh CASE VEYRA
set -u
case_name=$1
veyra=$2
source "$(dirname "${BASH_SOURCE[0]}")/loopback_common.sh"
export VEYRA_LINK_LOOPBACK_ONLY=1

hold() {  # t x y ms: a finger held still in one place
  printf '{"t":%d,"touch":"began","id":2,"x":%d,"y":%d}\n{"t":%d,"touch":"ended","id":2,"x":%d,"y":%d}\n' \
    "$1" "$2" "$3" $(($1 + $4)) "$2" "$3"
}

# A record whose versus tutorial cards were seen, so nothing halts the match.
seasoned() {  # dir
  mkdir -p "$1"
  echo '{"began_ver_1_2":true,"misc":{"tut_versus_1":1,"tut_versus_2":1,"tut_enemies":1,"tut_pause":1}}' \
    >"$1/userdata.txt"
}

player() {  # ip port docs script out extra...
  local ip=$1 port=$2 docs=$3 script=$4 out=$5
  shift 5
  "$veyra" --headless --realtime --scene screen_versus --documents "$docs" --script "$script" \
    --link-bind "$ip" --link-broadcast 127.255.255.255 --link-port "$port" --trace scenes \
    --trace link --trace game "$@" >"$out" 2>&1
}

# Create, Continue and Start on the host; Join and Start on the guest.
meet_scripts() {  # host-start-ms guest-start-ms
  { tap 300 180 520; tap 4500 220 570; tap "$1" 195 524; } >"$work/host.jsonl"
  { tap 300 460 520; tap "$2" 195 524; } >"$work/guest.jsonl"
}

case $case_name in
  versus_match)
    # The start handshake and its seed, the state messages' pace and first
    # form, a hold-zone pause on the guest resumed on both, and a game over
    # claimed by the host's light going out.
    port=$(free_port)
    seasoned "$work/h"
    seasoned "$work/g"
    meet_scripts 6500 7000
    { hold 9000 600 150 700; tap 12000 320 400; } >>"$work/guest.jsonl"
    { tap 12000 320 400; echo '{"t":16000,"light_out":true}'; } >>"$work/host.jsonl"
    player 127.0.0.2 "$port" "$work/h" "$work/host.jsonl" "$work/host.out" --ms 18500 \
      --dump-tree "$work/host.tree" &
    pids+=($!)
    player 127.0.0.3 "$port" "$work/g" "$work/guest.jsonl" "$work/guest.out" --ms 18500 \
      --dump-tree "$work/guest.tree" ||
      fail "guest exited $?"
    wait "${pids[0]}" || fail "host exited $?"
    pids=()
    python3 - "$work" <<'PY' || fail "the match went wrong"
import json, sys
work = sys.argv[1]

def read(name):
    sent, games, events, lines = [], [], [], []
    for line in open(f"{work}/{name}.out"):
        line = line.rstrip("\n")
        lines.append(line)
        if line.startswith("LINK ") and " SENT " in line:
            clock = float(line.split(" ")[1])
            packet = json.loads(line.split(" SENT ", 1)[1])
            if isinstance(packet, list) and len(packet) == 3 and packet[0][0] == 1:
                sent.append((clock, packet[0][1], packet[1][0]))
        elif line.startswith("GAME "):
            games.append(json.loads(line[5:]))
        elif line.startswith("EVENT "):
            events.append(json.loads(line[6:]))
    return sent, games, events, lines

host, guest = read("host"), read("guest")
hsent, hgames, hevents, _ = host
gsent, ggames, gevents, _ = guest

# The start handshake: [1,S] plain from the host, [2] from the guest, S on both.
starts = [m for _, m, h in hsent if isinstance(m, list) and m and m[0] == 1]
assert len(starts) == 1 and len(starts[0]) == 2, starts
seed = starts[0][1]
assert [m for _, m, h in gsent if m == [2]] == [[2]], "one START_C2S"
assert all(h == 1 for _, m, h in hsent if m == starts[0]), "the start is a plain datagram"
assert hgames[-1]["game_seed"] == seed and ggames[-1]["game_seed"] == seed, (
    hgames[-1]["game_seed"], ggames[-1]["game_seed"], seed)

# The state: every 300 ms of frame time, the first of each exactly so.
for sent, tag in ((hsent, 3), (gsent, 4)):
    states = [(c, m) for c, m, h in sent if isinstance(m, list) and m and m[0] == tag]
    assert states and states[0][1] == [tag, 0, 64, -1, 0], states[:2]
    first = states[0][0]
    n = len([c for c, m in states if c < first + 3000])
    assert 9 <= n <= 11, (tag, n)

# The hold zone on the guest: [7] once, both menus open, then both counted
# down after both resumed.
assert [m for _, m, h in gsent if m == [7]] == [[7]]
assert any(g["paused"] for g in hgames), "the host's menu opened"
assert any(g["countdown"] for g in hgames) and any(g["countdown"] for g in ggames)

# The host's light out at T: [24,T] from the host (priority), [25] and the
# guest's own [24,...] back; the host lost, the guest won.
overs = [m for _, m, h in hsent if isinstance(m, list) and m and m[0] == 24]
assert overs and all(h == 2 for _, m, h in hsent if m == overs[0]), overs
T = overs[0][1]
assert hgames[-1]["multiplayer_state"]["deathTime"] == T
assert any(m == [25] for _, m, h in gsent), "the guest confirmed"
assert hgames[-1]["dead"] and not hgames[-1]["multiplayer_state"]["win"]
assert ggames[-1]["dead"] and ggames[-1]["multiplayer_state"]["win"]
for events in (hevents, gevents):
    assert len([e for e in events if e["name"] == "credited"]) == 1, "credited once"
    assert len([e for e in events if e["name"] == "gameover_sent"]) == 1
assert ggames[-1]["opponent"]["radius"] == 0, "the loser reports radius 0"

# Both panels' texts, and the winner's bar all white.
def nodes(tree):
    yield tree
    for c in tree.get("children", []):
        yield from nodes(c)
def texts(name):
    return [n.get("text") for n in nodes(json.load(open(f"{work}/{name}.tree"))) if "text" in n]
# A panel draws its result a line to a text.
def shows(name, text):
    return all(line in texts(name) for line in text.split("\n"))
assert shows("host", "You have failed to defend\nyour light..."), texts("host")
assert shows("guest", "Victory is yours! You have\nextinguished your opponent's light"), texts("guest")
assert not shows("host", "Victory is yours! You have") and not shows("guest", "your light...")
white = [n for n in nodes(json.load(open(f"{work}/guest.tree"))) if n.get("tag") == "tugofbar_white"]
assert white and abs(white[0]["xScale"] - 368) < 0.01, white
PY
    for side in h g; do
      python3 - "$work/$side/userdata.txt" "$side" <<'PY' || fail "the $side record"
import json, sys
r = json.load(open(sys.argv[1]))
assert r["misc"]["times_died"] == 1, r["misc"].get("times_died")
v = r["hs"]["versus"]
assert (v["wins"], v["losses"]) == ((0, 1) if sys.argv[2] == "h" else (1, 0)), v
PY
    done
    ;;
  versus_bar)
    # Before any state has come, the opponent counts as a light of 32
    # against this one's 64: the bar reads 1/3.
    seasoned "$work/d"
    "$veyra" --headless --documents "$work/d" --scene screen_maingame_vs \
      --scene-params '{"mode":"versus","multiplayer":2}' --ms 1000 --dump-tree "$work/tree.json" \
      >"$work/out" 2>&1 || fail "exited $?"
    python3 - "$work/tree.json" <<'PY' || fail "the bar before any state"
import json, sys
def nodes(t):
    yield t
    for c in t.get("children", []):
        yield from nodes(c)
parts = {n["tag"]: n for n in nodes(json.load(open(sys.argv[1]))) if n.get("tag", "").startswith("tugofbar_")}
assert abs(parts["tugofbar_white"]["xScale"] - 245.33) < 0.01, parts
assert abs(parts["tugofbar_black"]["xScale"] - 122.67) < 0.01, parts
PY
    ;;
  versus_peers)
    # A third device that reaches the host at link level claims the game; the
    # host ignores it. Then the guest's process is killed: the host says why,
    # forgets it and pauses without resume.
    port=$(free_port)
    seasoned "$work/h"
    seasoned "$work/g"
    meet_scripts 6500 6600
    player 127.0.0.2 "$port" "$work/h" "$work/host.jsonl" "$work/host.out" --ms 20000 &
    pids+=($!)
    player 127.0.0.3 "$port" "$work/g" "$work/guest.jsonl" "$work/guest.out" --ms 20000 &
    guest=$!
    pids+=($guest)
    python3 - "$port" "$work/host.out" <<'PY' || fail "the third device"
import json, socket, sys, time
port, out = int(sys.argv[1]), sys.argv[2]
def log():
    with open(out) as f:
        return f.read()
deadline = time.monotonic() + 12
while '"began_game":true' not in log() and time.monotonic() < deadline:
    time.sleep(0.1)
assert '"began_game":true' in log(), "the match never began"
ear = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
ear.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
ear.bind(("127.255.255.255", port))
ear.settimeout(4)
_, src = ear.recvfrom(65536)
hand = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
hand.bind(("127.0.0.4", 0))
hand.settimeout(4)
data = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
data.bind(("127.0.0.4", 0))
hand.sendto(json.dumps(["AureloMultiplayer", "Veyra", data.getsockname()[1]]).encode(), src)
rep = json.loads(hand.recv(65536))
target = ("127.0.0.2", rep[3])
for slot, msg in ((1, [24, 100]), (2, [26])):
    data.sendto(json.dumps([[1, msg], [2, 0, slot], [0]]).encode(), target)
data.sendto(json.dumps([[1, [7]], [1, 0], [0]]).encode(), target)
data.sendto(json.dumps([[1, [10]], [1, 0], [0]]).encode(), target)
time.sleep(1.0)
games = [json.loads(l[5:]) for l in log().splitlines() if l.startswith("GAME ")]
last = games[-1]
assert not last["dead"] and not last["paused"] and not last["intut"], last
assert last["multiplayer"], last
PY
    sleep 1
    # The game itself, not the shell that waits for it.
    for child in $(pgrep -P "$guest"); do kill -9 "$child"; done
    wait "$guest" 2>/dev/null
    wait "${pids[0]}" || fail "host exited $?"
    pids=()
    grep -qxE "player dropped because (timeout|closed)" "$work/host.out" ||
      fail "no \"player dropped because\" line"
    last=$(grep '^GAME ' "$work/host.out" | tail -1)
    python3 - "$last" <<'PY' || fail "the host after its guest was gone: $last"
import json, sys
g = json.loads(sys.argv[1][5:])
assert not g["multiplayer"] and g["paused"], g
PY
    # After the drop the host sends no more state.
    dropped=$(grep -n "player dropped because" "$work/host.out" | head -1 | cut -d: -f1)
    ! tail -n +"$dropped" "$work/host.out" | grep -q 'SENT \[\[1,\[3,' || fail "state after the drop"
    ;;
  *)
    fail "no case $case_name"
    ;;
esac
echo "ok $case_name"
