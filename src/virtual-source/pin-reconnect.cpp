/*
 * Renews a pin's existing connection through its filter's graph, if both exist.
 */
#include "pin-reconnect.h"

void reconnect_pin(CBaseOutputPin *pin, CSource *filter)
{
	IPin *peer = nullptr;
	if (FAILED(pin->ConnectedTo(&peer)))
		return;
	IFilterGraph *graph = filter->GetFilterGraph();
	if (graph)
		graph->Reconnect(static_cast<IPin *>(pin));
	// ConnectedTo handed out this reference.
	peer->Release();
}
