/* The least a program started as a door can do: write one byte to its caller, on descriptor 3.
   The start-up figure of the door is measured against this one's. */
#include <unistd.h>

int main(void) {
  return write(3, "x", 1) == 1 ? 0 : 1;
}
