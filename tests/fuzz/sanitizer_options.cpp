// AddressSanitizer's defaults for the fuzz targets, built into each of them so that a run from
// the command line and a reproduction of a crash behave alike.
//
// Freed memory waits in a quarantine of 16 MB instead of 256 MB before it is handed out again.
// An execution allocates and frees blocks of 16 KB (the font image, the records read and
// written); with the large quarantine every one of them came from pages the kernel had to map
// and clear afresh, about a quarter of an execution's time. A use after free is still caught
// while the block is among the last 16 MB freed, which covers many whole executions.
//
// The stacks kept for every allocation and release are five calls deep instead of thirty:
// unwinding and storing them took a tenth of an execution. A report of a heap error still
// shows where the bad access was made in full, and the nearest callers of the allocation and
// release; to see those in full, reproduce the crash with
// ASAN_OPTIONS=malloc_context_size=30, which overrides these defaults.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=16:malloc_context_size=5";
}
