#!/usr/bin/env bash
# Makes the game's sound clips with sox into assets/audio: a short looping theme, the machine's
# looping hum and the cues (success, win, jump, super_jump, fail, spill, tube, click, fall). Small
# mono OGG Vorbis files; run again to remake them. Each clip is normalised (to -3 dBFS, the click
# to -6) before it is encoded, so that the volumes of Main.json's sound list decide the mix.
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

# Hum: the machine's engine, a low buzz of two sawtooth partials under a soft low-pass, with a
# slow throb. Exactly one second of whole cycles (70 Hz, 140 Hz, a 7 Hz throb) and no fades, so it
# loops without a click; the game raises its pitch and volume with the machine's speed.
tone "$work/hum.wav" 1 sawtooth 70 sawtooth mix 140 lowpass 520 tremolo 7 35 norm -3
ogg "$work/hum.wav" hum

# Spill: cargo tumbling out of the trunk, a short rattle of filtered noise over a wooden knock.
tone "$work/spill_noise.wav" 0.28 brownnoise band 900 500 fade 0.002 0.28 0.22
tone "$work/spill_knock.wav" 0.28 pluck %-5 fade 0 0.28 0.2
sx -m "$work/spill_noise.wav" "$work/spill_knock.wav" "$work/spill.wav" norm -3
ogg "$work/spill.wav" spill

# Tube: the finish tube's suction, a rising whoosh of noise over a rising tone.
tone "$work/tube.wav" 1.1 pinknoise sine mix 160:720 lowpass 2400 fade 0.15 1.1 0.35 norm -3
ogg "$work/tube.wav" tube

# Click: a button's short, soft tick.
tone "$work/click.wav" 0.06 sine 1500:900 fade 0.002 0.06 0.05 norm -6
ogg "$work/click.wav" click

# Fall: the machine dropping off the ground, a falling whistle that ends in a low thud.
tone "$work/fall_whistle.wav" 0.7 sine 880:180 fade 0.01 0.7 0.25
tone "$work/fall_thud.wav" 0.35 sine 90:45 fade 0 0.35 0.3
sx "$work/fall_whistle.wav" "$work/fall_thud.wav" "$work/fall.wav" norm -3
ogg "$work/fall.wav" fall

du -b "$out"/*.ogg
