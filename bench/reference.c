/* The floor that queue-selftest is measured against: a minimal C program that
 * makes the same 70 writes of the same bytes through write(2) and takes its 23
 * list nodes from malloc (and gives them back), with nothing else. Whatever it
 * costs to start, run and end is what any program doing this job must pay.
 */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

struct node {
  int info;
  struct node* next;
};

static const char* const writes[] = {
    " have just made queue empty(i.e. created it) \n",
    " after creation, the size of the queue is ",
    "          0",
    "\n",
    " asking isThingEmpty, expect true, got:  ",
    "TRUE",
    "\n",
    " asking isThingFull, expect false, got:  ",
    "FALSE",
    "\n",
    " trying to delete from empty queue\n",
    " filling queue with 20 items \n",
    " asking for first element in queue, expect 1, got: ",
    "          1",
    "\n",
    " ask isThingFull, expect false, got :  ",
    "FALSE",
    "\n",
    " asking isThingEmpty, expect false, got: ",
    "FALSE",
    "\n",
    " asking sizeOfThing, expect 20, got:  ",
    "         20",
    "\n",
    " The number deleted from the queue is:  ",
    "         20",
    "\n",
    " asking sizeOfThing, expect 19, got:  ",
    "         19",
    "\n",
    " deleting another element without returning it \n",
    " asking sizeOfThing, expect 18, got:  ",
    "         18",
    "\n",
    " adding 3 elements to the queue",
    " asking sizeOfThing, expect 21, got:  ",
    "         21",
    "\n",
    " emptying the queue and showing elements removed \n",
    " 192",
    "  65",
    " -36",
    "  18",
    "  17",
    "  16",
    "  15",
    "  14",
    "  13",
    "  12",
    "  11",
    "  10",
    "   9",
    "   8",
    "   7",
    "   6",
    "   5",
    "   4",
    "   3",
    "   2",
    "   1",
    "\n",
    " asking isThingEmpty, expect true, got: ",
    "TRUE",
    "\n",
    " asking isThingFull, expect false, got:  ",
    "FALSE",
    "\n",
    " queue has been emptied asking SizeOfQueue, expect 0, got: ",
    "          0",
    "\n",
};

int main(void) {
  struct node* nodes[23];
  for (int i = 0; i < 23; ++i) {
    nodes[i] = malloc(sizeof(struct node));
    if (nodes[i] == NULL) return 1;
    nodes[i]->info = i;
    nodes[i]->next = NULL;
  }
  for (size_t i = 0; i < sizeof writes / sizeof writes[0]; ++i) {
    size_t length = strlen(writes[i]);
    if (write(1, writes[i], length) != (ssize_t)length) return 1;
  }
  for (int i = 0; i < 23; ++i) free(nodes[i]);
  return 0;
}
