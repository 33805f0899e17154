#!/usr/bin/env bash
# Builds renderer/assets/ambience.mp3, the looping ambient night track:
# composes the dry mix (compose_ambience.py), gives it a room with sox reverb,
# and encodes MPEG layer III, 44.1 kHz stereo, VBR with lame. sox runs with
# -R (repeatable dither) so that every run gives the same file.
# Needs: scripts/deps.sh assets.   Usage: tools/assets/make_ambience.sh [out.mp3]
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${1:-renderer/assets/ambience.mp3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 tools/assets/compose_ambience.py "$work/dry.wav" >/dev/null
frames=$(soxi -s "$work/dry.wav")

# Reverb tails would break the loop at its seam, so the room is applied to two
# periods back to back and the second period is kept: it begins with the tail
# of the first, exactly as it will follow itself when the player loops it.
sox -R "$work/dry.wav" "$work/dry.wav" "$work/two.wav"
sox -R "$work/two.wav" "$work/wet.wav" highpass 35 reverb 60 45 95 100 20 -2 \
  trim "${frames}s" "${frames}s" gain -n -3

lame --silent --noreplaygain -q 2 -V 4 --resample 44.1 -m j "$work/wet.wav" "$work/out.mp3"
mv "$work/out.mp3" "$out"
echo "$out $(stat -c %s "$out") bytes"
