// A writer of the audio ring in a process of its own, which the tests kill to play a
// host that crashed: it pushes the given number of blocks and then waits to be killed.
// Usage: audio-ring-peer BLOCKS
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "audio-blocks.h"

int main(int argc, char **argv)
{
	if (argc != 2)
		return 2;
	const int blocks = atoi(argv[1]);
	FrameRing ring{};
	if (!create_audio_ring(&ring))
		return 1;
	push_blocks(&ring, 0, blocks - 1, blocks > 5 ? blocks - 5 : 0);
	printf("ready\n");
	fflush(stdout);
	for (;;)
		Sleep(1000);
}
