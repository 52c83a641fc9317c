#!/bin/sh
# Makes the 32, 48 and 128 pixel icons in resources/ from the 256 pixel
# picture of the program's icon (resources/parvenor-256.png). The 16 and 256
# pixel icons and the scalable one are made by makepictures.cpp.
# Needs ImageMagick's convert (Debian package imagemagick).
#
#     resources/tools/make-icons.sh
set -eu
resources=$(cd "$(dirname "$0")/.." && pwd)
source=$resources/parvenor-256.png
for size in 32 48 128; do
    # Area averaging keeps the thin frame and the pencil's stripes from
    # breaking up; -strip leaves out the dates, so a remake of an unchanged
    # picture gives the same bytes.
    convert "$source" -filter Box -resize "${size}x${size}" -strip \
        "PNG32:$resources/parvenor-$size.png"
done
