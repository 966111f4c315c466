/* Built with the program's own flags and linked as the static program is, for
 * the hardening tests: a local array written past its end, as far as the
 * argument is long, through a pointer the compiler cannot follow (it is read
 * again for every byte), so that neither it nor fortification sees the
 * overflow. The stack protector's guard, checked as main returns, stops the
 * run before the damage is used. */
int main(int argc, char** argv) {
  char buffer[16] = {0};
  char* volatile target = buffer;
  const char* text = argc > 1 ? argv[1] : "";
  for (int i = 0; text[i] != '\0'; i++) {
    target[i] = text[i];
  }
  return target[0] == 'x';
}
