# A detailed picture with a little grain, three key frames of it, coarsely and finely quantised.
for size in 1080:1920x1080 2160:3840x2160; do
  still="mandelbrot=s=${size#*:}:r=2,trim=end_frame=1,format=yuv420p,noise=alls=8:allf=u,loop=5:1"
  for rate in low:32 high:20; do
    for coder in cabac cavlc; do
      clip "${coder}_${size%:*}p_${rate%:*}.mp4" -f lavfi -i "$still" -c:v libx264 -preset faster -g 2 -bf 0 \
        -coder $coder -qp "${rate#*:}"
    done
  done
done
