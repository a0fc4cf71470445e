#!/usr/bin/env bash
# Makes the monitor's .deb, checks its contents and control data, unpacks it into a clean folder
# tree and starts the unpacked /usr/bin/VantrelMonitor under Xvfb as an ordinary user: the program
# folder is not writable for that user, so the settings file must appear in the user's
# configuration folder (~/.config/Quorvik/VantrelMonitor/MonitorSettings.ini), as the README says.
# Usage: MonitorPackageTest.sh <CPackConfig.cmake> <version>
set -euo pipefail
config=$1 version=$2
dir=$(mktemp -d)
pid=""
cleanup() {
  # xvfb-run, its Xvfb and the monitor share one process group
  [ -n "$pid" ] && kill -- -"$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  chmod -R u+w "$dir" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$config" -B "$dir/out" >"$dir/cpack.log" 2>&1 || { cat "$dir/cpack.log"; fail "cpack"; }
deb=$dir/out/vantrel-monitor_${version}_amd64.deb
[ -f "$deb" ] || fail "no $deb: $(ls "$dir/out")"

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/VantrelMonitor ./usr/share/applications/vantrel-monitor.desktop \
         ./usr/share/icons/hicolor/scalable/apps/vantrel-monitor.svg; do
  grep -qx -- "$f" <<<"$contents" || fail "$f missing from the package: $contents"
done
[ "$(grep -c '^\./usr/bin/.' <<<"$contents")" = 1 ] || fail "more than the monitor in /usr/bin: $contents"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6widgets6 libqt6gui6 libqt6core6 qt6-qpa-plugins; do
  grep -q "$d" <<<"$depends" || fail "no dependency on $d: $depends"
done
grep -qx 'Exec=VantrelMonitor' <(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/vantrel-monitor.desktop) ||
  fail "desktop entry does not start VantrelMonitor"

# A clean folder tree, read-only for the user like /usr; a home of the user's own. As root the
# program runs as "nobody" (root may write anywhere), otherwise as the caller.
root=$dir/root home=$dir/home
dpkg-deb -x "$deb" "$root"
mkdir -p "$home"
chmod 755 "$dir"
user=$(id -un)
run_as=()
if [ "$(id -u)" -eq 0 ]; then
  user=nobody
  run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  chown nobody "$home"
else
  chmod -R a-w "$root"
fi
export root home user
setsid xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -c '
  cp "$XAUTHORITY" "$home/.Xauthority" && chown "$user" "$home/.Xauthority"
  exec "$@" env -i HOME="$home" DISPLAY="$DISPLAY" XAUTHORITY="$home/.Xauthority" PATH=/usr/bin:/bin \
    timeout --foreground 60 "$root/usr/bin/VantrelMonitor"' bash "${run_as[@]}" >"$dir/monitor.log" 2>&1 &
pid=$!
ini=$home/.config/Quorvik/VantrelMonitor/MonitorSettings.ini
for _ in $(seq 300); do
  grep -q '^DeviceID=.' "$ini" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
grep -q '^DeviceID=.' "$ini" 2>/dev/null || { cat "$dir/monitor.log"; fail "no settings in $ini"; }
kill -0 "$pid" 2>/dev/null || { cat "$dir/monitor.log"; fail "the monitor ended"; }
[ ! -e "$root/usr/bin/MonitorSettings.ini" ] || fail "settings written beside the program"
[ "$(stat -c %U "$ini")" = "$user" ] || fail "settings not the user's own"
echo "package test passed: $(basename "$deb"), settings in ~/.config/Quorvik/VantrelMonitor"
