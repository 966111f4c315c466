/* Built with the program's own flags and read, never run, by the hardening
 * test: a copy whose length is known only at run time into a buffer of known
 * size, which a fortified build hands to the C library's checking memcpy. The
 * program has no such copy of its own (the compiler proves every one of its
 * copies fits), so this is where the fortification shows. */
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  char copy[64];
  const char* text = argc > 1 ? argv[1] : "";
  const size_t length = strlen(text);
  memcpy(copy, text, length);
  return write(1, copy, length) < 0;
}
