#!/usr/bin/env bash
# Runs the set-up scripts against stand-ins for apt-get, sudo, cmake, ctest,
# nproc, python3 and xvfb-run, and checks what they were asked to do: apt waits for its
# lock, and the job count follows CMAKE_BUILD_PARALLEL_LEVEL when it is set.
set -euo pipefail
source_root="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/repo/scripts"
cp "$source_root"/scripts/install-deps "$source_root"/scripts/run "$source_root"/scripts/test \
  "$work/repo/scripts/"
for tool in apt-get cmake ctest nproc python3 sudo xvfb-run; do
  cat > "$work/bin/$tool" <<EOF
#!/usr/bin/env bash
echo "$tool \$*" >> "$work/calls"
if [ "$tool" = nproc ]; then echo 8; fi
if [ "$tool" = sudo ]; then exec "\$@"; fi
exit 0
EOF
  chmod +x "$work/bin/$tool"
done

failures=0
expect() {  # expect <what> <pattern>: a recorded call matches the pattern
  if ! grep -qE -- "$2" "$work/calls"; then
    echo "FAILED: $1 (no call matches '$2')"
    failures=$((failures + 1))
  fi
}
expect_not() {
  if grep -qE -- "$2" "$work/calls"; then
    echo "FAILED: $1 (a call matches '$2')"
    failures=$((failures + 1))
  fi
}
run() {  # run <script> [VAR=value...]
  local script="$1"
  shift
  : > "$work/calls"
  env -u DISPLAY -u WAYLAND_DISPLAY -u CMAKE_BUILD_PARALLEL_LEVEL "$@" \
    PATH="$work/bin:$PATH" bash "$work/repo/scripts/$script" > /dev/null
}

run test CMAKE_BUILD_PARALLEL_LEVEL=3
expect "apt-get update waits for the lock" '^apt-get -o DPkg::Lock::Timeout=[0-9]+ update'
expect "apt-get install waits for the lock" '^apt-get -o DPkg::Lock::Timeout=[0-9]+ install '
expect "scripts/test builds with the level's job count" '^cmake --build build -j3$'
expect "scripts/test tests with the level's job count" '^ctest .*-j3 '
expect "scripts/test checks the layering" '^python3 scripts/layer-check$'
expect_not "scripts/test ignores nproc when the level is set" '-j8'

run test
expect "scripts/test falls back to nproc" '^cmake --build build -j8$'

run run CMAKE_BUILD_PARALLEL_LEVEL=2
expect "scripts/run builds the program with the level's job count" \
  '^cmake --build build -j2 --target orv3$'
expect "scripts/run starts the program under a virtual display" '^xvfb-run '

run install-deps ORV_APT_LOCK_TIMEOUT=42
expect "the lock time-out can be chosen" '^apt-get -o DPkg::Lock::Timeout=42 update'

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "scripts: all checks passed"
