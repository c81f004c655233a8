# A minute of video and sound in each container, for opening; two hours, for seeking.
sources=(-f lavfi -i testsrc2=s=320x240:r=25:d=2 -f lavfi -i sine=r=44100:d=2)
clip piece.mp4 "${sources[@]}" -c:v libx264 -g 50 -bf 0 -b:v 40k -c:a aac -b:a 16k
clip piece.avi "${sources[@]}" -c:v libx264 -g 50 -bf 0 -b:v 40k -c:a libmp3lame -b:a 32k

for type in mp4 mkv flv; do clip "minute.$type" -stream_loop 29 -i piece.mp4 -c copy; done
clip minute.avi -stream_loop 29 -i piece.avi -c copy
clip minute.wmv -i minute.mp4 -c:v wmv2 -c:a wmav2
clip minute.rm -i minute.mp4 -c:v rv20 -c:a ac3
clip minute.mp3 -i minute.mp4 -metadata title=Title -metadata artist=Artist

for type in mp4 mkv; do clip "two_hours.$type" -stream_loop 3599 -i piece.mp4 -c copy; done
clip two_hours.avi -stream_loop 3599 -i piece.avi -c copy
