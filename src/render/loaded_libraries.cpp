/*
 * Reopens each named object dl_iterate_phdr reports, using RTLD_NOLOAD to load nothing new;
 * returning 0 continues the walk.
 */
#include "render/loaded_libraries.h"

#include <dlfcn.h>
#include <link.h>

#include <cstddef>

namespace render {

void PinLoadedLibraries() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) {
        if (info->dlpi_name && info->dlpi_name[0])
          dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

}  // namespace render
