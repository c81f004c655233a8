# One intra VOP for each tool. The noise brings long codes and escapes.
picture() {
  clip "$1" -f lavfi -i "testsrc2=s=$2,noise=alls=12" -frames:v 1 "${@:3}" -f m4v
  reference "$1"
}

varying=(-b:v 300k -flags +aic -lumi_mask 0.3 -scplx_mask 0.5 -mbd rd)
picture fine.m4v 176x144 -c:v mpeg4 -q:v 1 -qmin 1
picture coarse.m4v 170x122 -c:v mpeg4 -q:v 29
picture packets.m4v 176x144 -c:v mpeg4 -flags +aic -ps 200 -q:v 6
picture varying.m4v 176x144 -c:v mpeg4 "${varying[@]}"
picture partitioned.m4v 176x144 -c:v mpeg4 "${varying[@]}" -data_partitioning 1 -ps 300
picture matrix.m4v 176x144 -c:v mpeg4 -mpeg_quant 1 -q:v 3 -intra_matrix "$(seq -s, 8 71)"
picture gmc.m4v 176x144 -c:v libxvid -mpeg_quant 1 -gmc 1 -flags +qpel -variance_aq 1
