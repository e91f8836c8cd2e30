#!/bin/bash
# Refreshes the catalogs' template from the code and merges it into every
# catalog: the one command to run after a text an owner reads has changed.
#   scripts/update-po.sh          # po/wzk6804-update.pot and po/*.po
# New texts come into each catalog untranslated, changed ones as fuzzy (msgfmt
# leaves both out, so the program shows them in English until translated).
set -euo pipefail
cd "$(dirname "$0")/.."
domain=wzk6804-update
pot=po/$domain.pot
version=$(sed -n 's/^ *VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt | head -1)
common=(--from-code=UTF-8 --add-comments=TRANSLATORS: --package-name="$domain" --package-version="$version"
        --msgid-bugs-address=https://github.com/wzk6804/wzk6804-update/issues --sort-by-file --no-wrap)
# The programs' C++, the page's scripts, the desktop entry and the metainfo.
mapfile -t cpp < <(git ls-files 'app/*.cpp' 'app/*.h' 'cli/*.cpp' 'cli/*.h' 'device/*.cpp' 'device/*.h' \
  'i18n/*.cpp' 'i18n/*.h' 'monitor/*.cpp' 'monitor/*.h' 'system/*.cpp' 'system/*.h' 'ui/*.cpp' 'ui/*.h' \
  'update/*.cpp' 'update/*.h' | LC_ALL=C sort)
mapfile -t js < <(git ls-files 'web/*.js' 'ui/web/*.js' | grep -v '^web/tests/' | LC_ALL=C sort)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
xgettext "${common[@]}" -L C++ --keyword=Tr --keyword=TrN:1,2 --keyword=N_ -o "$tmp/cpp.pot" "${cpp[@]}"
xgettext "${common[@]}" -L JavaScript --keyword=tr --keyword=trN:1,2 -o "$tmp/js.pot" "${js[@]}"
xgettext "${common[@]}" -L Desktop --keyword=Name --keyword=GenericName --keyword=Comment --keyword=Keywords \
  -o "$tmp/desktop.pot" resources/linux/wzk6804-update.desktop
xgettext "${common[@]}" -o "$tmp/metainfo.pot" resources/linux/io.github.wzk6804.update.metainfo.xml.in \
  --its=/usr/share/gettext/its/metainfo.its 2>/dev/null ||
  xgettext "${common[@]}" -o "$tmp/metainfo.pot" resources/linux/io.github.wzk6804.update.metainfo.xml.in
for part in "$tmp"/*.pot; do [ -s "$part" ] || rm -f "$part"; done
msgcat --use-first --no-wrap --sort-by-file -o "$tmp/all.pot" "$tmp"/*.pot
# No creation date: the template changes only when a text does.
sed -e '/^"POT-Creation-Date:/d' -e 's/^"Content-Type: text\/plain; charset=CHARSET\\n"/"Content-Type: text\/plain; charset=UTF-8\\n"/' \
  "$tmp/all.pot" > "$pot"
while read -r lang; do
  case $lang in ''|'#'*) continue ;; esac
  po=po/$lang.po
  if [ -f "$po" ]; then
    msgmerge --quiet --update --backup=none --no-wrap --sort-by-file "$po" "$pot"
  else
    msginit --no-translator --no-wrap --locale="$lang.UTF-8" --input="$pot" --output-file="$po"
  fi
  msgfmt --check --statistics -o /dev/null "$po"
done < po/LINGUAS
