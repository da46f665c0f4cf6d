#!/usr/bin/env bash
# Makes the game's sound clips with sox into assets/audio: a short looping theme and the cues
# (success, win, jump, super_jump, fail). Small mono OGG Vorbis files; run again to remake them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(cd "$here/.." && pwd)/assets/audio
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rate=22050
# Repeatable output (-R), quiet, one channel at the game's rate.
sx() { sox -R -q "$@"; }
tone() { # file seconds synth-arguments...
  local file=$1 seconds=$2
  shift 2
  sx -n -r $rate -c 1 "$file" synth "$seconds" "$@"
}
ogg() { # source name
  sx "$1" -C 0 "$out/$2.ogg"
}

# Theme: four bars at 120 bpm (C, A minor, F, G), plucked eighth-note arpeggios over a soft bass.
# It ends on a bar line so that it loops without a seam.
melody=()
i=0
for bar in "3 7 10 15" "0 3 7 12" "-4 0 3 8" "-2 2 5 10"; do
  read -r a b c d <<<"$bar"
  for step in $a $b $c $d $c $b $d $c; do
    tone "$work/m$i.wav" 0.25 pluck "%$step" gain -6 fade 0 0.25 0.06
    melody+=("$work/m$i.wav")
    i=$((i + 1))
  done
done
sx "${melody[@]}" "$work/melody.wav"
bass=()
j=0
for root in -21 -24 -28 -26; do
  tone "$work/b$j.wav" 2 triangle "%$root" gain -14 fade 0.02 2 0.1
  bass+=("$work/b$j.wav")
  j=$((j + 1))
done
sx "${bass[@]}" "$work/bass.wav"
sx -m "$work/melody.wav" "$work/bass.wav" "$work/theme.wav" norm -3
ogg "$work/theme.wav" theme

# Success: two bright rising notes.
tone "$work/s1.wav" 0.12 pluck %7 gain -3
tone "$work/s2.wav" 0.3 pluck %12 gain -3 fade 0 0.3 0.15
sx "$work/s1.wav" "$work/s2.wav" "$work/success.wav" norm -3
ogg "$work/success.wav" success

# Win: a rising major arpeggio that rings out.
win=()
k=0
for step in 3 7 10 15; do
  tone "$work/w$k.wav" 0.14 pluck "%$step" gain -3
  win+=("$work/w$k.wav")
  k=$((k + 1))
done
tone "$work/w_end.wav" 0.8 pluck %15 pluck %19 gain -6 fade 0 0.8 0.5
sx "${win[@]}" "$work/w_end.wav" "$work/win.wav" norm -3
ogg "$work/win.wav" win

# Jump: a quick upward sweep.
tone "$work/jump.wav" 0.2 sine 300:750 fade 0.005 0.2 0.08 norm -3
ogg "$work/jump.wav" jump

# Super jump: a longer, higher sweep with a shimmer.
tone "$work/super.wav" 0.45 sine 280:1300 tremolo 18 40 fade 0.005 0.45 0.15 norm -3
ogg "$work/super.wav" super_jump

# Fail: a falling buzz.
tone "$work/fail.wav" 0.7 square 420:110 gain -8 lowpass 1800 fade 0.005 0.7 0.3 norm -4
ogg "$work/fail.wav" fail

du -b "$out"/*.ogg
