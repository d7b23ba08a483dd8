#include "host/system/files/save_file.h"

namespace pimora {

ZAMError WriteSaveThumbnail(ZAMFileObject&, const PIXImageBuffer&, int32_t, int32_t) {
  return zamErrGeneral;
}

}  // namespace pimora
