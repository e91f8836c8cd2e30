#!/bin/bash
# Refreshes the catalogs' template from the code and merges it into every
# catalog: the one command to run after a text an owner reads has changed.
#   scripts/update-po.sh                   # po/wzk6804-update.pot and po/*.po
#   scripts/update-po.sh --template FILE   # only the template, into FILE (the tests' check)
# New texts come into each catalog untranslated, changed ones as fuzzy (msgfmt
# leaves both out, so the program shows them in English until translated).
set -euo pipefail
cd "$(dirname "$0")/.."
domain=wzk6804-update
pot=po/$domain.pot
only_template=no
if [ "${1:-}" = --template ]; then
  pot=$(realpath -m "$2")
  only_template=yes
fi
version=$(sed -n 's/^ *VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt | head -1)
common=(--from-code=UTF-8 --add-comments=TRANSLATORS: --package-name="$domain" --package-version="$version"
        --msgid-bugs-address=https://github.com/wzk6804/wzk6804-update/issues --sort-output --no-wrap)
# The programs' C++, the page's scripts, the desktop entry and the metainfo.
mapfile -t cpp < <(git ls-files 'app/*.cpp' 'app/*.h' 'sim/*.h' 'cli/*.cpp' 'cli/*.h' 'device/*.cpp' 'device/*.h' \
  'i18n/*.cpp' 'i18n/*.h' 'monitor/*.cpp' 'monitor/*.h' 'system/*.cpp' 'system/*.h' 'ui/*.cpp' 'ui/*.h' \
  'update/*.cpp' 'update/*.h' | LC_ALL=C sort)
mapfile -t js < <(git ls-files 'web/*.js' 'ui/web/*.js' | grep -v '^web/tests/' | LC_ALL=C sort)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
xgettext "${common[@]}" -L C++ --keyword --keyword=Tr --keyword=TrN:1,2 --keyword=N_ -o "$tmp/cpp.pot" "${cpp[@]}"
xgettext "${common[@]}" -L JavaScript --keyword --keyword=wzkTr -o "$tmp/js.pot" "${js[@]}"
xgettext "${common[@]}" -L Desktop --keyword=Name --keyword=GenericName --keyword=Comment --keyword=Keywords \
  -o "$tmp/desktop.pot" resources/linux/wzk6804-update.desktop
xgettext "${common[@]}" -o "$tmp/metainfo.pot" resources/linux/io.github.wzk6804.update.metainfo.xml.in \
  --its=/usr/share/gettext/its/metainfo.its 2>/dev/null ||
  xgettext "${common[@]}" -o "$tmp/metainfo.pot" resources/linux/io.github.wzk6804.update.metainfo.xml.in
# The pages' title, introduction and notice, which the build writes into each page.
{
  printf 'msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=UTF-8\\n"\n\n'
  grep -n -E '^\s*(TITLE|INTRO) "|set\(_wzk_notice "[^"]' app/CMakeLists.txt |
    sed -E 's/^([0-9]+):.*(TITLE|INTRO|_wzk_notice) "([^"]*)".*$/#: app\/CMakeLists.txt:\1\nmsgid "\3"\nmsgstr ""\n/'
} > "$tmp/pages.pot"
# One header for all the parts, so that msgcat has no conflict to mark in it:
# it then keeps every part's references to a text (with --use-first it would
# keep only the first part's, and the page's catalogs, chosen by reference,
# would miss a text the page shares with the programs).
sed -n '1,/^$/p' "$tmp/cpp.pot" | sed -e '/^"POT-Creation-Date:/d' -e 's/charset=CHARSET/charset=UTF-8/' > "$tmp/header"
parts=()
for part in cpp js pages desktop metainfo; do
  [ -s "$tmp/$part.pot" ] || continue
  { cat "$tmp/header"; sed '1,/^$/d' "$tmp/$part.pot"; } > "$tmp/$part.body.pot"
  parts+=("$tmp/$part.body.pot")
done
msgcat --no-wrap --sort-output --add-location=file -o "$tmp/all.pot" "${parts[@]}"
# No creation date: the template changes only when a text does.
sed -e '/^"POT-Creation-Date:/d' -e 's/^"Content-Type: text\/plain; charset=CHARSET\\n"/"Content-Type: text\/plain; charset=UTF-8\\n"/' \
  "$tmp/all.pot" > "$pot"
[ $only_template = yes ] && exit 0
while read -r lang; do
  case $lang in ''|'#'*) continue ;; esac
  po=po/$lang.po
  if [ -f "$po" ]; then
    msgmerge --quiet --update --backup=none --no-wrap --sort-output --add-location=file "$po" "$pot"
  else
    msginit --no-translator --no-wrap --locale="$lang.UTF-8" --input="$pot" --output-file="$po"
    # msginit knows no plural rule for Chinese: it has one form.
    case $lang in zh*) sed -i 's/nplurals=INTEGER; plural=EXPRESSION;/nplurals=1; plural=0;/' "$po" ;; esac
  fi
  msgfmt --check --statistics -o /dev/null "$po"
done < po/LINGUAS
