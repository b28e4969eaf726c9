#!/usr/bin/env bash
# scripts/serve-db: the application's built-in password is refused for a server
# other hosts can reach, however it is given; an IPv6 address to listen on
# gives a connection string Firebird reads (the team database is made through it).
#   serve-db-test.sh BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export VX_BUILD_DIR=$1
work=$(mktemp -d /tmp/vxserve-XXXXXX)
pid=
cleanup() {
  [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

printf '[Database]\npassword=quillbark\n' > "$work/desk.cfg"
i=0
for how in "env" "config"; do
  for listen in "" 0.0.0.0 192.0.2.1; do
    i=$((i + 1))
    args=(--dir "$work/refused$i" --port 1)
    [ -n "$listen" ] && args+=(--listen "$listen")
    if [ $how = env ]; then
      out=$(VORNEXDOC_DB_PASSWORD=quillbark "$root/scripts/serve-db" "${args[@]}" 2>&1); rc=$?
    else
      out=$(env -u VORNEXDOC_DB_PASSWORD "$root/scripts/serve-db" "${args[@]}" --config "$work/desk.cfg" 2>&1); rc=$?
    fi
    [ $rc = 1 ] || fail "$how, listen '$listen': status $rc, want 1: $out"
    case "$out" in *"not the application's built-in one"*) ;; *) fail "$how, listen '$listen': $out";; esac
    [ ! -e "$work/refused$i" ] || fail "$how, listen '$listen': the server's folder was made"
  done
done

# IPv6 loopback, bracketed or not.
probe=$(bash -c "exec 3<>/dev/tcp/::1/9" 2>&1)
if [[ $probe != *refused* ]]; then
  echo "no IPv6 loopback here: the IPv6 part is skipped"
  exit 0
fi
port=$((20000 + RANDOM % 40000))
for listen in "::1" "[::1]"; do
  rm -rf "$work/v6"
  env -u VORNEXDOC_DB_PASSWORD "$root/scripts/serve-db" --dir "$work/v6" --port "$port" --listen "$listen" \
    > "$work/v6.log" 2>&1 &
  pid=$!
  for _ in $(seq 600); do
    grep -q '^serve-db: ready' "$work/v6.log" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q '^serve-db: ready' "$work/v6.log" || fail "listen $listen: $(cat "$work/v6.log")"
  [ -s "$work/v6/vornexdoc.fdb" ] || fail "listen $listen: no team database"
  kill -TERM "$pid"; wait "$pid"; pid=
  port=$((port + 1))
done
echo "serve-db: built-in password refused off the loopback; IPv6 served"
