# Sourced by the shell tests. Polls a command until it succeeds, for at most $1 seconds;
# a bounded wait with no time asserted.
wait_for() {
  local seconds=$1; shift
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}
