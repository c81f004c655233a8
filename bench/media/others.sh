# The picture of h264.sh in the other codecs, at the sizes they are met in.
still() { echo "mandelbrot=s=$1:r=2,trim=end_frame=1,format=yuv420p,noise=alls=8:allf=u,loop=5:1"; }

for rate in low:12 high:2; do
  name=${rate%:*}
  options=(-g 2 -qmin 1 -q:v "${rate#*:}")
  clip "mpeg4_720p_$name.mp4" -f lavfi -i "$(still 1280x720)" -c:v mpeg4 "${options[@]}"
  clip "h263_576p_$name.3gp" -f lavfi -i "$(still 704x576)" -c:v h263 "${options[@]}"
  clip "sorenson_480p_$name.flv" -f lavfi -i "$(still 640x480)" -c:v flv "${options[@]}"
  clip "msmpeg4_480p_$name.avi" -f lavfi -i "$(still 640x480)" -c:v msmpeg4 "${options[@]}"
  clip "wmv7_480p_$name.wmv" -f lavfi -i "$(still 640x480)" -c:v wmv1 "${options[@]}"
  clip "wmv8_720p_$name.wmv" -f lavfi -i "$(still 1280x720)" -c:v wmv2 "${options[@]}"
done
# ffmpeg cannot write a RealMedia frame of 64 KiB or more.
for rate in low:12 high:4; do
  for version in 1 2; do
    clip "rv${version}_480p_${rate%:*}.rm" -f lavfi -i "$(still 640x480)" -c:v "rv${version}0" -g 2 -q:v "${rate#*:}"
  done
done
for rate in low:30 high:8; do
  name=${rate%:*}
  options=(-g 2 -keyint_min 2 -cpu-used 5 -crf "${rate#*:}" -qmin "${rate#*:}" -qmax "${rate#*:}")
  clip "vp8_720p_$name.webm" -f lavfi -i "$(still 1280x720)" -c:v libvpx "${options[@]}"
  clip "vp9_1080p_$name.webm" -f lavfi -i "$(still 1920x1080)" -c:v libvpx-vp9 "${options[@]}"
done
for rate in low:32 high:20; do
  clip "hevc_1080p_${rate%:*}.mp4" -f lavfi -i "$(still 1920x1080)" -c:v libx265 -preset faster \
    -x265-params "log-level=none:keyint=2:bframes=0:open-gop=0:qp=${rate#*:}"
done
