# Draws the soak's samples: resident memory and open descriptors of the host
# over time, and the pads linked. Called by scripts/soak.sh with `samples`
# and `png` set.
set terminal pngcairo size 1000,700 font ",10"
set output png
stats samples using 5 nooutput
set multiplot layout 2,1 title "ScreenDeck soak: host process over time"
set grid
set xlabel "seconds"
set ylabel "resident memory (MiB)"
set yrange [0:*]
plot samples using 1:($3/1024) with linespoints title "RSS"
set ylabel "open descriptors"
set y2label "pads linked"
set y2range [0:STATS_max * 1.2 + 1]
set y2tics
plot samples using 1:4 with linespoints title "descriptors", \
     samples using 1:5 axes x1y2 with lines dashtype 2 title "pads linked"
unset multiplot
