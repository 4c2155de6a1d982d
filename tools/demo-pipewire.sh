#!/usr/bin/env bash
# Demo stage: Linux apps. OBS Studio with the plugin (auto-start on camera 1, a 440 Hz tone
# in the scene) on a private headless PipeWire stack; what GStreamer's pipewiresrc sees of
# "Tevra-Camera", what parec records from "Tevra-Audio", and the latency probe's figures.
# Usage: demo-pipewire.sh OUT_DIR [BUILD_TREE]   (BUILD_TREE defaults to build/native)
# Writes OUT_DIR/pipewiresrc-frame.png, OUT_DIR/tone.wav and OUT_DIR/obs-log.txt; prints a
# short report.
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$1"
tree="${2:-$top/build/native}"
source "$top/tools/obs-host.sh"
source "$top/tools/pipewire-clients.sh"
source "$top/tests/support/pipewire-stack.sh"

home="$(mktemp -d)"
finish() {
	obs_host_stop >/dev/null 2>&1 || true
	cp "$(obs_host_log)" "$out/obs-log.txt" 2>/dev/null || true
	pipewire_stack_stop
	rm -rf "$home"
}
trap finish EXIT

mkdir -p "$out"
pipewire_stack_start "$home/stack"
obs_host_prepare "$home/obs" "$tree" 0 tone
obs_host_start
if ! obs_host_wait_log "[tevra-plugin] starting virtual-output on VirtualCam'1'"; then
	echo "OBS Studio did not start the virtual output on camera 1 (see $out/obs-log.txt)"
	exit 1
fi
obs_host_wait_log "Switched to scene 'Bands'" || echo "the host did not report its scene"
echo "PipeWire nodes:"
pw-cli ls Node | grep -o 'node.name = "Tevra-[^"]*"' | sed 's/node.name = /  /'
if pipewire_clients_picture Tevra-Camera "$out/pipewiresrc-frame.png"; then
	echo "pipewiresrc: $(sed -n 's/.*GstPipeWireSrc.*caps = //p' "$out/pipewiresrc-frame.log" | head -n 1)"
	echo "  its picture: $out/pipewiresrc-frame.png"
else
	echo "pipewiresrc received nothing (see $out/pipewiresrc-frame.log)"
fi
if pipewire_clients_sound Tevra-Audio "$out/tone.wav" 4; then
	read -r frequency rms < <(pipewire_clients_tone "$out/tone.wav")
	echo "parec: $frequency Hz, RMS $rms of 32767"
fi
echo "latency probe: $("$tree/bin/pipewire-latency-probe" Tevra-Camera 90 nv12 || echo failed)"
if ! obs_host_stop; then
	echo "OBS Studio did not end on SIGINT"
	exit 1
fi
grep -F "[tevra-plugin]" "$(obs_host_log)" | sed 's/^/host log: /'
