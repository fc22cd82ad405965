// Commits the one fault its argument names, so that the sanitizer build can
// show each sanitizer stopping it: "leak" loses an allocation,
// "heap_overflow" reads past one, "vector_spare_capacity" reads past a
// vector's elements into the capacity it holds spare, "signed_overflow"
// overflows an int. A program that goes on past the fault says "survived".
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int* volatile lost;

[[gnu::noinline]] void lose_an_allocation() {
  lost = new int[16];
  lost = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const char* fault = argc > 1 ? argv[1] : "";
  if (std::strcmp(fault, "leak") == 0) {
    // Found only at exit, so nothing follows it.
    lose_an_allocation();
    return 0;
  }
  if (std::strcmp(fault, "heap_overflow") == 0) {
    int* volatile block = new int[16];
    std::printf("%d\n", block[16]);
    delete[] block;
  } else if (std::strcmp(fault, "vector_spare_capacity") == 0) {
    // Inside the allocation, so only the vector's own annotations stop it.
    std::vector<int> elements(1);
    elements.reserve(16);
    int* volatile data = elements.data();
    std::printf("%d\n", data[1]);
  } else if (std::strcmp(fault, "signed_overflow") == 0) {
    volatile int largest = INT_MAX;
    std::printf("%d\n", largest + 1);
  } else {
    std::fprintf(stderr, "unknown fault %s\n", fault);
    return 2;
  }
  std::fputs("survived\n", stderr);
  return 0;
}
