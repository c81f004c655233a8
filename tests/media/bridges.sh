# Single pictures for the decoders that other libraries stand behind.
still() {
  clip "$1" -f lavfi -i "testsrc2=s=200x136,scale=$2" -frames:v 1 "${@:3}"
  reference "$1"
}
x265=log-level=none:frame-threads=1

still hevc.mkv 198x134 -c:v libx265 -x265-params $x265:pools=none
# Without SAO, which libde265 1.0.11 gets slightly wrong in the chroma next to slice borders.
still hevc_slices.mkv 200x136 -c:v libx265 -x265-params $x265:pools=1:ctu=32:slices=3:sao=0
clip hevc_10.mkv -f lavfi -i testsrc2=s=198x134 -frames:v 1 -pix_fmt yuv420p10le -c:v libx265 -x265-params $x265
clip hevc_444.mkv -f lavfi -i testsrc2=s=64x64 -frames:v 1 -pix_fmt yuv444p -c:v libx265 -x265-params $x265
still vp9.webm 197x135 -c:v libvpx-vp9 -cpu-used 5
for format in yuv444p yuv420p10le; do
  clip vp9_$format.webm -f lavfi -i testsrc2=s=64x64 -frames:v 1 -pix_fmt $format -c:v libvpx-vp9 -cpu-used 5
done
