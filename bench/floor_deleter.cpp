// The floor's interpreter: unlinks the one name it is given, and nothing else.
#include <unistd.h>

int main(int argc, char** argv) {
  return argc == 2 && unlink(argv[1]) == 0 ? 0 : 1;
}
