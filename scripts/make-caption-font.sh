#!/usr/bin/env bash
# Remakes data/fonts/quorvel-captions.ttf, the font of the window's Japanese captions: the glyphs
# of exactly the Japanese characters those captions use (their Latin letters come from the
# window's own font), cut from WenQuanYi Micro Hei and renamed, so the program never opens a
# system CJK font. Needs fonts-wqy-microhei and fonttools (pyftsubset).
# Run it after changing a Japanese caption; the window's tests fail while a caption uses a
# character the font lacks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source_font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
out=$root/data/fonts/quorvel-captions.ttf

# The Japanese characters of the captions, as the window shows them.
captions='選択色　Ａ選択色　Ｂ選択色の合成色　お気に入り'

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%s' "$captions" >"$work/text.txt"
pyftsubset "$source_font" --font-number=0 --text-file="$work/text.txt" \
    --layout-features='' --no-hinting --desubroutinize --name-IDs='*' --name-languages='*' \
    --output-file="$work/subset.ttf"
# A family name of its own, so that a system copy of the full font is never chosen in its place.
/usr/bin/python3 - "$work/subset.ttf" "$out" <<'PY'
import sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1])
names = {1: "Quorvel Captions", 2: "Regular", 3: "Quorvel Captions", 4: "Quorvel Captions",
         6: "QuorvelCaptions", 16: "Quorvel Captions", 17: "Regular"}
for record in list(font["name"].names):
    if record.nameID in names:
        record.string = names[record.nameID]
font.save(sys.argv[2])
PY
echo "wrote $out"
