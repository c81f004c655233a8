# One intra picture for each tool. The noise brings long codes and escapes.
picture() {
  clip "$1" -f lavfi -i "testsrc2=s=$2,noise=alls=12" -frames:v 1 "${@:3}"
  reference "$1"
}

picture baseline.avi 176x144 -c:v h263 -q:v 2
picture gobs.avi 352x288 -c:v h263 -ps 200 -b:v 300k -lumi_mask 0.3 -scplx_mask 0.5
picture custom.avi 180x100 -c:v h263p -umv 1 -q:v 20
picture advanced.avi 176x144 -c:v h263p -flags +aic -q:v 1 -qmin 1
picture advanced_gobs.avi 320x368 -c:v h263p -flags +aic -ps 100 -q:v 12
picture slices.avi 1280x720 -c:v h263p -flags +aic -structured_slices 1 -ps 1000 -q:v 25
picture deblocked.avi 176x144 -c:v h263p -flags +loop -q:v 8
picture inter_codes.mkv 176x144 -c:v h263p -aiv 1
picture 16cif.3gp 1408x1152 -c:v h263
picture fine.flv 170x122 -c:v flv -q:v 1 -qmin 1
picture false_start_code.flv 512x288 -c:v flv -q:v 6
