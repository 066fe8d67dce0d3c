#include "gtk/script_heap.h"

#include <glib.h>

namespace zd {

void tune_script_heap() {
  // The least the heap may grow to after a full collection, in bytes (8 MB instead of 32 MB).
  g_setenv("JSC_largeHeapSize", "8388608", FALSE);
  // The heap may grow to (1 + this) times what survived a full collection before the next (4 by default).
  g_setenv("JSC_heapGrowthMaxIncrease", "1", FALSE);
}

}  // namespace zd
