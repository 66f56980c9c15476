#!/usr/bin/env bash
# Remakes the README's pictures, docs/*.png: screenshots of the x64 build
# under Wine, on an Xvfb screen of 1024x768 in a Wine prefix of their own.
#
#   bash scripts/screenshots.sh
#
#   docs/saver-reveal.png     the saver in the middle of a reveal
#   docs/saver-picture.png    the same picture complete
#   docs/settings.png         the settings dialog (/c) with two pictures
#   docs/info.png             the info dialog, opened with its button there
#   docs/installer.png        the installer's page "Optionen"
#   docs/settings-high-contrast.png, docs/info-high-contrast.png
#                             both dialogs again in a high-contrast scheme
#
# The saver shows the built-in picture's file and a recoloured mirror image of
# it, both under C:\users\Public\Pictures, in tiles of 64x64, one every 40 ms,
# with a pause of 30 s; the settings dialog shows the same settings. Builds
# build/x64's velanto.scr and installer first (installing what is missing
# through scripts/setup.sh). Each shot is taken when the screen shows what it
# must (the share of the picture revealed, a window of the program's own), so
# a slow machine makes it wait, not go wrong.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/common.sh
source "$here/common.sh"
# shellcheck source=scripts/wine-env.sh
source "$here/wine-env.sh" --no-start
cd "$VELANTO_ROOT"

docs="$VELANTO_ROOT/docs"
version=$(velanto_version)
saver=build/x64/velanto.scr
installer=build/x64/velanto-$version-setup.exe

say() { echo "screenshots: $*"; }
die() {
    echo "screenshots: $*" >&2
    exit 1
}

build() {
    if velanto_needs_setup x64 -- makensis "$VELANTO_WINE64" Xvfb import convert xdotool; then
        bash scripts/setup.sh
    fi
    # Configured again: a tree configured before makensis was there has no
    # installer target.
    velanto_configure_cross x64 >/dev/null
    velanto_build_cross x64 velanto installer
}

env_name="screenshots-$$"
program_pid=""
work=""
end_program() {
    if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
        kill "$program_pid" 2>/dev/null || true
        wait "$program_pid" 2>/dev/null || true
    fi
    program_pid=""
}
cleanup() {
    end_program
    wine_env_stop "$env_name"
    [ -z "$work" ] || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# start PROGRAM ARGS...: starts a Windows program in the environment.
start() {
    "$WINE" "$@" </dev/null >/dev/null 2>&1 &
    program_pid=$!
}

# The X window of the started program whose title matches $1, once visible.
window_of_program() {
    local id i
    for ((i = 0; i < 300; i++)); do
        kill -0 "$program_pid" 2>/dev/null || die "the program ended before its window '$1' showed"
        id=$(xdotool search --all --onlyvisible --pid "$program_pid" --name "$1" 2>/dev/null | head -n1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    die "no window '$1' within 30 s"
}

# Share of the screen that is no longer black, 0 to 1, of capture $1.
revealed() { convert "$1" -colorspace gray -threshold 0 -format '%[fx:mean]' info:; }

# True when the number $1 lies in [$2, $3].
between() { awk -v x="$1" -v a="$2" -v b="$3" 'BEGIN { exit !(x >= a && x <= b) }'; }

# The demo's pictures where the settings dialog shows them with their
# names, in tiles of 64x64, one every 40 ms, then a pause of 30 s.
write_settings() {
    local pictures="$WINEPREFIX/drive_c/users/Public/Pictures"
    mkdir -p "$pictures"
    velanto_demo_pictures "$pictures/Velanto.jpg" "$pictures/Velanto gespiegelt.jpg"
    velanto_write_settings 64 64 40 30000 \
        'C:\users\Public\Pictures\Velanto.jpg' 'C:\users\Public\Pictures\Velanto gespiegelt.jpg' ||
        die "could not write the settings"
}

# One run of the saver: a shot while between a third and two thirds of the
# picture show, one once all of it shows. Fails when the capture came too
# late for the first (a busy machine).
reveal_shots() {
    local shot="$work/screen.png" share middle="" i
    start "$saver" /s
    window_of_program "" >/dev/null
    for ((i = 0; i < 600; i++)); do
        import -window root "$shot"
        share=$(revealed "$shot")
        if [ -z "$middle" ] && between "$share" 0.33 0.67; then
            middle=$share
            cp "$shot" "$work/saver-reveal.png"
        fi
        if between "$share" 0.995 1; then
            [ -n "$middle" ] || { end_program; return 1; }
            cp "$shot" "$work/saver-picture.png"
            say "saver: a shot at $middle of the picture revealed, one of it complete"
            # Ends as a screen saver does: on a move of the mouse.
            xdotool mousemove 100 100 mousemove 300 300
            wait "$program_pid" || true
            program_pid=""
            return 0
        fi
        sleep 0.1
    done
    die "the picture was not complete within a minute (last share revealed: $share)"
}

shoot_saver() {
    local try
    for try in 1 2 3; do
        reveal_shots && return 0
        say "saver: no capture came in the middle of the reveal (try $try of 3)"
    done
    die "no capture in the middle of the reveal in 3 tries"
}

# click_client WINDOW CLIENT-WIDTH CLIENT-HEIGHT X Y: a click at (X,Y) of
# the client area of a dialog whose window adds an equal border left, right
# and below (and its caption above).
click_client() {
    local geometry width height border
    geometry=$(xdotool getwindowgeometry --shell "$1")
    width=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
    height=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
    border=$(((width - $2) / 2))
    xdotool mousemove --window "$1" $((border + $4)) $((height - border - $3 + $5)) click 1
}

# shoot_settings [SUFFIX]: settings$SUFFIX.png and info$SUFFIX.png.
shoot_settings() {
    local suffix=${1:-} settings info
    start "$saver" /c
    settings=$(window_of_program 'EINSTELLUNGEN')
    # The dialog's client area is 512x436; its list at (16,40), 13 pixels a
    # line: a click on the second picture shows it in the preview.
    sleep 0.5
    click_client "$settings" 512 436 100 59
    xdotool mousemove --window "$settings" 0 0
    sleep 1
    import -window "$settings" "$work/settings$suffix.png"
    # The button "Info" at (336,360)-(497,385).
    click_client "$settings" 512 436 416 372
    info=$(window_of_program '^Info$')
    sleep 0.5
    import -window "$info" "$work/info$suffix.png"
    end_program
}

# A high-contrast scheme (white on black) with themes off, for the programs
# started from here on: Wine reads the colours of Control Panel\Colors when a
# program first asks for them, and the theme setting when it starts.
high_contrast_colours=(
    "ButtonFace 0 0 0" "Window 0 0 0" "WindowText 255 255 255" "ButtonText 255 255 255"
    "Hilight 26 235 255" "HilightText 0 0 0" "GrayText 63 242 63" "ButtonHilight 255 255 255"
    "ButtonLight 192 192 192" "ButtonShadow 128 128 128" "ButtonDkShadow 255 255 255"
)
switch_to_high_contrast() {
    local entry
    for entry in "${high_contrast_colours[@]}"; do
        "$WINE" reg add 'HKCU\Control Panel\Colors' /v "${entry%% *}" /t REG_SZ /d "${entry#* }" /f \
            </dev/null >/dev/null 2>&1 || die "could not set the colour ${entry%% *}"
    done
    "$WINE" reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager' /v ThemeActive /t REG_SZ /d 0 /f \
        </dev/null >/dev/null 2>&1 || die "could not turn the themes off"
}

shoot_installer() {
    local window
    start "$installer"
    window=$(window_of_program 'Velanto')
    sleep 1
    import -window "$window" "$work/welcome.png"
    xdotool key --window "$window" Return
    # The page has changed once the capture differs from the welcome page.
    local i
    for ((i = 0; i < 100; i++)); do
        sleep 0.2
        import -window "$window" "$work/installer.png"
        [ "$(compare -metric AE "$work/welcome.png" "$work/installer.png" null: 2>&1 || true)" != 0 ] && break
    done
    sleep 0.5
    import -window "$window" "$work/installer.png"
    end_program
}

# Small files: at most 256 colours (dithered, which the photos need and the
# dialogs' flat areas do not show), the saver's full screen halved.
write_docs() {
    mkdir -p "$docs"
    local name
    for name in saver-reveal saver-picture; do
        convert "$work/$name.png" -resize 50% -dither FloydSteinberg -colors 256 -strip "PNG8:$docs/$name.png"
    done
    for name in settings info installer settings-high-contrast info-high-contrast; do
        convert "$work/$name.png" -dither FloydSteinberg -colors 256 -strip "PNG8:$docs/$name.png"
    done
    for name in saver-reveal saver-picture settings info installer settings-high-contrast info-high-contrast; do
        say "$docs/$name.png: $(identify -format '%wx%h' "$docs/$name.png"), $(stat -c %s "$docs/$name.png") bytes"
    done
}

build
[ -f "$installer" ] || die "no installer $installer (is nsis installed?)"
work=$(mktemp -d)
wine_env_start "$env_name"
write_settings
shoot_saver
shoot_settings
shoot_installer
# Last: the scheme stays for every program started after it.
switch_to_high_contrast
shoot_settings -high-contrast
write_docs
