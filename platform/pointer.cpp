#include "platform/host.hpp"

namespace platform {
namespace {
// As on the classic pointer driver: the count starts at -1 (hidden), a show raises it but never
// above 0, a hide lowers it; the pointer shows only at 0.
int visibleCount = -1;
}  // namespace

void PointerShow() {
  if (visibleCount < 0) ++visibleCount;
}
void PointerHide() {
  --visibleCount;
}
bool PointerVisible() {
  return visibleCount == 0;
}

void ResetPointerCount() {
  visibleCount = -1;
}

}  // namespace platform
