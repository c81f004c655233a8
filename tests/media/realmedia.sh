picture=(-f lavfi -i testsrc2=s=176x144:r=25:d=1)

clip rv10.rm "${picture[@]}" -c:v rv10 -g 12 -q:v 4
clip rv10_dquant.rm "${picture[@]}" -c:v rv10 -b:v 100k -lumi_mask 0.3 -scplx_mask 0.4
clip rv20.rm "${picture[@]}" -c:v rv20 -g 12 -q:v 8
clip rv20_extended.rm -f lavfi -i testsrc2=s=100x60:r=25:d=0.1 -c:v rv20 -q:v 2
for file in rv10 rv10_dquant rv20 rv20_extended; do reference $file.rm; done

clip ac3.rm "${picture[@]}" -f lavfi -i sine=r=44100:d=1 -c:v rv10 -c:a ac3 -ac 2 \
  -metadata title=Harbour -metadata author=Ann -metadata copyright=Nobody -metadata comment=Calm
