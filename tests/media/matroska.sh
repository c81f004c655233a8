# 5 s at 10 frames a second with a key frame every second, from both muxers, with and without Cues.
video=(-f lavfi -i "$(numbered 80x48 10 5)")
hevc=(-c:v libx265 -x265-params keyint=10:min-keyint=10:scenecut=0:log-level=none:pools=none:frame-threads=1)
h264=(-c:v libx264 -g 10 -sc_threshold 0)
remux() { mkvmerge -q -o "$@"; }

# The AAC encoder's delay puts the first picture at 23 ms.
clip h264.mkv "${video[@]}" -f lavfi -i sine=r=44100:d=5 "${h264[@]}" -c:a aac -metadata title=Bars
clip hevc.mkv "${video[@]}" "${hevc[@]}"
clip vp9.webm "${video[@]}" -c:v libvpx-vp9 -g 10 -keyint_min 10 -cpu-used 5
clip mpeg4.mkv "${video[@]}" -c:v mpeg4 -g 10 -sc_threshold 1000000000
clip piped.mkv -i h264.mkv -c copy -seekable 0
printf '1\n00:00:02,023 --> 00:00:03,000\nHello\n' >line.srt
clip subtitled.mkv -i h264.mkv -i line.srt -c copy -metadata:s:s language=fin -metadata:s:s title=Suomi
clip two_videos.mkv -i hevc.mkv -i vp9.webm -map 0 -map 1 -c copy
remux merged.mkv h264.mkv
remux no_cues.mkv --no-cues h264.mkv
remux groups.mkv --engage no_simpleblocks --clusters-in-meta-seek hevc.mkv
remux vp9_no_cues.mkv --no-cues --cluster-length 3 vp9.webm
remux audio.mka -D h264.mkv
remux zlib.mkv --compression 0:zlib h264.mkv
clip mp3.mka -f lavfi -i sine=r=48000:d=0.5 -c:a libmp3lame -b:a 64k
remux mp3_laced.mka mp3.mka
for codec in wmv1 wmv2 msmpeg4; do clip $codec.mkv "${video[@]}" -frames:v 1 -c:v $codec; done
