#!/usr/bin/env bash
# The versus link across processes, on loopback only: veyra-probe link
# endpoints and a veyra-probe relay started together.
#   link_checks.sh CASE PROBE
set -u
case_name=$1
probe=$2
source "$(dirname "${BASH_SOURCE[0]}")/loopback_common.sh"

# Waits, with a generous bound, until a helper has made its file.
wait_for_file() {
  for _ in $(seq 300); do [ -e "$1" ] && return; sleep 0.05; done
  fail "$1 never appeared"
}

expect_lines() {  # expected-text actual-text
  [ "$1" = "$2" ] || fail "expected:"$'\n'"$1"$'\n'"got:"$'\n'"$2"
}

# N loopback UDP ports that were free a moment ago, one a line.
free_ports() {
  python3 - "$1" <<'EOF'
import socket, sys
socks = []
for _ in range(int(sys.argv[1])):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    socks.append(s)
for s in socks:
    print(s.getsockname()[1])
EOF
}

expect_usage_error() {  # what-the-message-names args...
  local named=$1
  shift
  err=$("$probe" "$@" 2>&1 >/dev/null)
  [ $? -eq 2 ] || fail "expected exit 2 for: $*"
  grep -qF -- "$named" <<<"$err" || fail "the message should name $named: $err"
}

case $case_name in
  link_usage)
    expect_usage_error --role link --role server --bind 127.0.0.1:1 --peer 127.0.0.1:2
    # Refused before any socket opens: the every-interface address, and the
    # addresses just outside the loopback block on either side.
    expect_usage_error --bind link --role client --bind 0.0.0.0:4000 --peer 127.0.0.1:2
    expect_usage_error --peer link --role client --bind 127.0.0.1:0 --peer 127.0.0.1:70000
    expect_usage_error --peer link --role client --bind 127.0.0.1:0 --peer 128.0.0.1:9
    expect_usage_error --frames link --role host --bind 127.0.0.1:0 --peer 127.0.0.1:9 --frames x
    expect_usage_error --listen relay --listen 126.0.0.1:9 --via 127.0.0.1:0 --forward 127.0.0.1:9
    expect_usage_error --delay relay --listen 127.0.0.1:0 --via 127.0.0.1:0 --forward 127.0.0.1:9 \
      --delay 5
    printf '{"tick":1,"send":[1]}\n{"tick":0,"send":[2]}\n' >"$work/bad.jsonl"
    expect_usage_error "bad.jsonl:2" link --role client --bind 127.0.0.1:0 --peer 127.0.0.1:9 \
      --script "$work/bad.jsonl"
    printf '{"tick":1,"sendPriority":[1],"id":"a","oops":1}\n' >"$work/bad2.jsonl"
    expect_usage_error "oops" link --role client --bind 127.0.0.1:0 --peer 127.0.0.1:9 \
      --script "$work/bad2.jsonl"
    ;;
  link_exact)
    # A client against a peer that only listens: the plain send byte for
    # byte, the heartbeats on ticks 41, 81 and 121, the drop on the 150th
    # empty poll; the peer reads the same bytes.
    read -r mine silent < <(free_ports 2 | paste -sd' ')
    python3 - "$silent" "$work/heard" <<'PY' &
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", int(sys.argv[1])))
s.settimeout(30)
open(sys.argv[2] + ".ready", "w").close()
with open(sys.argv[2], "w") as out:
    try:
        while True:
            out.write(s.recv(65536).decode() + "\n")
            out.flush()
    except socket.timeout:
        pass
PY
    pids+=($!)
    wait_for_file "$work/heard.ready"
    printf '{"tick":1,"send":[4,0,64.0,-1,0]}\n' >"$work/send.jsonl"
    out=$("$probe" link --role client --bind "127.0.0.1:$mine" --peer "127.0.0.1:$silent" \
      --frames 1 --script "$work/send.jsonl") || fail "probe exited $?"
    expect_lines 'TICK 1 SENT [[1,[4,0,64,-1,0]],[1,0],[0]]' "$(grep SENT <<<"$out")"
    out=$("$probe" link --role client --bind "127.0.0.1:$mine" --peer "127.0.0.1:$silent" \
      --frames 160) || fail "probe exited $?"
    expect_lines $'TICK 41 SENT [[0],[0,0],[0]]\nTICK 81 SENT [[0],[0,0],[0]]\nTICK 121 SENT [[0],[0,0],[0]]' \
      "$(grep SENT <<<"$out")"
    expect_lines 'TICK 150 EVENT netpairDisconnected {"message":"timeout","serverIP":"127.0.0.1"}' \
      "$(grep EVENT <<<"$out")"
    expect_lines 'END ticks=160 credits=1010' "$(tail -n1 <<<"$out")"
    for _ in $(seq 50); do [ "$(wc -l <"$work/heard")" -ge 4 ] && break; sleep 0.1; done
    expect_lines $'[[1,[4,0,64,-1,0]],[1,0],[0]]\n[[0],[0,0],[0]]\n[[0],[0,0],[0]]\n[[0],[0,0],[0]]' \
      "$(cat "$work/heard")"
    ;;
  link_relay)
    # Client and host through a relay that loses, doubles and reorders a
    # fifth of the datagrams each way: every priority message arrives at
    # least once and completes exactly once, on both sides.
    read -r c h a v < <(free_ports 4 | paste -sd' ')
    # Both also send their state every 100 ms, as a game does. A stored
    # packet is sent again every 1.5 s, and a copy and its ack both cross a
    # relay that loses a fifth, so the run lasts long enough for several
    # resends: a busy machine must not leave a message without its last one.
    echo '{"tick":1,"send":["state"],"every":10}' >"$work/client.jsonl"
    echo '{"tick":1,"send":["state"],"every":10}' >"$work/host.jsonl"
    for i in 1 2 3 4 5 6; do
      printf '{"tick":%d,"sendPriority":["c%d"],"id":"c%d"}\n' $((i * 3)) "$i" "$i" >>"$work/client.jsonl"
      printf '{"tick":%d,"sendPriority":["h%d"],"id":"h%d"}\n' $((i * 3)) "$i" "$i" >>"$work/host.jsonl"
    done
    "$probe" relay --listen "127.0.0.1:$a" --via "127.0.0.1:$v" --forward "127.0.0.1:$h" \
      --loss 0.2 --dup 0.2 --reorder 0.2 --delay 0-10 --seed 3 --seconds 14 >"$work/relay.out" 2>"$work/relay.err" &
    pids+=($!)
    for _ in $(seq 300); do grep -q listening "$work/relay.err" && break; sleep 0.05; done
    "$probe" link --role host --bind "127.0.0.1:$h" --peer "127.0.0.1:$v" --frames 1100 --dt 10 \
      --realtime --script "$work/host.jsonl" >"$work/host.out" &
    pids+=($!)
    "$probe" link --role client --bind "127.0.0.1:$c" --peer "127.0.0.1:$a" --frames 1100 --dt 10 \
      --realtime --script "$work/client.jsonl" >"$work/client.out" || fail "client exited $?"
    wait "${pids[1]}" || fail "host exited $?"
    wait "${pids[0]}" || fail "relay exited $?"
    for i in 1 2 3 4 5 6; do
      [ "$(grep -c "CALLBACK c$i complete" "$work/client.out")" = 1 ] ||
        fail "c$i did not complete once: $(grep "CALLBACK c$i" "$work/client.out")"
      [ "$(grep -c "CALLBACK h$i complete" "$work/host.out")" = 1 ] ||
        fail "h$i did not complete once: $(grep "CALLBACK h$i" "$work/host.out")"
      grep -q "EVENT netpairReceived {\"clientID\":1,\"message\":\[\"c$i\"\],\"slot\":[0-9]*}" "$work/host.out" ||
        fail "c$i never reached the host"
      grep -q "EVENT netpairReceived {\"message\":\[\"h$i\"\],\"slot\":[0-9]*}" "$work/client.out" ||
        fail "h$i never reached the client"
    done
    ! grep -q 'cancelled' "$work/client.out" "$work/host.out" || fail "a message was cancelled"
    grep -qE '^RELAY a>b forwarded=[0-9]+ dropped=[1-9][0-9]* duplicated=[0-9]+ reordered=[0-9]+$' \
      "$work/relay.out" || fail "relay counts: $(cat "$work/relay.out")"
    grep -q '^RELAY b>a ' "$work/relay.out" || fail "relay counts: $(cat "$work/relay.out")"
    ;;
  *)
    fail "no such case $case_name"
    ;;
esac
echo PASS
