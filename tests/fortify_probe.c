/* Built with the program's own flags for the hardening tests: a copy whose
 * length is known only at run time (its argument's) into a buffer of known
 * size, which a fortified build hands to the C library's checking memcpy. The
 * program has no such copy of its own (the compiler proves every one of its
 * copies fits), so this is where the fortification shows: read in the
 * dynamic build, and run in the static one, where an argument longer than
 * the buffer is stopped by the check before it is copied. */
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  char copy[64];
  const char* text = argc > 1 ? argv[1] : "";
  const size_t length = strlen(text);
  memcpy(copy, text, length);
  return write(1, copy, length) < 0;
}
