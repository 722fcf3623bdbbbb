# Part of the smoke test (tests/windows/smoke), sourced at its end with its helpers and its
# program folder: the program's windows with wine's DPI at 96, 120, 144 and 192. At each, one
# start for the fallback window (the uploads folder is a file) and one for the others: the
# fallback's retry would open a main window without the host's settings, which are read after
# that folder is made. Each window shows its buttons whole and nothing runs over its edges,
# with a long Turkish file name where the window shows one: the fallback and main windows, the
# result window, the settings dialog, the bulk progress and bulk results windows. The bulk
# results window is 1200 by 1000 at 192 DPI, more than the 1080 lines of the test screen: it is
# looked at up to 144. At 96 the single upload goes slowly, and the main window must answer all
# through it (never hung, as Windows judges it) while its footer shows the upload's progress.

on_screen="$root/tests/windows/on_screen.py"
long_name="İstanbul Boğazı'nda güneşin batışı, Çengelköy'den Üsküdar'a uzanan kıyı şeridi.png"
mkdir "$work/long"
# Noise does not compress: the picture is as large as its pixels, 2 MB and 200 KB.
convert -size 820x820 xc: +noise Random "$work/long/$long_name"
convert -size 260x260 xc: +noise Random "$work/long/Şükrü'nün çok uzun adlı, ağır ilerleyen toplu yükleme resmi.png"
cp "$root/assets/logo.png" "$work/long/kısa.png"
bulk_names=("Şükrü'nün çok uzun adlı, ağır ilerleyen toplu yükleme resmi.png" "kısa.png")

# Sets how the host answers from now on ({"mode": ...}, see the test image host) and waits
# until it is in force.
host_command() {
  local answered
  answered=$(grep -c '^OK$' "$work/host.out" || true)
  echo "$1" >&3
  for _ in $(seq 100); do [ "$(grep -c '^OK$' "$work/host.out" || true)" -gt "$answered" ] && return 0; sleep 0.1; done
  fail "the host did not take $1: $(tail -1 "$work/host.out")"
}
px() { echo $(($1 * dpi / 96)); }
shoot() { import -window "$1" "$2" 2>/dev/null; }
# Waits up to 20 s for the window $1 (called $2 in the report) to be drawn whole; the rest
# are on_screen.py's arguments of "whole". It returns as soon as the window is drawn, and the
# next click comes then, as a user's would: a window on screen must take it.
expect_whole() {
  local id=$1 name=$2 faults="" until=$((SECONDS + 20))
  shift 2
  while [ "$SECONDS" -lt "$until" ]; do
    shoot "$id" "$work/$name.png" &&
      faults=$(python3 "$on_screen" whole "$work/$name.png" --dpi "$dpi" --boxes "$work/$name.boxes" "$@") && return 0
    sleep 0.1
  done
  cp "$work/$name.png" "$build/smoke-$name-$dpi.png"
  fail "the $name window at $dpi DPI: $faults"
}
# Clicks the middle of the button of colour $3 in the window $2, called $1 when expect_whole
# found it there.
click_button() {
  local x="" y w h
  read -r x y w h < <(awk -v colour="$3" '$1 == colour {print $2, $3, $4, $5}' "$work/$1.boxes") || true
  [ -n "$x" ] || fail "no button of colour $3 in the $1 window"
  xdotool mousemove --window "$2" $((x + w / 2)) $((y + h / 2)) click 1
}
window_gone() {
  for _ in $(seq 100); do xdotool search --name "^$1\$" >/dev/null 2>&1 || return 0; sleep 0.1; done
  fail "the window \"$1\" stayed"
}
# Pastes $1 into the focused field, once the clipboard holds it, and presses Return; the
# clipboard carries letters that typed keys outside the keyboard map would lose.
paste_and_enter() {
  printf '%s' "$1" | xclip -selection clipboard -quiet >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$1" ] && break; sleep 0.1; done
  xdotool key ctrl+v Return
}
# Opens the folder in the file dialog titled $1, then takes the names $2... The dialog gets
# the focus first: keys sent while it is still taking it go astray under load.
pick_files() {
  local dialog
  dialog=$(find_window "$1")
  shift
  sleep 2
  timeout 5 xdotool windowactivate --sync "$dialog" 2>/dev/null || true
  paste_and_enter "$(windows_path "$work/long")"
  sleep 2
  paste_and_enter "$(printf '"%s" ' "$@")"
}

# The bottom rows of the main window, where its footer shows the upload's progress, as a digest.
footer() {
  shoot "$main" "$work/footer.png" || return 0
  convert "$work/footer.png" -gravity south -crop "0x$(px 60)+0+0" +repage rgb:- | md5sum | cut -d' ' -f1
}
# While the single upload goes up slowly: the main window is never hung (IsHungAppWindow,
# sampled every 100 ms for 6 s) and its footer shows at least three progress texts in place of
# its own ($1).
expect_answering_with_progress() {
  "$run" "$build/tests/windows/hung_window_probe.exe" "Korvelle Uploader" 6 >"$work/hung.out" 2>&1 &
  local probe=$! texts=() text
  pids+=("$probe")
  for _ in $(seq 15); do
    text=$(footer)
    [ "$text" = "$1" ] || [[ " ${texts[*]} " == *" $text "* ]] || texts+=("$text")
    sleep 0.3
  done
  wait "$probe" || fail "the hung-window probe failed: $(cat "$work/hung.out")"
  echo "    $(tr -d '\r' <"$work/hung.out"), ${#texts[@]} progress texts in the footer"
  grep -q ' hung 0 ' "$work/hung.out" || fail "the main window was counted hung during the upload: $(cat "$work/hung.out")"
  [ "${#texts[@]}" -ge 3 ] || fail "the footer showed ${#texts[@]} progress texts during the upload"
}

start_at_dpi() {
  (cd "$program" && exec "$run" lumastra.exe >"$work/dpi.log" 2>&1) &
  dpi_pid=$!
  pids+=("$dpi_pid")
}

for dpi in 96 120 144 192; do
  step "the windows at $dpi DPI, whole"
  started=$SECONDS
  "$run" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
  rm -rf "$program/uploads"
  echo "not a folder" >"$program/uploads"
  start_at_dpi
  fallback=$(find_window "Lumastra - Fallback")
  expect_whole "$fallback" fallback --buttons '#0078d4,#28a745,#dc3545' --background '#ffffff'
  click_button fallback "$fallback" '#dc3545'
  wait "$dpi_pid" 2>/dev/null || true
  rm "$program/uploads"
  start_at_dpi
  main=$(find_window "Korvelle Uploader")
  if [ "$dpi" = 96 ]; then
    expect_whole "$main" main --buttons '#2196f3,#4caf50,#ff9800'
    idle_footer=$(footer)
    host_command '{"mode": "normal", "read_rate": 262144}'
  else
    # The first click comes as soon as its button shows: a main window on screen takes it.
    expect_whole "$main" main --buttons '#2196f3'
  fi
  click_button main "$main" '#2196f3'
  pick_files "Resim dosyası seçin" "$long_name"
  [ "$dpi" != 96 ] || expect_answering_with_progress "$idle_footer"
  result=$(find_window "✅ Resim Yüklendi")
  expect_whole "$result" result --buttons '#0078d4,#28a745,#6c757d' --background '#ffffff'
  click_button result "$result" '#6c757d'
  window_gone "✅ Resim Yüklendi"

  expect_whole "$main" main --buttons '#2196f3,#4caf50,#ff9800'
  click_button main "$main" '#ff9800'
  settings=$(find_window "⚙️ Ayarlar")
  expect_whole "$settings" settings --buttons '#0078d4' --background '#ffffff'
  click_button settings "$settings" '#0078d4'
  window_gone "⚙️ Ayarlar"

  # The first file goes slowly, so that the window is seen with its name.
  host_command '{"mode": "normal", "read_rate": 65536}'
  click_button main "$main" '#4caf50'
  pick_files "Toplu resim yükleme - Birden fazla dosya seçin" "${bulk_names[@]}"
  progress=$(find_window "📁 Toplu Yükleme")
  expect_whole "$progress" progress --background '#ffffff'
  results=$(find_window "✅ Toplu Yükleme Tamamlandı")
  host_command '{"mode": "normal"}'
  [ "$dpi" = 192 ] || expect_whole "$results" results --buttons '#0078d4,#28a745,#6c757d' --background '#ffffff'

  kill "$dpi_pid"
  wait "$dpi_pid" 2>/dev/null || true
  window_gone "Korvelle Uploader"
  echo "    $((SECONDS - started)) s"
done
"$run" reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null
rm -rf "$program/uploads"
