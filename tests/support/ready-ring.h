// Waiting for a writer in another process to have filled its ring once.
#pragma once

// Waits until a ring of `kind` exists and the writer has filled it once (the probe and
// a look at the state), up to `seconds`.
bool wait_for_ready_ring(int kind, double seconds);
