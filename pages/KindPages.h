#pragma once

#include "store/format/DbKinds.h"

class KindPage;
struct PageContext;

// Makes the page of a kind, for the main window, which puts it on its tab (the tab owns it).
// Every kind has its page: KindPages.cpp lists them, one line a kind, and the build fails when
// a kind of the table has none.
KindPage* makeKindPage(DbKind kind, PageContext& ctx);
