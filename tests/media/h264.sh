# One H.264 key frame for each coding tool.

pattern=testsrc2=s=176x144
noisy=mandelbrot=s=176x144,noise=alls=6:allf=u
# Noise in every third macroblock, which is cheapest as I_PCM.
speckle() { echo "'if(mod(floor(X/$1)+floor(Y/$1),3),p(X,Y),255*random(1))'"; }
speckled="$pattern,format=yuv420p,geq=lum=$(speckle 16):cb=$(speckle 8):cr=$(speckle 8)"

encode() { clip "$1" -f lavfi -i "$2" -frames:v 1 -pix_fmt yuv420p -c:v libx264 "${@:3}"; }
decoded() {
  encode "$@"
  reference "$1"
}

ramp=6,9,12,15,18,21,24,27,30,33,36,39,42,45,48,51
for coder in cabac cavlc; do
  decoded $coder.264 $pattern -coder $coder
  decoded ${coder}_large_levels.264 $noisy -coder $coder -qp 1
  decoded ${coder}_coarse.264 $noisy -coder $coder -qp 51 -x264-params deblock=6,6:ipratio=1
  decoded ${coder}_pcm.264 "$speckled" -coder $coder -qp 10 -x264-params psy=0
  decoded ${coder}_slices.264 $noisy -coder $coder -x264-params slice-max-mbs=17:deblock=3,-2:chroma-qp-offset=5
done
decoded baseline.264 $noisy -profile:v baseline
decoded unfiltered.264 $pattern -preset ultrafast
decoded unfiltered_cabac.264 $pattern -x264-params no-deblock=1
decoded default_lists.264 $noisy -x264-params cqm=jvt
decoded own_lists.264 $noisy -qp 14 -x264-params "cqm4iy=$ramp:cqm8i=$ramp,$ramp,$ramp,$ramp"
decoded many_slices.264 testsrc2=s=1024x48 -x264-params slice-max-mbs=1
decoded narrow.264 mandelbrot=s=16x96 -qp 34
decoded buffered.264 $pattern -b:v 4M -x264-params nal-hrd=cbr:vbv-maxrate=4000:vbv-bufsize=4000:aud=1 -vf setsar=7/5
decoded side_by_side.264 $pattern -x264-params frame-packing=3
decoded top_and_bottom.264 $pattern -x264-params frame-packing=4
decoded movie.mp4 testsrc2=s=322x182

# ffmpeg crops the left side only when it is allowed to.
encode cropped.264 $pattern -x264-params crop-rect=2,4,6,10
clip cropped.264.0.y4m -flags unaligned -i cropped.264

encode interlaced.264 $pattern -flags +ildct
encode fake_interlaced.264 $pattern -x264-params fake-interlaced=1
encode lossless.264 $pattern -qp 0
for format in yuv422p gray yuv444p; do encode $format.264 $pattern -pix_fmt $format; done
