#!/usr/bin/env bash
# Runs the hand-started test service as a user would: two copies side by side
# each keep the CA that their clients trust, --help prints the usage without
# serving, and an unknown option is refused with the usage.
#
#   bash service_program_test.sh <orv_test_service>
set -euo pipefail
service="$1"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAILED: $1"
  failures=$((failures + 1))
}

start() {  # start <name>: a service whose output goes to $work/<name>.out
  "$service" > "$work/$1.out" 2> "$work/$1.err" &
  pids+=($!)
}
# Waits until service <name> has printed "<key>: <value>" and answers the value
# (the limit only keeps a broken service from hanging the test).
printed() {
  local line
  for _ in $(seq 1200); do
    line=$(grep -m1 "^$2: " "$work/$1.out" || true)
    if [ -n "$line" ]; then
      echo "${line#*: }"
      return 0
    fi
    sleep 0.05
  done
  echo "service $1 printed no $2:" >&2
  cat "$work/$1.out" "$work/$1.err" >&2
  return 1
}
# Whether a client that trusts <ca file> reaches <url> over checked TLS.
trusted() {
  curl --silent --output /dev/null --noproxy '*' --max-time 20 --cacert "$1" "$2/"
}

start first
first_url=$(printed first service_url)
first_ca=$(printed first service_ca_file)
start second
second_url=$(printed second service_url)
second_ca=$(printed second service_ca_file)

[ "$first_ca" != "$second_ca" ] || fail "both services write their CA to $first_ca"
for name in first second; do
  ca=$(printed "$name" service_ca_file)
  folder=$(head -n 1 "$work/$name.out" | sed -n 's/^Certificates of this service in \([^ ]*\).*/\1/p')
  [ -n "$folder" ] || fail "the $name service does not name its folder first: $(head -n 1 "$work/$name.out")"
  [ "$(dirname "$ca")" = "$folder" ] || fail "the $name service's CA $ca is not in its folder $folder"
  [ -f "$ca" ] || fail "the $name service's CA $ca is missing"
done
trusted "$first_ca" "$first_url" || fail "the first service is not trusted through its own CA"
trusted "$second_ca" "$second_url" || fail "the second service is not trusted through its own CA"
if trusted "$second_ca" "$first_url"; then fail "the second service's CA vouches for the first"; fi

# Ctrl+C stops a service; the folder it made goes with it.
kill -INT "${pids[@]}"
wait "${pids[@]}" || fail "a service ended with a fault on Ctrl+C"
pids=()
for ca in "$first_ca" "$second_ca"; do
  [ ! -e "$(dirname "$ca")" ] || fail "the folder of $ca stays after its service stopped"
done

# A service that keeps serving would be ended by the time-out (status 124).
status=0
timeout 60 "$service" --help > "$work/help.out" 2> "$work/help.err" || status=$?
[ "$status" = 0 ] || fail "--help ends with status $status"
grep -q -- "--port" "$work/help.out" || fail "--help prints no usage: $(cat "$work/help.out")"
if grep -q "^service_url: " "$work/help.out"; then fail "--help started a service"; fi

for arguments in "--no-such-option" "--port" "--port many" "stray"; do
  status=0
  # shellcheck disable=SC2086  # the words are the arguments
  timeout 60 "$service" $arguments > "$work/bad.out" 2> "$work/bad.err" || status=$?
  [ "$status" != 0 ] && [ "$status" != 124 ] || fail "'$arguments' ends with status $status"
  grep -q -- "--port" "$work/bad.err" || fail "'$arguments' prints no usage: $(cat "$work/bad.err")"
  if grep -q "^service_url: " "$work/bad.out"; then fail "'$arguments' started a service"; fi
done

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "All checks passed."
