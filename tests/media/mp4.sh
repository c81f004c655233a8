# Four seconds at ten frames a second with a key frame each second, in every way that a file can index them.
video=(-f lavfi -i "$(numbered 160x32 10 4)")
audio=(-f lavfi -i sine=r=8000:d=4)
h264=(-c:v libx264 -g 10 -sc_threshold 0)
clip plain.mp4 "${video[@]}" "${audio[@]}" "${h264[@]}" -bf 0 -c:a aac -b:a 8k -movflags +faststart
clip bframes.mp4 "${video[@]}" "${audio[@]}" "${h264[@]}" -bf 3 -x264-params b-adapt=0 -c:a aac -b:a 8k
clip negative.mp4 -i bframes.mp4 -c copy -movflags +negative_cts_offsets
clip mpeg4.mov "${video[@]}" -c:v mpeg4 -g 10 -sc_threshold 1000000000
# Open GOPs: some key frames are followed by pictures that are shown before them.
clip open_gop.mp4 "${video[@]}" -c:v libx265 -tag:v hvc1 \
  -x265-params keyint=10:min-keyint=10:bframes=3:log-level=none:pools=none:frame-threads=1
# Without edit lists the audio priming would delay the video.
both=(-i plain.mp4 -c copy -avoid_negative_ts disabled)
clip tfra.mp4 "${both[@]}" -movflags frag_keyframe+empty_moov -brand dash
clip runs.mp4 "${both[@]}" -movflags frag_keyframe+empty_moov -frag_interleave 3
clip sidx.mp4 -i plain.mp4 -an -c copy -movflags dash+frag_keyframe+global_sidx+skip_trailer
clip segments.mp4 -i plain.mp4 -an -c copy -movflags dash+frag_keyframe+skip_trailer
clip piff.ismv -i plain.mp4 -an -c copy
clip unindexed.mp4 "${both[@]}" -movflags empty_moov+skip_trailer -frag_duration 1500000

# Key frames only, and so no table of them.
clip intra.mp4 "${video[@]}" -frames:v 4 -c:v libx264 -g 1
clip intra_hevc.mp4 -f lavfi -i "$(numbered 160x64 10 0.4)" -c:v libx265 -x265-params keyint=1:log-level=none:pools=none
clip one_frame.mp4 -f lavfi -i "$(numbered 160x32 10 0.1)" -f lavfi -i sine=r=8000:d=1 -c:v libx264 -c:a aac
clip side_track.mov -i plain.mp4 -map 0:v -map 0:v -c:v:0 copy -c:v:1 mjpeg

clip rotated.mp4 -i intra.mp4 -c copy -metadata:s:v rotate=90
clip stereo.mp4 "${video[@]}" -frames:v 1 -c:v libx264 -x264-params frame-packing=3
clip sound.mov -f lavfi -i sine=r=96000:d=0.1 -map 0 -map 0 -c:a:0 aac -c:a:1 pcm_s16le
clip dolby.mp4 -f lavfi -i sine=r=32000:d=0.1 -map 0 -map 0 -c:a:0 ac3 -ac:a:0 6 -c:a:1 eac3 -ac:a:1 1 \
  -metadata:s:a:0 language=fin
for ending in mp4 mov 3gp; do
  clip tags.$ending -i intra.mp4 -c copy -metadata title=Title -metadata artist=Artist -metadata album=Album \
    -metadata genre=Genre -metadata date=2014 -metadata creation_time=2036-02-29T10:20:30Z
done
