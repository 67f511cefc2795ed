# Sourced by the scripts that run the Windows build under Wine. Takes WINEPREFIX from the
# environment (default ~/.wine); wine_end and x_session_end end what these functions start.

export WINEDEBUG="${WINEDEBUG:--all}"
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

# Creates the prefix on first use and starts one server for the run, with its output
# detached. The server ends by itself two minutes after the last process.
wine_start() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    (unset DISPLAY; timeout 300 wineboot -i </dev/null >/dev/null 2>&1) || true
    timeout 120 wineserver -w </dev/null >/dev/null 2>&1 || true
    [ -f "$WINEPREFIX/system.reg" ] || { echo "Wine prefix could not be created" >&2; return 1; }
  fi
  wineserver -p120 </dev/null >/dev/null 2>&1 || true
  # The prefix's service processes start with the first program and outlive it: started
  # here, they hold no caller's output pipe open (a test runner would wait on it).
  timeout 120 wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

wine_end() { timeout 30 wineserver -k </dev/null >/dev/null 2>&1 || true; }

# Waits until every Wine process of the prefix has ended (an installer or uninstaller that
# started another copy of itself, for example), at most SECONDS.
wine_wait() { timeout "${1:-120}" wineserver -w </dev/null >/dev/null 2>&1; }

# The Windows profile folders of the prefix, as Linux paths.
wine_user_dir() { echo "$WINEPREFIX/drive_c/users/${USER:-$(id -un)}"; }
wine_local_appdata() { echo "$(wine_user_dir)/AppData/Local"; }

# Windows path of a Linux path (Z: is the root of the Linux file system).
wine_path() { local p; p="$(realpath -m "$1")"; printf 'Z:%s' "${p//\//\\}"; }

# An X display for windows: Xvfb on a free display number with openbox as window manager,
# so title bars are drawn and the shell's prompts get the keyboard focus.
x_session_start() {  # x_session_start WORK_FOLDER [WIDTHxHEIGHT]
  local folder="$1" size="${2:-1920x1080}"
  rm -f "$folder/display"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$folder/display" \
    </dev/null >"$folder/xvfb.log" 2>&1 &
  x_server_pid=$!
  local _
  for _ in $(seq 1 100); do
    [ -s "$folder/display" ] && break
    sleep 0.1
  done
  [ -s "$folder/display" ] || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$(head -n 1 "$folder/display")"
  openbox </dev/null >"$folder/openbox.log" 2>&1 &
  x_wm_pid=$!
  sleep 1
}

x_session_end() {
  [ -n "${x_wm_pid:-}" ] && kill "$x_wm_pid" 2>/dev/null || true
  [ -n "${x_server_pid:-}" ] && kill "$x_server_pid" 2>/dev/null || true
  wait "${x_wm_pid:-}" "${x_server_pid:-}" 2>/dev/null || true
  x_wm_pid="" x_server_pid=""
}

# The id of the first visible window whose title is exactly TITLE, waiting at most SECONDS.
x_wait_window() {  # x_wait_window TITLE SECONDS
  local title="$1" deadline=$((SECONDS + $2)) id
  while [ "$SECONDS" -lt "$deadline" ]; do
    id="$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1)" || true
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.5
  done
  return 1
}

# Waits until a window is at least WIDTH by HEIGHT, at most SECONDS.
x_wait_size() {  # x_wait_size WINDOW_ID WIDTH HEIGHT SECONDS
  local deadline=$((SECONDS + $4)) X Y WIDTH HEIGHT SCREEN WINDOW
  while [ "$SECONDS" -lt "$deadline" ]; do
    eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null)" || true
    if [ "${WIDTH:-0}" -ge "$2" ] && [ "${HEIGHT:-0}" -ge "$3" ]; then sleep 1; return 0; fi
    sleep 0.5
  done
  return 1
}

# Puts a window in front and gives it the keyboard, as a click on its title bar would.
x_focus() {
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1" >/dev/null 2>&1 || true
  sleep 0.3
}

# A screenshot of one window with its frame (title bar and borders drawn by openbox, which
# puts the window at the relative offset inside its frame).
x_shot_window() {  # x_shot_window WINDOW_ID FILE
  local geometry
  geometry="$(xwininfo -id "$1" 2>/dev/null | awk '
    /Absolute upper-left X/ {ax=$NF} /Absolute upper-left Y/ {ay=$NF}
    /Relative upper-left X/ {rx=$NF} /Relative upper-left Y/ {ry=$NF}
    /Width:/ {w=$NF} /Height:/ {h=$NF}
    END {if (w > 0) printf "%dx%d+%d+%d", w + 2 * rx, h + ry + rx, ax - rx, ay - ry}')"
  if [ -n "$geometry" ]; then
    import -window root -crop "$geometry" +repage "$2"
  else
    import -window root "$2"
  fi
}

# Clicks a window at a place given in percent of its width and height.
x_click_at() {  # x_click_at WINDOW_ID X_PERCENT Y_PERCENT
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove --sync $((X + WIDTH * $2 / 100)) $((Y + HEIGHT * $3 / 100)) click 1
}

# Clicks the Nth push button from the right (1 = rightmost) of a window's bottom row, or
# the one area of a colour ('#2563eb'), as a user would: the button is found on a
# screenshot of the window, not by its text.
x_click_button() {  # x_click_button WINDOW_ID N|'#RRGGBB'
  local shot position X Y WIDTH HEIGHT SCREEN WINDOW
  shot="$(mktemp --suffix=.ppm)"
  eval "$(xdotool getwindowgeometry --shell "$1")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -depth 8 "$shot"
  position="$(python3 "$(dirname "${BASH_SOURCE[0]}")/find_button.py" "$shot" "$2")" || {
    rm -f "$shot"; return 1; }
  rm -f "$shot"
  xdotool mousemove --sync $((X + ${position% *})) $((Y + ${position#* })) click 1
}
