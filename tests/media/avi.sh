# Six seconds at 25 frames a second, with a key frame every second.
video=(-f lavfi -i "$(numbered 160x32 25 6)")
audio=(-f lavfi -i sine=r=16000:d=6)
keys=(-g 25 -sc_threshold 1000000000)
clip mp3.avi "${video[@]}" "${audio[@]}" -c:v mpeg4 "${keys[@]}" -vtag DX50 -c:a libmp3lame -b:a 16k \
  -metadata title=Title -metadata artist=Artist -metadata genre=Genre -metadata date=2001
clip pcm.avi "${video[@]}" "${audio[@]}" -c:v mpeg4 "${keys[@]}" -c:a pcm_u8
clip h264.avi "${video[@]}" -c:v libx264 -g 25 -bf 0 -sc_threshold 0
clip pipe:1 "${video[@]}" -c:v mpeg4 "${keys[@]}" -f avi >piped.avi

moving=(-f lavfi -i testsrc2=s=72x40:r=25:d=2 "${keys[@]}")
clip div3.avi "${moving[@]}" -c:v msmpeg4 -vtag DIV3
for codec in msmpeg4 wmv1 wmv2; do clip "$codec.avi" "${moving[@]}" -c:v "$codec"; done
for name in div3 msmpeg4 wmv1 wmv2; do reference "$name.avi" 25; done
clip hevc10.avi -f lavfi -i testsrc2=s=64x64 -frames:v 1 -pix_fmt yuv420p10le -c:v libx265 \
  -x265-params log-level=none -vtag hvc1
