# Headless Chromium for the console tests: a screenshot and the page's DOM (sourced).
# shellcheck shell=bash

browser_program() {
    command -v chromium || command -v chromium-browser || true
}

# browse URL DIR: DIR/shot.png (1280x800) and DIR/dom.html of the page; the console's
# certificate is self-signed, so certificate errors are ignored. Each run gets a new profile.
browse() {
    local url=$1 dir=$2 chromium sandbox=() what pids=()
    chromium=$(browser_program)
    [ -n "$chromium" ] || return 1
    [ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
    mkdir -p "$dir"
    for what in shot dom; do
        local output=(--screenshot="$dir/shot.png")
        [ "$what" = dom ] && output=(--dump-dom)
        timeout 60 "$chromium" --headless --disable-gpu --disable-quic --no-first-run \
            --disable-background-networking --disable-component-update --disable-sync \
            --user-data-dir="$dir/profile-$what" --ignore-certificate-errors "${sandbox[@]}" \
            --window-size=1280,800 "${output[@]}" "$url" >"$dir/$what.out" 2>"$dir/$what.err" &
        pids+=($!)
    done
    wait "${pids[@]}"
    cp "$dir/dom.out" "$dir/dom.html"
    [ -s "$dir/shot.png" ] && [ -s "$dir/dom.html" ]
}

# png_size FILE: "WIDTHxHEIGHT" from the PNG header; nothing for a file that is no PNG.
png_size() {
    local bytes
    bytes=$(od -An -v -tx1 -N24 "$1" | tr -d ' \n')
    [ "${bytes:0:16}" = 89504e470d0a1a0a ] || return 0
    echo "$((16#${bytes:32:8}))x$((16#${bytes:40:8}))"
}
