// The upper halves of the AVX registers, left in use by code that did not
// clear them (the window's toolkit does so), make every SSE instruction after
// them wait on those halves: the number crunching of a thread started from
// such a thread ran at a third of its speed. Cleared where a thread starts,
// and where the window's thread comes back from its toolkit during a pass.
#pragma once

void ClearUpperVectorState();
