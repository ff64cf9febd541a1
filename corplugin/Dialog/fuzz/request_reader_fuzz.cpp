// libFuzzer target of the dialog's request reader over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "request_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  importer_menu::DialogRequest request;
  importer_menu::DialogAttributes attributes;
  importer_menu::ParseDialogRequest(std::string(reinterpret_cast<const char*>(data), size), "fuzz", request,
                                    attributes);
  return 0;
}
