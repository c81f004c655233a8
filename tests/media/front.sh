# Stream headers for the detail probe, and one picture of each type.
source=(-f lavfi -i testsrc2=s=176x144 -frames:v 1)

clip simple.m4v "${source[@]}" -c:v mpeg4 -f m4v
clip interlaced.m4v "${source[@]}" -c:v mpeg4 -flags +ildct -mpeg_quant 1 -bf 1 -f m4v
clip gmc.m4v "${source[@]}" -c:v libxvid -gmc 1 -flags +qpel -mpeg_quant 1 -f m4v
clip baseline.h264 "${source[@]}" -c:v libx264 -profile:v baseline -level 3.1
clip stereo.h264 "${source[@]}" -c:v libx264 -level 4.0 -x264-params frame-packing=3
hevc=(-c:v libx265 -color_primaries bt2020 -color_trc smpte2084 -x265-params)
clip hdr10.hevc "${source[@]}" -pix_fmt yuv420p10le "${hevc[@]}" log-level=none:temporal-layers=1
clip hdr8.hevc "${source[@]}" -vf setsar=7/5 "${hevc[@]}" log-level=none:scaling-list=default
clip plain10.hevc "${source[@]}" -pix_fmt yuv420p10le -c:v libx265 -x265-params log-level=none

for type in bmp jpg gif png; do clip "picture.$type" "${source[@]}"; done
clip animated.png -f lavfi -i testsrc2=s=176x144 -frames:v 2 -f apng

for type in mp3 mp2 aac flac wav; do clip "tone.$type" -f lavfi -i sine=d=0.3; done

# Key frames 0 and 3.
moving=(-f lavfi -i testsrc2=s=352x288 -frames:v 5 -g 3 -keyint_min 3 -bf 0)
clip keys_352.flv "${moving[@]}" -c:v flv
clip keys_200.flv "${moving[@]}" -s 200x120 -c:v flv
clip keys_400.flv "${moving[@]}" -s 400x300 -c:v flv
for codec in h263 h263p mpeg4 msmpeg4 wmv2 libx264 libvpx libvpx-vp9; do
  clip "keys_$codec.avi" "${moving[@]}" -s 176x144 -c:v $codec
done
clip keys_vp9_profile3.avi "${moving[@]}" -s 176x144 -c:v libvpx-vp9 -pix_fmt yuv444p10le

clip clip.mp4 "${moving[@]}" -s 64x48 -c:v mpeg4 -metadata title=$'caf\xE9 au lait' -metadata artist='café au lait'
