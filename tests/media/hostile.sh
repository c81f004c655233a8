# One small file of each container and codec. All frames of a clip are the same key frame.
video=(-f lavfi -i testsrc2=s=64x48:r=2,trim=end_frame=1,loop=3:1)
sound=(-f lavfi -i sine=d=0.3)
both=("${video[@]}" "${sound[@]}" -metadata title=Title -g 2 -keyint_min 2 -bf 0 -q:v 5 -qmin 5 -qmax 5)

clip h264.mp4 "${both[@]}" -c:v libx264 -qp 25
clip h264_fragments.mp4 "${both[@]}" -c:v libx264 -qp 25 -coder 0 -movflags frag_keyframe+empty_moov
clip h264.flv "${both[@]}" -c:v libx264 -qp 25 -c:a aac -flvflags add_keyframe_index
clip hevc.mkv "${both[@]}" -c:v libx265 -x265-params log-level=none:qp=25 -c:a aac
clip vp8.webm "${both[@]}" -c:v libvpx -crf 5 -c:a libopus
clip vp9.webm "${both[@]}" -c:v libvpx-vp9 -crf 5 -c:a libopus
clip mpeg4.avi "${both[@]}" -c:v mpeg4 -c:a libmp3lame
clip h263.3gp "${both[@]}" -s 128x96 -c:v h263 -c:a aac
clip sorenson.flv "${both[@]}" -c:v flv -c:a libmp3lame
for codec in msmpeg4 wmv1 wmv2; do clip $codec.wmv "${both[@]}" -c:v $codec -c:a wmav2; done
for codec in rv10 rv20; do clip $codec.rm "${both[@]}" -c:v $codec -c:a ac3; done

clip cover.png "${video[@]}" -frames:v 1 -s 8x8
for type in mp3 flac; do
  clip tone.$type "${sound[@]}" -i cover.png -map 0 -map 1 -c:v copy -disposition:v attached_pic -metadata title=Title
done
for type in aac wav; do clip tone.$type "${sound[@]}" -ar 8000; done
