#!/usr/bin/env bash
# The versus lobby across processes, on loopback only: real games driven by
# scripts, and raw sockets playing the other device. Hosts bind 127.0.0.2,
# guests 127.0.0.3, and announcements go to 127.255.255.255 on a port that
# was free; the link's loopback guard is on in every game started here.
#   lobby_checks.sh CASE VEYRA
set -u
case_name=$1
veyra=$2
source "$(dirname "${BASH_SOURCE[0]}")/loopback_common.sh"
export VEYRA_LINK_LOOPBACK_ONLY=1

lobby() {  # ip port script out extra...
  local ip=$1 port=$2 script=$3 out=$4
  shift 4
  "$veyra" --headless --realtime --scene screen_versus --script "$script" --link-bind "$ip" \
    --link-broadcast 127.255.255.255 --link-port "$port" --trace scenes --trace link "$@" \
    >"$out" 2>&1
}

expect_usage_error() {  # what-the-message-names args...
  local named=$1
  shift
  err=$("$veyra" "$@" 2>&1 >/dev/null)
  [ $? -eq 2 ] || fail "expected exit 2 for: $*"
  grep -qF -- "$named" <<<"$err" || fail "the message should name $named: $err"
}

game_scene='SCENE screen_maingame_vs {"mode":"versus","multiplayer":2}'

case $case_name in
  lobby_usage)
    expect_usage_error --realtime --realtime --ms 0
    expect_usage_error --link-bind --headless --link-bind 127.0.0 --ms 0
    expect_usage_error --link-broadcast --headless --link-broadcast 127.255.255.256 --ms 0
    expect_usage_error --link-port --headless --link-port 65536 --ms 0
    expect_usage_error --link-port --headless --link-port x --ms 0
    "$veyra" --help | grep -qF -- "--link-broadcast ADDR" || fail "--help lists the link flags"
    ;;
  lobby_meet)
    # Create on one, Join on the other, Continue: both open the versus game.
    port=$(free_port)
    { tap 300 180 520; tap 5000 220 570; } >"$work/host.jsonl"
    tap 300 460 520 >"$work/guest.jsonl"
    lobby 127.0.0.2 "$port" "$work/host.jsonl" "$work/host.out" --ms 7000 --device-name hostbox &
    pids+=($!)
    lobby 127.0.0.3 "$port" "$work/guest.jsonl" "$work/guest.out" --ms 7000 || fail "guest exited $?"
    wait "${pids[0]}" || fail "host exited $?"
    pids=()
    grep -qxF "$game_scene" "$work/host.out" || fail "the host never opened the game"
    grep -qxF "$game_scene" "$work/guest.out" || fail "the guest never opened the game"
    grep -qxF "player joined" "$work/host.out" || fail "no \"player joined\""
    grep -qxF "connected" "$work/guest.out" || fail "no \"connected\""
    # Both lobby messages, as the guest took them in.
    grep -qE '^LINK [0-9.]+ EVENT netpairReceived \{"message":\{"1":1,"playerNumber":2\},"slot":[0-9]+\}$' \
      "$work/guest.out" || fail "the first message never arrived"
    grep -qE '^LINK [0-9.]+ EVENT netpairReceived \{"message":\["screen_maingame_vs"\],"slot":[0-9]+\}$' \
      "$work/guest.out" || fail "the scene-name message never arrived"
    # The host's announcements: "1 Player" until the join, "2 Players" after.
    announced=$(grep -oE 'SENT \["AureloMultiplayer","Veyra","hostbox",[0-9]+,"[12] Players?"\]$' \
      "$work/host.out" | sed -E 's/.*,"([12] Players?)"\]/\1/' | uniq | paste -sd,)
    [ "$announced" = "1 Player,2 Players" ] || fail "announced statuses: $announced"
    ;;
  lobby_raw_host)
    # A game that pressed Create, heard from outside: its exact announcements,
    # their source and pace, its exact reply, and the guest's two messages.
    port=$(free_port)
    { tap 200 180 520; tap 3800 220 570; } >"$work/host.jsonl"
    lobby 127.0.0.2 "$port" "$work/host.jsonl" "$work/host.out" --ms 5500 --device-name hostbox &
    pids+=($!)
    python3 - "$port" <<'PY' || fail "the raw guest saw a fault"
import json, socket, sys, time
port = int(sys.argv[1])
ear = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
ear.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
ear.bind(("127.255.255.255", port))
ear.settimeout(5)
heard = []
while len(heard) < 2:
    data, src = ear.recvfrom(65536)
    heard.append((time.monotonic(), data.decode(), src))
(t1, a1, src), (t2, a2, src2) = heard
ann = json.loads(a1)
assert src[0] == "127.0.0.2" and src2 == src, (src, src2)
assert a1 == '["AureloMultiplayer","Veyra","hostbox",%d,"1 Player"]' % ann[3], a1
assert a2 == a1, a2
# A slow machine only spreads them; they never come faster than the period.
assert t2 - t1 > 0.9, t2 - t1
hand = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
hand.bind(("127.0.0.3", 0))
data = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
data.bind(("127.0.0.3", 0))
data.settimeout(5)
hand.settimeout(5)
for bad in (["AureloMultiplayer", "Veyra", 0], ["AureloMultiplayer", "Other", 5000],
            ["AureloMultiplayer", "Veyra", "5000"]):
    hand.sendto(json.dumps(bad).encode(), src)
request = json.dumps(["AureloMultiplayer", "Veyra", data.getsockname()[1]], separators=(",", ":"))
hand.sendto(request.encode(), src)
reply = hand.recv(65536).decode()
rep = json.loads(reply)
assert reply == '["AureloMultiplayer","Veyra","hostbox",%d,1]' % rep[3], reply
assert rep[3] != ann[3], (rep[3], ann[3])
messages = []
deadline = time.monotonic() + 5
while len(messages) < 2 and time.monotonic() < deadline:
    packet = json.loads(data.recv(65536))
    if packet[0][0] == 1:
        messages.append(packet[0][1])
        if packet[1][0] == 2:  # acknowledged, as a guest does
            data.sendto(json.dumps([[0], [0, 1], [packet[1][2]]]).encode(),
                        ("127.0.0.2", rep[3]))
assert messages == [{"1": 1, "playerNumber": 2}, ["screen_maingame_vs"]], messages
after = [json.loads(ear.recvfrom(65536)[0]) for _ in range(2)]
assert after[-1][4] == "2 Players", after
PY
    wait "${pids[0]}" || fail "host exited $?"
    pids=()
    grep -qxF "$game_scene" "$work/host.out" || fail "the host never opened the game"
    ;;
  lobby_raw_guest)
    # A game that pressed Join, against a raw host: its exact request, a
    # stranger's reply and bad replies ignored, retries without end while the
    # host stays silent, and only the exact scene text opening the game.
    port=$(free_port)
    tap 200 460 520 >"$work/guest.jsonl"
    lobby 127.0.0.3 "$port" "$work/guest.jsonl" "$work/guest.out" --ms 9000 \
      --dump-tree "$work/tree.json" &
    pids+=($!)
    python3 - "$port" "$work/guest.out" <<'PY' || fail "the raw host saw a fault"
import json, socket, sys, time
port, out = int(sys.argv[1]), sys.argv[2]
hand = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
hand.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
hand.bind(("127.0.0.2", 0))
hand.settimeout(5)
stranger = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
stranger.bind(("127.0.0.4", 0))
def announce():
    hand.sendto(b'["AureloMultiplayer","Veyra","rawhost",5000,"1 Player"]',
                ("127.255.255.255", port))
def log():
    with open(out) as f:
        return f.read()
def wait_for(text, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if text in log():
            return True
        announce()
        time.sleep(0.2)
    return False
# Silent: the guest fails, tries again, fails again.
deadline = time.monotonic() + 8
while log().count("EVENT netpairConnectionFailed") < 2 and time.monotonic() < deadline:
    announce()
    time.sleep(0.2)
assert log().count("connection failed, redisplay manu") >= 2, log()
while True:
    data, guest = hand.recvfrom(65536)
    req = json.loads(data)
    if len(req) == 3:
        break
assert data.decode() == '["AureloMultiplayer","Veyra",%d]' % req[2], data
assert guest[0] == "127.0.0.3", guest
dataport = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
dataport.bind(("127.0.0.2", 0))
mine = dataport.getsockname()[1]
stranger.sendto(json.dumps(["AureloMultiplayer", "Veyra", "x", mine, 1]).encode(), guest)
for bad in (["AureloMultiplayer", "Veyra", "x", 0, 1], ["AureloMultiplayer", "Veyra", "x", mine, 0],
            ["AureloMultiplayer", "Veyra", "x", mine, 1.5], ["AureloMultiplayer", "Other", "x", mine, 1]):
    hand.sendto(json.dumps(bad).encode(), guest)
time.sleep(0.5)
assert "netpairConnected" not in log(), log()
# Now a proper reply to the latest request.
hand.settimeout(3)
while True:
    data, guest = hand.recvfrom(65536)
    if len(json.loads(data)) == 3:
        break
hand.sendto(json.dumps(["AureloMultiplayer", "Veyra", "rawhost", mine, 1]).encode(), guest)
assert wait_for("EVENT netpairConnected", 3), log()
target = ("127.0.0.3", req[2])
def send(msg, slot):
    dataport.sendto(json.dumps([[1, msg], [2, 0, slot], [0]]).encode(), target)
send({"1": 1, "playerNumber": 2}, 1)
send(["screen_mainmenu"], 2)
send(["screen_maingame"], 3)
time.sleep(0.6)
assert "SCENE screen_main" not in log(), log()
send(["screen_maingame_vs"], 4)
deadline = time.monotonic() + 3
while "SCENE screen_maingame_vs" not in log() and time.monotonic() < deadline:
    time.sleep(0.1)
assert 'SCENE screen_maingame_vs {"mode":"versus","multiplayer":2}' in log(), log()
PY
    wait "${pids[0]}"
    pids=()
    # Only one scene change: into the versus game.
    [ "$(grep -c '^SCENE ' "$work/guest.out")" -eq 2 ] || fail "$(grep '^SCENE ' "$work/guest.out")"
    ;;
  lobby_retry_tree)
    # Against a host that is heard but never answers, the status line reads
    # the retry text in the display tree.
    port=$(free_port)
    tap 200 460 520 >"$work/guest.jsonl"
    python3 - "$port" <<'PY' &
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
s.bind(("127.0.0.2", 0))
end = time.monotonic() + 6
while time.monotonic() < end:
    s.sendto(b'["AureloMultiplayer","Veyra","quiet",5000,1]', ("127.255.255.255", int(sys.argv[1])))
    time.sleep(0.25)
PY
    pids+=($!)
    lobby 127.0.0.3 "$port" "$work/guest.jsonl" "$work/guest.out" --ms 4500 \
      --dump-tree "$work/tree.json" || fail "guest exited $?"
    python3 - "$work/tree.json" <<'PY' || fail "the status line is not the retry text"
import json, sys
texts = []
def walk(n):
    if n.get("type") == "text" and n.get("isVisible", True):
        texts.append(n.get("text", "").replace("\n", " "))
    for c in n.get("children", []):
        walk(c)
walk(json.load(open(sys.argv[1])))
assert "Connection attempt failed. Trying again..." in texts, texts
PY
    ;;
  lobby_netns)
    # The real defaults in a network namespace of our own: port 8080, a
    # guest bound to every interface, broadcasts to 127.77.0.255 on the
    # namespace's own loopback device. Skipped where namespaces are not
    # allowed.
    unshare -rn true 2>/dev/null || { echo "skipped: unshare -rn is not allowed here"; exit 77; }
    unshare -rn env VEYRA_IN_OWN_NETNS=1 "$0" lobby_netns_inside "$veyra" ||
      fail "inside the namespace"
    ;;
  lobby_netns_inside)
    # Only ever inside the namespace made above: it sets addresses on the
    # loopback device, which must never happen on the machine's own.
    [ "${VEYRA_IN_OWN_NETNS:-}" = 1 ] || fail "lobby_netns_inside runs only in its own namespace"
    ip link set lo up && ip addr add 127.77.0.1/24 brd 127.77.0.255 dev lo || {
      echo "skipped: no address can be set in the namespace"
      exit 77
    }
    unset VEYRA_LINK_LOOPBACK_ONLY
    { tap 300 180 520; tap 5000 220 570; } >"$work/host.jsonl"
    tap 300 460 520 >"$work/guest.jsonl"
    "$veyra" --headless --realtime --scene screen_versus --script "$work/host.jsonl" --ms 7000 \
      --link-bind 127.77.0.1 --link-broadcast 127.77.0.255 --trace scenes >"$work/host.out" 2>&1 &
    pids+=($!)
    "$veyra" --headless --realtime --scene screen_versus --script "$work/guest.jsonl" --ms 7000 \
      --link-broadcast 127.77.0.255 --trace scenes >"$work/guest.out" 2>&1 || fail "guest exited $?"
    wait "${pids[0]}" || fail "host exited $?"
    pids=()
    grep -qxF "$game_scene" "$work/host.out" || fail "the host never opened the game"
    grep -qxF "$game_scene" "$work/guest.out" || fail "the guest never opened the game"
    ;;
  *)
    fail "no case $case_name"
    ;;
esac
echo "ok $case_name"
