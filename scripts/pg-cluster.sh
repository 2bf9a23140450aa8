# Sourced by the test scripts: starts a throwaway PostgreSQL cluster on a unix socket in a
# fresh directory under /tmp, stopped and removed when the script exits, and points
# TARNWICK_TEST_PG at it.
pgbin=${TARNWICK_PG_BIN:-/usr/lib/postgresql/15/bin}
pgdir=$(mktemp -d /tmp/tarnwick-pg.XXXXXX)
as_pg=()
pguser=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  # initdb refuses to run as root.
  chown postgres "$pgdir"
  as_pg=(runuser -u postgres --)
  pguser=postgres
fi
stop_pg() {
  "${as_pg[@]}" "$pgbin/pg_ctl" -D "$pgdir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$pgdir"
}
trap stop_pg EXIT
"${as_pg[@]}" "$pgbin/initdb" -D "$pgdir/data" -A trust -U "$pguser" -E UTF8 >/dev/null
"${as_pg[@]}" "$pgbin/pg_ctl" -D "$pgdir/data" -w -l "$pgdir/log" \
  -o "-k $pgdir -c listen_addresses='' -c fsync=off -c max_connections=200" start >/dev/null
export TARNWICK_TEST_PG="postgresql:///postgres?host=$pgdir&user=$pguser"
