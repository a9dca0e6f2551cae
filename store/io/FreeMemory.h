#pragma once

// Gives the free pages of the heap back to the system, once the events queued now have run. A
// pass over a million records grows and drops vectors of megabytes, and the views that follow
// it theirs; the heap would keep the pages they leave, and the process would stay that much
// larger until something else happened to reuse them.
void returnFreeMemorySoon();
