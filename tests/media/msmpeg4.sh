# The noise brings long codes and escapes. At odd quantisers ffmpeg has another WMV chroma DC scale.
picture() {
  clip "$1" -f lavfi -i "$2" -frames:v 1 -pix_fmt yuv420p -qmin 1 "${@:3}"
  reference "$1"
}

for codec in msmpeg4 wmv1 wmv2; do
  picture "${codec}_fine.wmv" testsrc2=s=180x100,noise=alls=12 -c:v $codec -q:v 2
  picture "${codec}_long_runs.avi" mandelbrot=s=320x240 -c:v $codec -q:v 12
done
