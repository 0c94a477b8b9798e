# Shared by scripts/run, scripts/screenshot and scripts/check-package: build, and start the demo
# information server.
# shellcheck shell=bash

# Stops a process this script started, if it still runs, and reaps it. Never fails: a cleanup
# under `set -e` must not turn the killed process's status (143) into the script's.
kelivisio_stop() {
    local pid=$1
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# Builds the application and the information server in Release, once.
kelivisio_build() {
    scripts/setup
    build=${KELIVISIO_BUILD_DIR:-build-release}
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" --target kelivisio kelivisio-infoserver
}

# Starts `kelivisio-infoserver --demo` (the build's, or the program given) on free loopback ports
# and points the application's settings at it. Sets server_pid; the caller stops it.
kelivisio_start_server() {
    local log=$1 program=${2:-$build/infoserver/kelivisio-infoserver}
    "$program" --demo --port 0 --pelias-port 0 >"$log" 2>&1 &
    server_pid=$!
    for _ in $(seq 1 600); do
        grep -q "Ready: info port" "$log" && break
        if ! kill -0 "$server_pid" 2>/dev/null; then
            echo "the information server did not start:" >&2
            cat "$log" >&2
            return 1
        fi
        sleep 0.1
    done
    local ready
    ready=$(grep -m1 "Ready: info port" "$log") || { echo "no Ready line from the server" >&2; return 1; }
    local info_port=${ready#*info port }
    info_port=${info_port%%,*}
    local pelias_port=${ready##*pelias port }
    pelias_port=${pelias_port%%[!0-9]*}
    local certificate
    certificate=$(grep -m1 -o "KELIVISIO_EXTRA_CA_CERTS=[^ ]*" "$log" | cut -d= -f2-)
    export KELIVISIO_INFO_API_URL="https://localhost:$info_port"
    export KELIVISIO_ROUTING_HOST=localhost
    export KELIVISIO_PELIAS_PORT="$pelias_port"
    export KELIVISIO_EXTRA_CA_CERTS="$certificate"
    echo "information server: $KELIVISIO_INFO_API_URL, place search on port $pelias_port" >&2
}
