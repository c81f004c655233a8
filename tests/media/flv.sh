# Six seconds each. Loud audio makes the files long enough for a seek to start from an estimated position.
video=(-f lavfi -i "$(numbered 160x32 25 6)")
audio=(-f lavfi -i sine=r=44100:d=6)
h264=(-c:v libx264 -g 25 -sc_threshold 0)
clip h264.flv "${video[@]}" "${audio[@]}" "${h264[@]}" -c:a aac -b:a 160k
clip indexed.flv -i h264.flv -c copy -flvflags add_keyframe_index
clip timeless.flv -i h264.flv -c copy -an -flvflags no_duration_filesize
clip sorenson.flv -f lavfi -i "$(numbered 160x32 5 6)" "${audio[@]}" -c:v flv -g 5 -sc_threshold 1000000000 \
  -c:a libmp3lame -b:a 256k
clip yuv444.flv -f lavfi -i testsrc=s=170x138:d=0.04 -c:v libx264 -pix_fmt yuv444p -x264-params cqm=jvt
clip interlaced.flv -f lavfi -i testsrc=s=170x140:d=0.04 -c:v libx264 -pix_fmt yuv420p -flags +ildct
