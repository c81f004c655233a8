# A moving test picture with grain, coded as the encoders' fast settings code it, a key frame every half second.
grain() { echo "testsrc2=s=$1:r=10:d=2,noise=alls=5:allf=t"; }

for crf in 23 10; do
  for coder in cabac:1 cavlc:0; do
    clip "${coder%:*}_1080p_crf$crf.mp4" -f lavfi -i "$(grain 1920x1080)" -pix_fmt yuv420p -c:v libx264 \
      -preset veryfast -g 5 -x264-params "cabac=${coder#*:}:threads=1" -crf $crf
  done
done
clip cabac_2160p_crf10.mp4 -f lavfi -i "$(grain 3840x2160)" -pix_fmt yuv420p -c:v libx264 -preset veryfast \
  -g 5 -x264-params cabac=1:threads=1 -crf 10
for q in 30 8; do
  clip "vp8_1080p_q$q.webm" -f lavfi -i "$(grain 1920x1080)" -pix_fmt yuv420p -c:v libvpx -g 5 -cpu-used 5 \
    -crf $q -qmin $q -qmax $q -b:v 0
done
clip mpeg4_720p_q2.mp4 -f lavfi -i "$(grain 1280x720)" -pix_fmt yuv420p -c:v mpeg4 -g 5 -qmin 1 -q:v 2
