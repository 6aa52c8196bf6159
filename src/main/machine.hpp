#pragma once

#include <string>

#include "app/editor.hpp"
#include "dos/dos_services.hpp"
#include "graphics/graph_driver.hpp"
#include "vga/vga_adapter.hpp"
#include "vga/video_bios.hpp"

namespace kaldir {

// One whole machine for a run of the program: the adapter and its BIOS, the platform
// services over a file-system view, keys and console supplied by a front-end, the graphics
// library and the editor. Front-ends and tests build one (on the heap: the planes are large)
// and call Run.
class Machine {
 public:
  Machine(DosFileSystem& fileSystem, KeySource& keys, Console& console, std::string programPath,
          AdapterClass adapterClass = AdapterClass::Vga)
      : Bios(Adapter, adapterClass),
        Dos(fileSystem, keys, console, std::move(programPath)),
        G(Adapter, Bios, Dos),
        Ed(G, Dos) {}

  int Run() { return ProgramEntry(Ed); }

  VgaAdapter Adapter;
  VideoBios Bios;
  DosServices Dos;
  Graph G;
  Editor Ed;
};

}  // namespace kaldir
