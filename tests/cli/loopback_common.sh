# What the checks across processes share, sourced by each: a work folder
# and the processes started, both gone when the check ends; the failure
# line; a free discovery port on the loopback broadcast address; a tap.
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

# A discovery port nobody holds now.
free_port() {
  python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.255.255.255", 0)); print(s.getsockname()[1])'
}

# A touch script's tap (640 x 960): down at t, up 100 ms later.
tap() {  # t x y
  printf '{"t":%d,"touch":"began","id":1,"x":%d,"y":%d}\n{"t":%d,"touch":"ended","id":1,"x":%d,"y":%d}\n' \
    "$1" "$2" "$3" $(($1 + 100)) "$2" "$3"
}
