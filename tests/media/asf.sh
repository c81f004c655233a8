# Six seconds at 25 frames a second. Small packets make frames span them, large ones hold several key frames.
video=(-f lavfi -i "$(numbered 160x32 25 6)")
audio=(-f lavfi -i sine=r=8000:d=6)
mpeg4=(-c:v mpeg4 -sc_threshold 1000000000)
clip dense.wmv "${video[@]}" "${audio[@]}" "${mpeg4[@]}" -g 12 -c:a wmav2 -b:a 24k -packet_size 200
clip sparse.wmv "${video[@]}" "${mpeg4[@]}" -g 50 -packet_size 200
clip packed.wmv "${video[@]}" "${mpeg4[@]}" -g 5
clip sound.wma "${audio[@]}" -c:a wmav2 -b:a 24k -packet_size 500 -metadata:s:a language=ger -metadata title=Title \
  -metadata artist=Artist -metadata album=Album -metadata track=7
