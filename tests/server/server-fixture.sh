#!/usr/bin/env bash
# Starts (start) or stops (stop) the private Firebird server the "server" tests
# share: scripts/serve-db in a temporary folder on a free port. The address
# "127.0.0.1/PORT:FOLDER/" is written to STATE/address for the tests.
#   server-fixture.sh start|stop STATE_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
what=$1 state=$2
mkdir -p "$state"

stop() {
  [ -f "$state/folder" ] || return 0
  local folder pid
  folder=$(cat "$state/folder")
  if [ -f "$folder/serve-db.pid" ]; then
    pid=$(cat "$folder/serve-db.pid")
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then echo "server-fixture: serve-db $pid did not stop" >&2; return 1; fi
  fi
  case "$folder" in /tmp/vxsrv-*) rm -rf "$folder";; esac
  rm -f "$state/folder" "$state/address"
}

case "$what" in
  stop) stop; echo "server stopped";;
  start)
    stop  # what an interrupted run left behind
    folder=$(mktemp -d /tmp/vxsrv-XXXXXX)
    echo "$folder" > "$state/folder"
    for attempt in 1 2 3 4 5; do
      port=$((20000 + RANDOM % 40000))
      (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && continue  # taken
      # Detached from ctest's pipes, so the test ends while the server runs on.
      setsid "$root/scripts/serve-db" --dir "$folder" --port "$port" --listen 127.0.0.1 \
        > "$folder/serve-db.log" 2>&1 < /dev/null &
      pid=$!
      for _ in $(seq 300); do
        grep -q '^serve-db: ready' "$folder/serve-db.log" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      if grep -q '^serve-db: ready' "$folder/serve-db.log"; then
        echo "127.0.0.1/$port:$folder/" > "$state/address"
        cat "$folder/serve-db.log"
        exit 0
      fi
      kill -TERM "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
      cat "$folder/serve-db.log" >&2
    done
    echo "server-fixture: no server could be started" >&2
    exit 1;;
  *) echo "usage: server-fixture.sh start|stop STATE_DIR" >&2; exit 2;;
esac
