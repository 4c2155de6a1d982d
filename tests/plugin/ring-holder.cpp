// Another process that holds a ring, as the camera filter of another host instance or a
// capture device of an earlier run would: it creates the ring of the kind given on the
// command line, says "ready" on stdout and keeps the ring until its stdin closes.
#include "ring-writer.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
	if (argc != 2)
		return 2;
	FrameRing ring = {};
	if (!ring_create_writer(&ring, atoi(argv[1]), kPixFmtBGRA, 16, 16, 33333333, 10))
		return 1;
	puts("ready");
	fflush(stdout);
	while (getchar() != EOF) {
	}
	ring_close_writer(&ring);
	return 0;
}
