// Allocation that fails on request, linked into a test build of rectool only: every failure
// path of a command can then be walked one allocation at a time, the same on every run, where
// an address-space limit fails wherever the machine's load happens to put it.
//
// REVIEW_FAIL_NEW=N   the N-th allocation fails (1 = the first), every other one succeeds
// REVIEW_FAIL_NEW=N-  the N-th and every one after it fail
//
// Allocations are counted from the start of rectool's main, which this build names RectoolMain:
// what the runtime takes before it is not the program's to recover from.
#include <atomic>
#include <cstdlib>
#include <new>

#undef main
int RectoolMain(int argc, char** argv);

namespace {

std::atomic<long> calls{0};
long failAt = 0;  // 0: never
bool failOn = false;
std::atomic<bool> armed{false};

void ReadSetting() {
  // On main's thread, before any other starts; getenv takes no memory.
  const char* text = std::getenv("REVIEW_FAIL_NEW");
  if (text != nullptr) {
    char* end = nullptr;
    failAt = std::strtol(text, &end, 10);
    failOn = end != nullptr && *end == '-';
  }
  armed = true;
}

bool Fails() {
  if (!armed || failAt <= 0) return false;
  const long call = ++calls;
  return failOn ? call >= failAt : call == failAt;
}

void* Take(std::size_t size) {
  if (Fails()) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void* TakeAligned(std::size_t size, std::align_val_t align) {
  if (Fails()) return nullptr;
  const auto a = static_cast<std::size_t>(align);
  return std::aligned_alloc(a, (size + a - 1) / a * a);
}

}  // namespace

int main(int argc, char** argv) {
  ReadSetting();
  return RectoolMain(argc, argv);
}

void* operator new(std::size_t size) {
  if (void* p = Take(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = Take(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Take(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Take(size);
}
void* operator new(std::size_t size, std::align_val_t align) {
  if (void* p = TakeAligned(size, align)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) {
  if (void* p = TakeAligned(size, align)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return TakeAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return TakeAligned(size, align);
}

void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
