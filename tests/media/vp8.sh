# Key frames that between them use each tool of VP8.
quantiser() { echo -qmin "$1" -qmax "$1" -crf "$1" -b:v 1M; }
noisy() {
  clip "$1" -f lavfi -i "mandelbrot=s=176x144,scale=$2,format=yuv420p,noise=alls=$3" -frames:v 1 "${@:4}"
  reference "$1"
}

noisy fine.webm 176x144 60 -c:v libvpx $(quantiser 0)
noisy filtered.webm 180x100 12 -c:v libvpx $(quantiser 25)
noisy coarse.webm 175x143 0 -c:v libvpx $(quantiser 63)
noisy simple.webm 176x144 4 -c:v libvpx $(quantiser 40) -profile:v 1
noisy partitions.webm 64x176 20 -c:v libvpx $(quantiser 20) -slices 8 -error-resilient default
noisy tiny.webm 9x3 20 -c:v libvpx
noisy segments.webp 176x144 6 -c:v libwebp -quality 30
noisy sharp.webp 176x144 6 -c:v libwebp -quality 10 -preset drawing
clip inter.webm -f lavfi -i testsrc2=s=64x48 -frames:v 2 -c:v libvpx
