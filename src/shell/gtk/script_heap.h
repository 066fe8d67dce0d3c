// How the web process's JavaScript heap grows. After a full collection JavaScriptCore lets the heap grow
// to at least 32 MB, or to about four times what survived, and gives the difference to young
// collections; the old generation is collected again only once it is about twice that young space. A
// streaming chat promotes short-lived objects at every young collection: over 200 messages the heap grew
// from 9 to 56 MB with no full collection, most of it garbage. A floor of 8 MB and twice the survivors
// bring full collections as the page grows (four in the same run, the heap at most 43 MB), at the cost of
// more young collections, each a few milliseconds.
#pragma once

namespace zd {

// Sets JavaScriptCore's heap options in this process's environment, which the web processes WebKit
// starts later inherit; an option the user set is kept. Call before any other thread runs.
void tune_script_heap();

}  // namespace zd
