// The layer formats: their rows, and the module that writes them
// (writer_layer.cpp, with GDAL), opened the first time a layer is asked for.

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <string>

#include <cstring>

#include "errors.hpp"
#include "layer_input.hpp"
#include "writer.hpp"

namespace records {

namespace {

using MakeLayerWriter = Writer* (*)(const Layout&, const char*);
using ReadLayerText = bool (*)(const LayerQuery&, int, LayerText&);

struct ModuleEntries {
  MakeLayerWriter make = nullptr;
  ReadLayerText read = nullptr;
};

// The module beside the executable as built and as installed:
// bin/gkconv and lib/gkcoord/plugins/gkconv-layers.so (a folder of its own,
// out of the linker's search).
const ModuleEntries& Module() {
  static ModuleEntries entries;
  static std::string failure;
  static std::once_flag once;
  std::call_once(once, [] {
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string path = n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : "";
    path = path.substr(0, path.rfind('/'));
    path = path.substr(0, path.rfind('/')) + "/lib/gkcoord/plugins/gkconv-layers.so";
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      failure = std::string("cannot load the layer writer: ") + dlerror();
      return;
    }
    entries.make = reinterpret_cast<MakeLayerWriter>(dlsym(lib, "gk_layer_writer"));
    entries.read = reinterpret_cast<ReadLayerText>(dlsym(lib, "gk_layer_read"));
    if (!entries.make || !entries.read)
      failure = "cannot load the layer writer: " + path + " lacks its entries";
  });
  if (!entries.make) throw gk::Exception(failure);
  return entries;
}

template <const char* extension>
std::unique_ptr<Writer> Make(const Layout& layout, bool) {
  Writer* w = Module().make(layout, extension);
  if (!w) throw gk::Exception(std::string("the layer writer has no ") + extension);
  return std::unique_ptr<Writer>(w);
}

constexpr char kGpkg[] = ".gpkg", kShp[] = ".shp", kFgb[] = ".fgb", kCsv[] = ".csv",
               kDxf[] = ".dxf";

}  // namespace

bool ReadLayer(const LayerQuery& query, int fd, LayerText& info) {
  return Module().read(query, fd, info);
}

extern const Format kGpkgFormat = {"gpkg", kGpkg, false, false, false, true, true, &Make<kGpkg>};
extern const Format kShpFormat = {"shp", kShp, false, false, false, true, true, &Make<kShp>};
extern const Format kFgbFormat = {"fgb", kFgb, false, false, false, true, true, &Make<kFgb>};
extern const Format kCsvLayerFormat = {"csv", kCsv, false, false, false, true, true, &Make<kCsv>};
extern const Format kDxfFormat = {"dxf", kDxf, false, false, false, true, true, &Make<kDxf>};

}  // namespace records
