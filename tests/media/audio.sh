noise() { echo "anoisesrc=d=$1:r=44100:c=pink:seed=1"; }
sound=(-f lavfi -i "$(noise 1.5)")
clip cover.jpg -f lavfi -i testsrc2=s=48x32 -frames:v 1
covered=("${sound[@]}" -i cover.jpg -map 0 -map 1 -c:v copy -disposition:v attached_pic -metadata title=Title)

clip cover.mp3 "${covered[@]}" -ac 2 -b:a 128k -id3v2_version 3
clip variable.mp3 "${sound[@]}" -q:a 2
clip low.mp3 "${sound[@]}" -ar 8000 -b:a 16k -write_xing 0 -id3v2_version 0
clip layer2.mp2 "${sound[@]}" -ac 2

aac=(-c:a aac -aac_coder fast)
clip stereo.aac "${sound[@]}" -ac 2 "${aac[@]}"
clip main.aac "${sound[@]}" -ar 22050 -profile:a aac_main "${aac[@]}"
clip quad.aac "${sound[@]}" -t 0.3 -af aformat=channel_layouts=quad "${aac[@]}"
clip six.aac "${sound[@]}" -t 0.3 -ac 6 -b:a 1200k "${aac[@]}"
clip eight.aac "${sound[@]}" -t 0.3 -ac 8 "${aac[@]}"
# Clicks bring short windows and TNS.
clip clicks.aac -f lavfi -i "aevalsrc=random(0)*lt(mod(t\,0.11)\,0.004)|sin(3000*t):d=1.5:s=48000" "${aac[@]}"

clip cover.flac "${covered[@]}" -ac 2 -sample_fmt s16
clip six.flac "${sound[@]}" -t 0.5 -ac 6 -sample_fmt s32
# Silence, then noise: far from the even bit rate that a seek first assumes.
clip uneven.flac -f lavfi -i "$(noise 3)" -af adelay=20000 -ar 8000 -sample_fmt s16 -frame_size 500
clip - "${sound[@]}" -t 0.15 -sample_fmt s16 -frame_size 4608 -ac 2 -f flac >piped.flac
