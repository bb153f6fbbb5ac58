#!/usr/bin/env bash
# The programs under the locales of operators' desktops: `KesmirServ -GO`
# (offscreen) hosting a joined zclient under de_DE.UTF-8 (a decimal comma)
# and tr_TR.UTF-8 (also 'i' and 'I' no case pair), and `zserver -net` under
# de_DE.UTF-8, each on a scratch copy of the sample deployment with a
# preloaded library (locale_spy.c) that answers every locale-dependent C
# library call of the programs' own code a second time in the C locale. No
# answer may differ: the programs read and write their files, consoles and
# wire as in the C locale. KesmirServ asks for numbers in the C locale once Qt
# has set the environment's; the spy notes that and keeps the environment's
# locale, so that the program's own readers are watched under it. The locales are made once with localedef into
# <locale folder> (kept for the next run); without the locales' sources
# (Debian package locales) the test is skipped (status 77) saying why.
#   every_locale.sh <deployment> <zserver> <zclient> <spy library> <locale folder> <port>
set -u
deploy=$1 zserver=$2 zclient=$3 spy=$4 locales=$5 port=$6
work=$(mktemp -d -t every_locale.XXXXXX) || { echo "FAIL: no scratch folder"; exit 1; }
pids=()
finish() { local p; for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$work"; }
trap finish EXIT
fail() { echo "FAIL: $*"; [ -f "$work/spy.out" ] && sed 's/^/  /' "$work/spy.out"; exit 1; }

# Made under a name of this run's own, then renamed whole (tests running at
# once never see half a locale).
for l in de_DE.UTF-8 tr_TR.UTF-8; do
  [ -e "$locales/$l/LC_CTYPE" ] && continue
  [ -d "/usr/share/i18n/locales" ] || { echo "SKIP: the locales' sources are missing (Debian package locales)"; exit 77; }
  mkdir -p "$locales" && localedef -i "${l%%.*}" -f UTF-8 "$locales/$l.part$$" > /dev/null 2>&1
  [ -e "$locales/$l.part$$/LC_CTYPE" ] || { rm -rf "$locales/$l.part$$"; echo "SKIP: localedef could not make $l"; exit 77; }
  mv -T "$locales/$l.part$$" "$locales/$l" 2> /dev/null || rm -rf "$locales/$l.part$$"
done

cp -a "$deploy" "$work/d" || fail "the deployment could not be copied"
game=$work/d/game
sed -i "s/^\[Server\]/[Server]\nPort = $port/" "$work/d/MultiPlaySettings.txt"
mkdir -m 700 "$work/xdg"
export LOCPATH=$locales LOCALE_SPY_OUT=$work/spy.out XDG_RUNTIME_DIR=$work/xdg
hosting() { awk -v p=":$(printf %04X "$1")" 'substr($2, length($2) - 4) == p { f = 1 } END { exit !f }' /proc/net/udp; }
# Waits at most $1 s for the command to succeed.
upto() { local n=$(($1 * 5)); shift; until "$@"; do n=$((n - 1)); [ "$n" -gt 0 ] || return 1; sleep 0.2; done; }
gone() { ! kill -0 "$1" 2> /dev/null; }

for l in de_DE.UTF-8 tr_TR.UTF-8; do
  (cd "$game" && exec env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen LC_ALL=$l \
     LOCALE_SPY_HOLD=1 LD_PRELOAD="$spy" ./KesmirServ -GO) > "$work/ks.out" 2>&1 < /dev/null &
  ks=$!; pids+=("$ks")
  upto 60 hosting "$port" || { cat "$work/ks.out"; fail "KesmirServ did not host under $l"; }
  (cd "$game" && exec env LC_ALL=$l LD_PRELOAD="$spy" "$zclient" +connect "127.0.0.1:$port" -rez . \
     -name Alice -seconds 4) > "$work/zc.out" 2>&1 || { cat "$work/zc.out"; fail "the player did not join under $l"; }
  kill -TERM "$ks"
  upto 30 gone "$ks" || fail "KesmirServ under $l did not end within 30 s of SIGTERM"
  wait "$ks" || { cat "$work/ks.out"; fail "KesmirServ under $l ended with status $?"; }
done
(cd "$game" && exec env LC_ALL=de_DE.UTF-8 LD_PRELOAD="$spy" "$zserver" -module ../kesmir/object.zko \
   -rez . -multiplayer -net -port $((port + 1)) -frames 100) > "$work/zs.out" 2>&1 < /dev/null ||
  { cat "$work/zs.out"; fail "zserver under de_DE.UTF-8 failed"; }

for p in KesmirServ zclient zserver; do
  grep -q "^$p: watched" "$work/spy.out" || fail "$p ran without the spy library"
done
grep -q "^KesmirServ: numbers in the C locale asked" "$work/spy.out" ||
  fail "KesmirServ kept the environment's numeric locale"
! grep -q ": differs:" "$work/spy.out" ||
  fail "locale-dependent answers differ from the C locale's"
sort "$work/spy.out" | uniq -c
echo "every program read and wrote as in the C locale under de_DE.UTF-8 and tr_TR.UTF-8"
