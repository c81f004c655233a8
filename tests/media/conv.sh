clip wide.mp4 -f lavfi -i testsrc2=s=128x72 -frames:v 1 -c:v mpeg4
